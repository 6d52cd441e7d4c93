/*
 * Brings decimal text to one canonical form and stores it behind a length byte; reading sends the
 * stored characters through the same parse.
 */
#include "app/vurn/adapters/big_int_adapter.h"

#include "app/vurn/binary/binary_reader.h"
#include "app/vurn/binary/binary_writer.h"
#include "app/vurn/util/vurn_error.h"

namespace quorvel::vurn {

BigInt BigInt::parse(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) throw FormatError("Not a decimal integer.");
  for (char c : text) {
    if (c < '0' || c > '9') throw FormatError("Not a decimal integer.");
  }
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  // Here "-000" is already down to "0"; keeping its sign would give "-0", which compares unequal
  // to "0".
  if (text == "0") negative = false;
  return BigInt((negative ? "-" : "") + std::string(text));
}

std::shared_ptr<BigInt> BigIntAdapter::read(BinaryReader& reader) const {
  const uint8_t length = reader.readByte();
  return std::make_shared<BigInt>(BigInt::parse(reader.readString(length)));
}

void BigIntAdapter::write(BinaryWriter& writer, const BigInt& value) const {
  const std::string& text = value.toString();
  // The length must fit one byte and the sign counts, so a negative number has at most 254 digits.
  if (text.size() > 255) throw VurnError("BigInt is too large to store: " + text + ".");
  writer.writeByte(static_cast<int>(text.size()));
  writer.writeString(text, false);
}

}  // namespace quorvel::vurn
