#pragma once

#include <string_view>

namespace quorvel::vurn {

// Strict UTF-8: no overlong forms, no encoded surrogates, nothing above U+10FFFF, nothing cut
// short.
bool isValidUtf8(std::string_view text);

// Throws FormatError when the text is not strict UTF-8.
void checkUtf8(std::string_view text);

// Orders two UTF-8 texts by their UTF-16 code units (a prefix comes first): -1, 0 or 1.
int compareUtf16(std::string_view a, std::string_view b);

}  // namespace quorvel::vurn
