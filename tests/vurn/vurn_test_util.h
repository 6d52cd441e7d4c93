#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/vurn/binary/binary_reader_impl.h"
#include "app/vurn/binary/binary_writer_impl.h"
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

inline Bytes encodeFrames(const vurn::TypeRegistry& registry, std::vector<vurn::Frame> frames) {
  vurn::BinaryWriterImpl writer(registry);
  for (auto& frame : frames) writer.writeFrame(frame);
  auto bytes = writer.toBytes();
  return Bytes(bytes.begin(), bytes.end());
}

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
