#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// White space as trimming sees it: the Unicode White_Space characters and U+FEFF.
bool isUnicodeWhiteSpace(char32_t codePoint);

std::string_view trimUnicode(std::string_view text);
std::string_view trimUnicodeLeft(std::string_view text);
std::string_view trimUnicodeRight(std::string_view text);

// Full Unicode case mapping, the same on every locale (no Turkish dotless i); ill-formed input is
// repaired first.
std::string toLowerCase(std::string_view text);
std::string toUpperCase(std::string_view text);

}  // namespace quorvel
