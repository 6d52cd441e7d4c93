#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/models/scratchpad.h"

namespace quorvel {

class AppLocalizations;

// How a file added on this device is named and typed, and the texts the page shows for blocks.
namespace scratchpad_files {

// Trimmed, every run outside [A-Za-z0-9._-] made one "_"; "scratchpad" when nothing is left.
std::string sanitizeName(std::string_view name);
// The last segment of a path, either slash separating.
std::string fileNameFromPath(std::string_view path);
// The text after the last "." in lower case; "" without one or when it ends the name.
std::string extensionFromName(std::string_view name);
// The text before the last "." unless that "." starts the name.
std::string nameWithoutExtension(std::string_view name);
// Pictures, videos and recordings by their (lower-case) extension; anything else is a file.
ScratchpadBlockType blockTypeForExtension(std::string_view extension);
// "scratchpad_assets/<safe base>_<micros>[.<safe lower-case extension>]", below the managed root.
std::string stagingPath(std::string_view extension, std::string_view baseName, int64_t micros);

// A page name as the header shows it: without the default name's leading word ("Scratchpad"
// itself, or the language's), so that a default page shows its stamp only.
std::string displayTitle(std::string_view name, const AppLocalizations& l10n);
// "512 B", "1.5 KB", "10 KB": one decimal below 10.
std::string formatBytes(int64_t bytes);
// "type • size", either left out when it says nothing; "" for neither.
std::string fileSubtitle(const ScratchpadBlock& block);
// The card and editor title of a block of this type.
const std::string& blockTitle(ScratchpadBlockType type, const AppLocalizations& l10n);

}  // namespace scratchpad_files
}  // namespace quorvel
