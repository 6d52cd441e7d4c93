#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/providers/documents/documents_provider.h"

namespace quorvel {

// What the add menu's file chooser offers, in its order.
inline constexpr std::array<std::string_view, 28> kDocumentPickExtensions = {
    "jpg", "jpeg", "png", "gif",  "webp", "mp4", "mov", "avi", "mkv", "webm",
    "mp3", "m4a",  "wav", "aac",  "flac", "ogg", "pdf", "txt", "doc", "docx",
    "odt", "rtf",  "xls", "xlsx", "ods",  "ppt", "pptx", "odp"};

// The kind of a lower-case extension; other for anything unknown and for none.
DocumentFileType documentFileTypeForExtension(std::string_view extension);

// The file at `path` as a new document of `listId`: named after the part after the last "/", the
// lower-case extension after its last "." (empty without one), its kind and media type, and
// `size`, else the file's length, else 0.
NewDocumentFile newDocumentFileFor(const std::string& path, std::optional<int64_t> size,
                                   std::string listId);

}  // namespace quorvel
