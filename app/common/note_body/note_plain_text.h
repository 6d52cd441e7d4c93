#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// The text of a body's text inserts, trimmed of white space at both ends; embeds leave nothing.
// A malformed body gives "".
std::string plainTextFromNoteContentJson(std::string_view body);
// The same text appended to `out`, which grows by nothing for a malformed body: many bodies read
// into one buffer cost one allocation, not one each.
void appendPlainTextFromNoteContentJson(std::string_view body, std::string& out);

// A body holding `text` as one unformatted insert, given a final line break when it lacks one.
std::string noteContentJsonFromPlainText(std::string_view text);

}  // namespace quorvel
