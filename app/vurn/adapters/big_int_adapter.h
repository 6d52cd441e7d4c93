#pragma once

#include <string>

#include "app/vurn/registry/type_adapter.h"

namespace quorvel::vurn {

// An integer of arbitrary precision, kept as its canonical decimal text ("-" and digits, no
// leading zeros, no "-0").
class BigInt {
 public:
  // Throws FormatError when the text is not an optional "-" followed by decimal digits.
  static BigInt parse(std::string_view text);

  const std::string& toString() const { return text_; }
  friend bool operator==(const BigInt&, const BigInt&) = default;

 private:
  explicit BigInt(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

// Type byte 17: one byte n, then the n characters of the decimal text.
class BigIntAdapter : public TypeAdapter<BigInt> {
 public:
  int typeId() const override { return 17; }
  std::shared_ptr<BigInt> read(BinaryReader& reader) const override;
  // Refuses a decimal text longer than 255 characters (VurnError).
  void write(BinaryWriter& writer, const BigInt& value) const override;
};

}  // namespace quorvel::vurn
