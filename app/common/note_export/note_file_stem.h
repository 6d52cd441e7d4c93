#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// One segment of a file name: the text trimmed, the characters that file systems refuse (and,
// with `controlsToo`, every other control character) turned into "-", white space collapsed to
// one blank, cut to `maxUnits` UTF-16 units and trimmed again. May be empty.
std::string fileNameSegment(std::string_view text, size_t maxUnits, bool controlsToo = false);

// The file name, without extension, an exported note is offered under: the title with characters
// that file systems refuse turned into "-", white space collapsed, at most 80 UTF-16 units;
// `fallback` when nothing is left.
std::string noteFileStem(std::string_view title, std::string_view fallback);

}  // namespace quorvel
