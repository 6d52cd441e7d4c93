#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// Where the product counts or cuts "characters" it means UTF-16 code units. These work on UTF-8
// text; an ill-formed UTF-8 part counts as one U+FFFD.

size_t utf16Length(std::string_view text);
// The longest prefix of at most `maxUnits` UTF-16 units that does not end inside a surrogate pair
// (so a cut through an emoji drops the whole emoji).
std::string_view utf16Prefix(std::string_view text, size_t maxUnits);
// Negative, zero or positive as `a` sorts before, with or after `b` in UTF-16 code-unit order
// (characters above U+FFFF sort before U+E000..U+FFFF, unlike UTF-8 byte order).
int compareUtf16(std::string_view a, std::string_view b);

std::u16string toUtf16(std::string_view text);
// Lone surrogates become U+FFFD.
std::string fromUtf16(std::u16string_view text);

}  // namespace quorvel
