#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// How much of a text file a preview reads: a screenful many times over, and a bound on memory
// and time whatever the file's size.
inline constexpr std::size_t kTextPreviewBytes = 256 * 1024;

// Whether a file of this extension (any case) is shown as text.
bool isTextPreviewExtension(std::string_view extension);

// What a preview shows of these bytes: at most `limit` of them, cut before a character the limit
// would split, malformed sequences replaced with U+FFFD, trimmed. Empty: nothing to show.
std::string textPreviewOf(std::string_view bytes, std::size_t limit = kTextPreviewBytes);

// The preview of the file's first `limit` bytes; none when it cannot be read. Blocking: for a
// worker.
std::optional<std::string> readTextPreview(const std::string& path,
                                           std::size_t limit = kTextPreviewBytes);

}  // namespace quorvel
