#include "app/common/text/utf16.h"

#include <cstdint>

#include "app/common/text/utf8.h"

namespace quorvel {
namespace {

size_t unitsOf(char32_t c) { return c >= 0x10000 ? 2 : 1; }

// The UTF-16 units of a code point, as a sortable key (the lead unit, then the trail unit).
uint32_t leadUnit(char32_t c) {
  return c >= 0x10000 ? 0xD800 + ((c - 0x10000) >> 10) : static_cast<uint32_t>(c);
}
uint32_t trailUnit(char32_t c) { return 0xDC00 + ((c - 0x10000) & 0x3FF); }

}  // namespace

size_t utf16Length(std::string_view text) {
  size_t units = 0;
  size_t at = 0;
  while (at < text.size()) {
    // Fast path: ASCII and the continuation bytes of well-formed text need no decoding.
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      ++units;
      continue;
    }
    units += unitsOf(nextCodePoint(text, at));
  }
  return units;
}

std::string_view utf16Prefix(std::string_view text, size_t maxUnits) {
  size_t units = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t next = at;
    size_t width = unitsOf(nextCodePoint(text, next));
    if (units + width > maxUnits) break;
    units += width;
    at = next;
  }
  return text.substr(0, at);
}

int compareUtf16(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    char32_t x = nextCodePoint(a, i);
    char32_t y = nextCodePoint(b, j);
    if (x == y) continue;
    uint32_t lx = leadUnit(x), ly = leadUnit(y);
    if (lx != ly) return lx < ly ? -1 : 1;
    // Same lead surrogate: both are above U+FFFF.
    return trailUnit(x) < trailUnit(y) ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::u16string toUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    char32_t c = nextCodePoint(text, at);
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(leadUnit(c)));
      out.push_back(static_cast<char16_t>(trailUnit(c)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string fromUtf16(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    appendUtf8(out, c);  // a lone surrogate becomes U+FFFD
  }
  return out;
}

}  // namespace quorvel
