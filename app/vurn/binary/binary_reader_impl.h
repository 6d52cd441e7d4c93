#pragma once

#include <cstdint>
#include <optional>

#include "app/vurn/binary/binary_reader.h"
#include "app/vurn/binary/frame.h"
#include "app/vurn/registry/type_registry.h"

namespace quorvel::vurn {

// Reads over a window of bytes it does not own, up to a movable limit. Offsets count from the
// start of the window.
class BinaryReaderImpl final : public BinaryReader {
 public:
  BinaryReaderImpl(const uint8_t* data, size_t length, const TypeRegistry& registry);

  uint8_t readByte() override;
  bool readBool() override;
  int64_t readInt() override;
  double readDouble() override;
  std::string readString(std::optional<uint32_t> byteCount = std::nullopt) override;
  Value::Bytes readByteList() override;
  Value::IntList readIntList() override;
  Value::DoubleList readDoubleList() override;
  Value::BoolList readBoolList() override;
  Value::StringList readStringList() override;
  Value::List readList() override;
  Value::Map readMap() override;
  std::shared_ptr<VurnList> readVurnList() override;
  Key readKey() override;
  Value read() override;
  size_t availableBytes() const override { return limit_ - offset_; }

  // The frame at the read offset, or none when no good frame starts there. A frame whose
  // checksum matches but whose key or value cannot be decoded throws instead. A value nested past
  // kMaxValueDepth makes a frame bad in both ways of reading: a lazy frame's value is walked for
  // its depth (adapters found in the registry), never kept.
  std::optional<Frame> readFrame(bool lazy, int64_t frameOffset = 0);
  // The same into a caller's empty frame, which saves moving it; false: no good frame.
  bool readFrameInto(Frame& frame, bool lazy, int64_t frameOffset);

  // Only the next n bytes stay readable.
  void limitAvailableBytes(size_t count);
  void resetLimit() { limit_ = length_; }

  size_t offset() const { return offset_; }
  void skip(size_t count);

 private:
  // Whether the value at the read offset, which is left where it was, nests past the limit;
  // other failures to decode it are no answer.
  bool valueNestsTooDeeply();
  void require(size_t count) const;
  uint32_t readUint32();
  double readNumber();

  const uint8_t* data_;
  size_t length_;
  const TypeRegistry& registry_;
  size_t limit_;
  size_t offset_ = 0;
  int depth_ = 0;
};

}  // namespace quorvel::vurn
