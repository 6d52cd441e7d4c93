/*
 * Renders a frame as one line of text in one of three shapes, testing the deleted flag before the
 * lazy one. Null, numbers, booleans and strings show their content, while lists, maps and objects
 * show only their type name, so their elements are never spelled out.
 */
#include "app/vurn/binary/frame.h"

#include "app/common/text/number_text.h"

namespace quorvel::vurn {
namespace {

std::string valueText(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::kNull:
      return "null";
    case Value::Kind::kInt:
      return std::to_string(value.asInt());
    case Value::Kind::kDouble:
      return formatFixedNumber(value.asDouble(), 6);
    case Value::Kind::kBool:
      return value.asBool() ? "true" : "false";
    case Value::Kind::kString:
      return value.asString();
    default:
      return "Instance of '" + value.typeName() + "'";
  }
}

std::string lengthText(const std::optional<uint32_t>& length) {
  return length ? std::to_string(*length) : "null";
}

}  // namespace

std::string Frame::toString() const {
  if (deleted)
    return "Frame.deleted(key: " + key.toString() + ", length: " + lengthText(length) + ")";
  if (lazy) {
    return "Frame.lazy(key: " + key.toString() + ", length: " + lengthText(length) +
           ", offset: " + std::to_string(offset) + ")";
  }
  // A frame without a value prints null here, just as a stored null does.
  return "Frame(key: " + key.toString() + ", value: " + (value ? valueText(*value) : "null") +
         ", length: " + lengthText(length) + ", offset: " + std::to_string(offset) + ")";
}

}  // namespace quorvel::vurn
