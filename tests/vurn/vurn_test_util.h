/*
 * Helpers that turn values, frames and hex text into bytes and back for the tests. The encoders
 * and the decoder take the registry whose adapters are to be used, so both directions need
 * matching registrations.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/vurn/binary/binary_reader_impl.h"
#include "app/vurn/binary/binary_writer_impl.h"
#include "app/vurn/util/crc32.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel::testing {

using Bytes = std::vector<uint8_t>;

// The bytes of one tagged value.
inline Bytes encodeValue(const vurn::TypeRegistry& registry, const vurn::Value& value) {
  vurn::BinaryWriterImpl writer(registry);
  writer.write(value);
  auto bytes = writer.toBytes();
  return Bytes(bytes.begin(), bytes.end());
}

inline vurn::Value decodeValue(const vurn::TypeRegistry& registry, const Bytes& bytes) {
  vurn::BinaryReaderImpl reader(bytes.data(), bytes.size(), registry);
  return reader.read();
}

// Writes the frames back to back in the given order. They are taken by value, so writeFrame works
// on this function's copies.
inline Bytes encodeFrames(const vurn::TypeRegistry& registry, std::vector<vurn::Frame> frames) {
  vurn::BinaryWriterImpl writer(registry);
  for (auto& frame : frames) writer.writeFrame(frame);
  auto bytes = writer.toBytes();
  return Bytes(bytes.begin(), bytes.end());
}

// A frame from its bytes after a 4-byte placeholder for the length: the length filled in and a
// matching checksum appended, whatever the bytes hold.
inline Bytes sealedFrame(Bytes frame) {
  // The length counts itself and the checksum: 10 bytes in give 14. It must be in place before the
  // checksum is computed, which covers it. The input needs at least its 4 placeholder bytes, as
  // they are overwritten here.
  const auto length = static_cast<uint32_t>(frame.size() + 4);
  std::memcpy(frame.data(), &length, 4);
  const uint32_t crc = vurn::Crc32::compute(frame.data(), 0, frame.size());
  frame.insert(frame.end(), reinterpret_cast<const uint8_t*>(&crc),
               reinterpret_cast<const uint8_t*>(&crc) + 4);
  return frame;
}

// Reads digits in pairs and skips spaces, so "01 ff" gives 1 and 255. A single digit left at the
// end is dropped.
inline Bytes hexBytes(const std::string& hex) {
  Bytes bytes;
  std::string digits;
  for (char c : hex) {
    if (c != ' ') digits.push_back(c);
  }
  for (size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

inline std::string toString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace quorvel::testing
