#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/vurn/binary/value.h"
#include "app/vurn/util/key.h"

namespace quorvel::vurn {

// Reads the encodings of BinaryWriter up to a limit; a read past it throws std::range_error
// "Not enough bytes available.". Adapters use readByte and read only.
class BinaryReader {
 public:
  virtual ~BinaryReader() = default;

  virtual uint8_t readByte() = 0;
  // Any nonzero byte is true.
  virtual bool readBool() = 0;
  // The number with its fraction dropped.
  virtual int64_t readInt() = 0;
  virtual double readDouble() = 0;
  // Reads a count first unless the caller knows the byte count.
  virtual std::string readString(std::optional<uint32_t> byteCount = std::nullopt) = 0;
  virtual Value::Bytes readByteList() = 0;
  virtual Value::IntList readIntList() = 0;
  virtual Value::DoubleList readDoubleList() = 0;
  virtual Value::BoolList readBoolList() = 0;
  virtual Value::StringList readStringList() = 0;
  virtual Value::List readList() = 0;
  virtual Value::Map readMap() = 0;
  virtual std::shared_ptr<VurnList> readVurnList() = 0;
  virtual Key readKey() = 0;
  // A tagged value.
  virtual Value read() = 0;

  // Bytes left before the limit.
  virtual size_t availableBytes() const = 0;
};

}  // namespace quorvel::vurn
