/*
 * Trims Unicode white space from UTF-8 text and changes its case through ICU. The trims decode one
 * code point at a time from either end and return views into the caller's text, which must outlive
 * them. The case functions share mapCase, which returns a new string and calls ICU only when the
 * text has a byte outside ASCII.
 */
#include "app/common/text/unicode_text.h"

#include <unicode/ustring.h>

#include "app/common/text/utf16.h"
#include "app/common/text/utf8.h"

namespace quorvel {
namespace {

// Start of the last code point, stepping back over at most three continuation bytes.
size_t lastCodePointStart(std::string_view text) {
  // The text must not be empty, or the subtraction wraps; trimUnicodeRight checks this first.
  size_t start = text.size() - 1;
  size_t steps = 0;
  while (start > 0 && steps < 3 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    --start;
    ++steps;
  }
  return start;
}

using CaseMapping = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::string mapCase(std::string_view text, CaseMapping mapping) {
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    std::string out(text);
    const bool lower = mapping == &u_strToLower;
    for (char& c : out) {
      if (lower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (!lower && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
  }
  std::u16string source = toUtf16(text);
  // Case mapping can lengthen text, as "ß" becomes "SS" in upper case, hence the spare units.
  std::u16string target(source.size() + 8, u'\0');
  // On overflow ICU reports the length it needs, so the second attempt has a target of that size.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale name selects ICU's root rules, so the result does not follow the user's
    // language.
    int32_t length =
        mapping(reinterpret_cast<UChar*>(target.data()), static_cast<int32_t>(target.size()),
                reinterpret_cast<const UChar*>(source.data()), static_cast<int32_t>(source.size()),
                "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      target.assign(static_cast<size_t>(length), u'\0');
      continue;
    }
    // A failed mapping gives the text back with its case unchanged.
    if (U_FAILURE(status)) return toValidUtf8(text);
    target.resize(static_cast<size_t>(length));
    return fromUtf16(target);
  }
  return toValidUtf8(text);
}

}  // namespace

// U+FEFF lacks the Unicode white space property but counts here, so a leading byte order mark is
// trimmed too.
bool isUnicodeWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

std::string_view trimUnicodeLeft(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t next = at;
    if (!isUnicodeWhiteSpace(nextCodePoint(text, next))) break;
    at = next;
  }
  return text.substr(at);
}

std::string_view trimUnicodeRight(std::string_view text) {
  while (!text.empty()) {
    size_t start = lastCodePointStart(text);
    size_t next = start;
    char32_t c = nextCodePoint(text, next);
    // When the decoded code point does not end exactly at the end of the text, the tail is
    // malformed and trimming stops there.
    if (next != text.size() || !isUnicodeWhiteSpace(c)) break;
    text.remove_suffix(text.size() - start);
  }
  return text;
}

std::string_view trimUnicode(std::string_view text) {
  return trimUnicodeRight(trimUnicodeLeft(text));
}

std::string toLowerCase(std::string_view text) { return mapCase(text, &u_strToLower); }

std::string toUpperCase(std::string_view text) { return mapCase(text, &u_strToUpper); }

}  // namespace quorvel
