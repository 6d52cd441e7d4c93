/*
 * Turns free text into part of a file name by walking the trimmed text one code point at a time,
 * replacing refused characters and holding white space back until another character follows.
 */
#include "app/common/note_export/note_file_stem.h"

#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"
#include "app/common/text/utf8.h"

namespace quorvel {
namespace {

constexpr size_t kMaxStemUnits = 80;

bool refusedInFileNames(char32_t c) {
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
    case '\n':
    case '\r':
    case '\t':
      return true;
    default:
      return false;
  }
}

bool isControl(char32_t c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string fileNameSegment(std::string_view text, size_t maxUnits, bool controlsToo) {
  std::string_view trimmed = trimUnicode(text);
  std::string segment;
  bool inSpace = false;
  for (size_t at = 0; at < trimmed.size();) {
    char32_t c = nextCodePoint(trimmed, at);
    // Runs before the white space test, so a tab or line break inside the text becomes "-" and not
    // a blank: "a\tb" gives "a-b".
    if (refusedInFileNames(c) || (controlsToo && isControl(c))) c = '-';
    if (isUnicodeWhiteSpace(c)) {
      inSpace = true;
      continue;
    }
    if (inSpace && !segment.empty()) segment.push_back(' ');
    inSpace = false;
    appendUtf8(segment, c);
  }
  if (utf16Length(segment) <= maxUnits) return segment;
  // The cut can land just after a blank: "ab cd" at 3 units is "ab ", hence the second trim.
  return std::string(trimUnicode(utf16Prefix(segment, maxUnits)));
}

std::string noteFileStem(std::string_view title, std::string_view fallback) {
  std::string stem = fileNameSegment(title, kMaxStemUnits);
  return stem.empty() ? std::string(fallback) : stem;
}

}  // namespace quorvel
