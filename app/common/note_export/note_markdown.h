#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/common/json.h"

namespace quorvel {

// Given a picture embed (its JSON object), the relative path to link it as, or none to write the
// "[image]" placeholder instead.
using NoteImageLink = std::function<std::optional<std::string>(const OrderedJson& embed)>;

// A note as Markdown: the title as a level-one heading, then the body's lines. Pure, and never
// fails: a malformed body gives the title alone. The result does not end with a line break.
std::string markdownFromNoteContentJson(std::string_view body, std::string_view title,
                                        const NoteImageLink& imageLink = nullptr);

}  // namespace quorvel
