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

}  // namespace

std::string noteFileStem(std::string_view title, std::string_view fallback) {
  std::string_view trimmed = trimUnicode(title);
  std::string stem;
  bool inSpace = false;
  for (size_t at = 0; at < trimmed.size();) {
    char32_t c = nextCodePoint(trimmed, at);
    if (refusedInFileNames(c)) c = '-';
    if (isUnicodeWhiteSpace(c)) {
      inSpace = true;
      continue;
    }
    if (inSpace && !stem.empty()) stem.push_back(' ');
    inSpace = false;
    appendUtf8(stem, c);
  }
  if (stem.empty()) return std::string(fallback);
  if (utf16Length(stem) <= kMaxStemUnits) return stem;
  return std::string(trimUnicode(utf16Prefix(stem, kMaxStemUnits)));
}

}  // namespace quorvel
