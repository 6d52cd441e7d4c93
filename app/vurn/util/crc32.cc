#include "app/vurn/util/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVEL_CRC32_CLMUL 1
#endif

namespace quorvel::vurn {
namespace {

// The table-driven CRC of zlib; `crc` and the result are the finished (inverted) checksums.
uint32_t tableCrc(uint32_t crc, const uint8_t* p, size_t length) {
  uLong value = crc;
  while (length > 0) {
    const auto chunk =
        static_cast<uInt>(std::min<size_t>(length, std::numeric_limits<uInt>::max()));
    value = crc32(value, p, chunk);
    p += chunk;
    length -= chunk;
  }
  return static_cast<uint32_t>(value);
}

#ifdef QUORVEL_CRC32_CLMUL

__attribute__((target("pclmul,sse4.1"))) inline __m128i load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// x times the folding constants k (low and high halves), plus the next 16 bytes.
__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Folding with carry-less multiplication (four 128-bit lanes, then one, then the last partial
// block), reduced by Barrett's method, for the bit-reflected polynomial 0xEDB88320. `length` is
// at least 64; `crc` is the raw register (not inverted), and so is the result.
__attribute__((target("pclmul,sse4.1"))) uint32_t foldCrc(const uint8_t* p, size_t length,
                                                          uint32_t crc) {
  // x^(4*128+64) mod P, x^(4*128) mod P (bit-reflected, shifted); then the same for one lane.
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5k0 = _mm_set_epi64x(0, 0x0163cd6124);
  // The polynomial and its Barrett quotient.
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = load(p + 16);
  __m128i x3 = load(p + 32);
  __m128i x4 = load(p + 48);
  p += 64;
  length -= 64;
  while (length >= 64) {
    x1 = fold(x1, k1k2, load(p));
    x2 = fold(x2, k1k2, load(p + 16));
    x3 = fold(x3, k1k2, load(p + 32));
    x4 = fold(x4, k1k2, load(p + 48));
    p += 64;
    length -= 64;
  }
  x1 = fold(x1, k3k4, x2);
  x1 = fold(x1, k3k4, x3);
  x1 = fold(x1, k3k4, x4);
  while (length >= 16) {
    x1 = fold(x1, k3k4, load(p));
    p += 16;
    length -= 16;
  }
  if (length > 0) {
    // The last 1 to 15 bytes, read as the end of the 16 bytes before p + length, which lie in
    // the buffer. With zeros in front, the register and those bytes are two blocks: the first
    // `length` bytes of the register, then the rest of it followed by the tail.
    alignas(16) static constexpr uint8_t kShifts[48] = {
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80,
        0x80, 0x80, 0x80, 0x80, 0,    1,    2,    3,    4,    5,    6,    7,
        8,    9,    10,   11,   12,   13,   14,   15,   0x80, 0x80, 0x80, 0x80,
        0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    // Byte i from i + length - 16 (the head of the register moved up), zero below 16 - length.
    const __m128i up = load(kShifts + length);
    // Byte i from i + length (the rest of the register moved down), zero from 16 - length.
    const __m128i down = load(kShifts + 16 + length);
    const __m128i head = _mm_shuffle_epi8(x1, up);
    const __m128i rest = _mm_blendv_epi8(load(p + length - 16), _mm_shuffle_epi8(x1, down), up);
    x1 = fold(head, k3k4, rest);
  }

  // 128 bits to 64.
  __m128i x2r = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2r);
  x2r = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, low32);
  x1 = _mm_clmulepi64_si128(x1, k5k0, 0x00);
  x1 = _mm_xor_si128(x1, x2r);

  // Barrett reduction to 32 bits.
  __m128i t = _mm_and_si128(x1, low32);
  t = _mm_clmulepi64_si128(t, poly, 0x10);
  t = _mm_and_si128(t, low32);
  t = _mm_clmulepi64_si128(t, poly, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

bool hasClmul() {
  static const bool supported =
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return supported;
}

#endif

}  // namespace

uint32_t Crc32::compute(const uint8_t* bytes, size_t offset, size_t length) {
  const uint8_t* p = bytes + offset;
  uint32_t crc = 0;
#ifdef QUORVEL_CRC32_CLMUL
  if (length >= 64 && hasClmul()) return ~foldCrc(p, length, ~crc);
#endif
  return tableCrc(crc, p, length);
}

}  // namespace quorvel::vurn
