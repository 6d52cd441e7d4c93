#include "app/vurn/util/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace quorvel::vurn {

uint32_t Crc32::compute(const uint8_t* bytes, size_t offset, size_t length) {
  uLong crc = crc32(0L, Z_NULL, 0);
  const uint8_t* p = bytes + offset;
  while (length > 0) {
    const auto chunk =
        static_cast<uInt>(std::min<size_t>(length, std::numeric_limits<uInt>::max()));
    crc = crc32(crc, p, chunk);
    p += chunk;
    length -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace quorvel::vurn
