#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel::vurn {

// CRC-32 of IEEE 802.3 (reflected 0xEDB88320, initial and final XOR 0xFFFFFFFF), as zlib computes
// it.
class Crc32 {
 public:
  static uint32_t compute(const uint8_t* bytes, size_t offset, size_t length);
};

}  // namespace quorvel::vurn
