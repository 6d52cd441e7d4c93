/*
 * Validates UTF-8 and orders it as UTF-16 would, without converting whole texts. The validator
 * skips runs of ASCII in blocks and passes what is left to sequenceLength, one sequence at a time;
 * checkUtf8 turns a failed result into an exception. The comparison works on raw bytes and decodes
 * one code point per side just where byte order and UTF-16 order can disagree.
 */
#include "app/vurn/util/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "app/vurn/util/vurn_error.h"

namespace quorvel::vurn {
namespace {

// Length of the valid sequence at data[i], or 0 when it is malformed.
size_t sequenceLength(const unsigned char* data, size_t size, size_t i) {
  const unsigned char c = data[i];
  if (c < 0x80) return 1;
  // The bounds test comes first, so a sequence cut short by the end of the text yields 0 instead
  // of a read past it.
  auto cont = [&](size_t k) { return i + k < size && (data[i + k] & 0xC0) == 0x80; };
  // C0 and C1 are left out because they could only encode values below U+0080; the lowest pair, C2
  // 80, is U+0080 itself.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    const unsigned char c1 = data[i + 1];
    if (c == 0xE0 && c1 < 0xA0) return 0;   // overlong
    if (c == 0xED && c1 >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    const unsigned char c1 = data[i + 1];
    if (c == 0xF0 && c1 < 0x90) return 0;   // overlong
    if (c == 0xF4 && c1 >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// Does not validate: i must be at a lead byte. If the sequence runs past the end, the lead byte
// itself is returned.
uint32_t decodeAt(const unsigned char* data, size_t size, size_t i) {
  const unsigned char c = data[i];
  if (c < 0x80 || i + 1 >= size) return c;
  if (c < 0xE0) return ((c & 0x1F) << 6) | (data[i + 1] & 0x3F);
  if (i + 2 >= size) return c;
  if (c < 0xF0) return ((c & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) | (data[i + 2] & 0x3F);
  if (i + 3 >= size) return c;
  return ((c & 0x07) << 18) | ((data[i + 1] & 0x3F) << 12) | ((data[i + 2] & 0x3F) << 6) |
         (data[i + 3] & 0x3F);
}

// The first UTF-16 unit of a code point, which decides the order at the first difference.
uint32_t firstUtf16Unit(uint32_t codePoint) {
  // U+1F600 gives 0xD800 + (0xF600 >> 10) = 0xD83D, which sorts below U+E000.
  return codePoint >= 0x10000 ? 0xD800 + ((codePoint - 0x10000) >> 10) : codePoint;
}

}  // namespace

bool isValidUtf8(std::string_view text) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    // Fast path over ASCII: 64 bytes at a time, then eight.
#ifdef __SSE2__
    while (i + 64 <= size) {
      const auto* block = reinterpret_cast<const __m128i*>(data + i);
      const __m128i any =
          _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                       _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
      if (_mm_movemask_epi8(any) != 0) break;
      i += 64;
    }
#endif
    while (i + 8 <= size) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    // The ASCII loops may have consumed the text exactly, and sequenceLength reads data[i]
    // unconditionally.
    if (i >= size) break;
    const size_t n = sequenceLength(data, size, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void checkUtf8(std::string_view text) {
  if (!isValidUtf8(text)) throw FormatError("Invalid UTF-8 data.");
}

int compareUtf16(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  const auto* da = reinterpret_cast<const unsigned char*>(a.data());
  const auto* db = reinterpret_cast<const unsigned char*>(b.data());
  size_t i = 0;
  while (i + 8 <= common && std::memcmp(da + i, db + i, 8) == 0) i += 8;
  while (i < common && da[i] == db[i]) ++i;
  if (i == common) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  // UTF-8 byte order is code point order; UTF-16 order differs from it only between
  // U+E000..U+FFFF (lead bytes EE, EF) and supplementary characters (lead bytes F0..F4).
  size_t start = i;
  while (start > 0 && (da[start] & 0xC0) == 0x80) --start;
  // The bytes before i are equal, so in valid text both sequences begin at the same offset and
  // backing up in one serves both.
  const unsigned char la = da[start];
  const unsigned char lb = db[start];
  const bool mixed =
      (la >= 0xEE && la <= 0xEF && lb >= 0xF0) || (lb >= 0xEE && lb <= 0xEF && la >= 0xF0);
  if (!mixed) return da[i] < db[i] ? -1 : 1;
  // U+FFFD (EF BF BD) against U+1F600 (F0 9F 98 80): bytes would put the first one lower, but
  // 0xFFFD > 0xD83D, so the result is 1.
  const uint32_t ua = firstUtf16Unit(decodeAt(da, a.size(), start));
  const uint32_t ub = firstUtf16Unit(decodeAt(db, b.size(), start));
  return ua < ub ? -1 : (ua > ub ? 1 : 0);
}

}  // namespace quorvel::vurn
