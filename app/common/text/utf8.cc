/*
 * Decodes and encodes UTF-8 one code point at a time, turning whatever is not well formed into
 * U+FFFD. Callers walk a string by passing the same index to the decoder until it reaches the end;
 * the validity check and the repair here are both such loops. The repair hands each decoded value
 * to the encoder, so its output is well formed.
 */
#include "app/common/text/utf8.h"

namespace quorvel {
namespace {

bool inRange(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

}  // namespace

// `at` must be below text.size(), as the lead byte is read without a check. Each call moves `at`
// by at least one byte, so loops over it end.
char32_t nextCodePoint(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  char32_t value = 0;
  if (inRange(lead, 0xC2, 0xDF)) {
    length = 2;
    value = lead & 0x1F;
  } else if (inRange(lead, 0xE0, 0xEF)) {
    length = 3;
    value = lead & 0x0F;
    // A narrower second byte shuts out overlong forms: E0 80 80 would spell U+0000 in three bytes.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (inRange(lead, 0xF0, 0xF4)) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++at;
    return kReplacementCharacter;
  }
  size_t i = at + 1;
  for (int k = 1; k < length; ++k, ++i) {
    unsigned char lowK = k == 1 ? low : 0x80;
    unsigned char highK = k == 1 ? high : 0xBF;
    if (i >= text.size() || !inRange(byte(i), lowK, highK)) {
      // The byte that broke the sequence is not consumed: E2 82 41 gives U+FFFD and then 'A'.
      at = i;
      return kReplacementCharacter;
    }
    value = (value << 6) | (byte(i) & 0x3F);
  }
  at = i;
  return value;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacementCharacter;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool isValidUtf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    // The length alone cannot tell the two apart: a four-byte sequence cut after its third byte
    // also advances by three, so the bytes are compared too.
    size_t start = at;
    char32_t c = nextCodePoint(text, at);
    // A genuine U+FFFD is three bytes; a replacement for an ill-formed part is not.
    if (c == kReplacementCharacter &&
        !(at - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD")) {
      return false;
    }
  }
  return true;
}

std::string toValidUtf8(std::string_view text) {
  if (isValidUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  size_t at = 0;
  while (at < text.size()) appendUtf8(out, nextCodePoint(text, at));
  return out;
}

}  // namespace quorvel
