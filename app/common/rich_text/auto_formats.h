#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quorvel {

class RichTextController;

// What the editor does by itself while the user types, run in the order given.
enum class AutoFormat {
  links,            // a typed web or mail address becomes a link when a space or line follows
  inlineShortcuts,  // **bold**, __bold__, *italic*, _italic_, ~~strike~~, `code`
  lineShortcuts,    // "- ", "* ", "1. ", "[] ", "> ", "# " to "###### " at a line's start; ``` for
                    // code
  textDirection,    // a line whose first strong character is right-to-left runs right to left
};

// Applied after `typed` was put in at `index` (the controller already holds it).
void runAutoFormats(RichTextController& controller, const std::vector<AutoFormat>& formats,
                    size_t index, std::string_view typed);

// A newline typed on an empty list, quote or code line leaves the block instead of adding a line.
// True when it did.
bool leaveEmptyBlock(RichTextController& controller, size_t index);

// True for http, https and mailto addresses: the only ones a link opens.
bool isOpenableLink(std::string_view url);

}  // namespace quorvel
