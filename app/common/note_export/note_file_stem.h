#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// The file name, without extension, an exported note is offered under: the title with characters
// that file systems refuse turned into "-", white space collapsed, at most 80 UTF-16 units;
// `fallback` when nothing is left.
std::string noteFileStem(std::string_view title, std::string_view fallback);

}  // namespace quorvel
