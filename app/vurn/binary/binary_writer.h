#pragma once

#include <cstdint>
#include <string_view>

#include "app/vurn/binary/value.h"
#include "app/vurn/util/key.h"

namespace quorvel::vurn {

// Appends the box file encodings: little-endian numbers, counts of 4 bytes, tagged values.
// Adapters use writeByte and write only.
class BinaryWriter {
 public:
  virtual ~BinaryWriter() = default;

  // The low 8 bits of the integer.
  virtual void writeByte(int byte) = 0;
  virtual void writeBool(bool value) = 0;
  // The binary64 nearest to the integer.
  virtual void writeInt(int64_t value) = 0;
  virtual void writeDouble(double value) = 0;
  // Refuses malformed UTF-8 (FormatError) so that no unreadable value reaches a file.
  virtual void writeString(std::string_view value, bool writeByteCount = true) = 0;
  virtual void writeByteList(const Value::Bytes& bytes) = 0;
  virtual void writeIntList(const Value::IntList& list) = 0;
  virtual void writeDoubleList(const Value::DoubleList& list) = 0;
  virtual void writeBoolList(const Value::BoolList& list) = 0;
  virtual void writeStringList(const Value::StringList& list) = 0;
  virtual void writeList(const Value::List& list) = 0;
  virtual void writeMap(const Value::Map& map) = 0;
  virtual void writeVurnList(VurnList& list) = 0;
  virtual void writeKey(const Key& key) = 0;
  // A tagged value: type byte and body.
  virtual void write(const Value& value) = 0;
};

}  // namespace quorvel::vurn
