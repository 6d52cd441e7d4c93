#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "app/vurn/binary/binary_writer.h"
#include "app/vurn/binary/frame.h"
#include "app/vurn/registry/type_registry.h"

namespace quorvel::vurn {

// Writes into a growable buffer; the buffer grows to the smallest power of two not below twice
// what it must hold. Serves one batch and is then dropped.
class BinaryWriterImpl final : public BinaryWriter {
 public:
  explicit BinaryWriterImpl(const TypeRegistry& registry, size_t initialSize = 4096);

  void writeByte(int byte) override;
  void writeBool(bool value) override;
  void writeInt(int64_t value) override;
  void writeDouble(double value) override;
  void writeString(std::string_view value, bool writeByteCount = true) override;
  void writeByteList(const Value::Bytes& bytes) override;
  void writeIntList(const Value::IntList& list) override;
  void writeDoubleList(const Value::DoubleList& list) override;
  void writeBoolList(const Value::BoolList& list) override;
  void writeStringList(const Value::StringList& list) override;
  void writeList(const Value::List& list) override;
  void writeMap(const Value::Map& map) override;
  void writeVurnList(VurnList& list) override;
  void writeKey(const Key& key) override;
  void write(const Value& value) override;

  // Appends a value or deletion frame; returns its length.
  uint32_t writeFrame(const Frame& frame);

  // The bytes written so far, without a copy; valid until the next write.
  std::span<const uint8_t> toBytes() const { return {buffer_.get(), offset_}; }
  size_t bufferSize() const { return capacity_; }

 private:
  void reserve(size_t count);
  void putUint32(uint32_t value);
  void putCount(size_t count);
  void putNumber(double value);

  const TypeRegistry& registry_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t capacity_ = 0;
  size_t offset_ = 0;
  int depth_ = 0;
};

}  // namespace quorvel::vurn
