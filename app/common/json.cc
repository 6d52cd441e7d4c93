/*
 * Writes and parses JSON text, reporting bad input through replacement characters or an empty
 * result; the depth scan runs before the library builds a tree.
 */
#include "app/common/json.h"

namespace quorvel {

std::string dumpJson(const OrderedJson& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string dumpJson(const nlohmann::json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// Counts brackets outside strings; the parser checks everything else.
bool nestsTooDeep(std::string_view text) {
  size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and expose its brackets.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // 256 open brackets pass; the 257th is refused.
      if (++depth > kMaxJsonDepth) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The guard keeps a stray closer from wrapping the unsigned depth.
      --depth;
    }
  }
  return false;
}

}  // namespace

std::optional<OrderedJson> tryParseJson(std::string_view text) {
  if (nestsTooDeep(text)) return std::nullopt;
  // The false argument turns exceptions off; a failed parse yields a discarded value instead.
  OrderedJson value = OrderedJson::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace quorvel
