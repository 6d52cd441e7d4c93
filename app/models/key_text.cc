#include "app/models/key_text.h"

#include <array>

namespace quorvel {
namespace {

// UTF-8 spellings of the white space beyond ASCII that trimming removes.
constexpr std::array<std::string_view, 20> kUnicodeSpaces{
    "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
    "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A",
    "\u2028", "\u2029", "\u202F", "\u205F", "\u3000", "\uFEFF"};

bool isAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Length of the white space at the start (front) or end (!front) of the text, 0 when none.
size_t spaceAt(std::string_view text, bool front) {
  if (text.empty()) return 0;
  if (isAsciiSpace(front ? text.front() : text.back())) return 1;
  for (std::string_view space : kUnicodeSpaces) {
    if (front ? text.starts_with(space) : text.ends_with(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::string_view trimKeyText(std::string_view text) {
  while (size_t n = spaceAt(text, true)) text.remove_prefix(n);
  while (size_t n = spaceAt(text, false)) text.remove_suffix(n);
  return text;
}

std::string normaliseKeyText(std::string_view text) {
  std::string result(trimKeyText(text));
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

}  // namespace quorvel
