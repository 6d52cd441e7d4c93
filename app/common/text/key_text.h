#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Removes leading and trailing white space (ASCII and the Unicode space characters, U+FEFF
// included) from UTF-8 text.
std::string_view trimKeyText(std::string_view text);

// The trimmed text with ASCII letters in lower case: the form in which stored names and keys are
// matched against the members of an enumeration.
std::string normaliseKeyText(std::string_view text);

}  // namespace quorvel
