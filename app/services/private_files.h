#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace quorvel {

// The application's data is its user's alone: every file below the data root is made with this
// mode and every folder with the folder mode, whatever the umask.
inline constexpr mode_t kPrivateFileMode = 0600;
inline constexpr mode_t kPrivateFolderMode = 0700;

// Creates `path` and its missing parents, each with the private folder mode. Throws
// std::system_error.
void createPrivateDirectories(const std::filesystem::path& path);

// Gives `root` and every folder and regular file below it the private modes, following no link
// but one at `root` itself that the user owns; what cannot be opened is left as it is. Returns how
// many entries it changed.
size_t restrictTreeToOwner(const std::filesystem::path& root);

// Gives the regular file at `path` (a link is not followed) the private file mode.
bool restrictFileToOwner(const std::filesystem::path& path);

// Replaces the file at `path` with `bytes` whole or not at all: a private temporary file beside it
// (never opened through a link), flushed, then renamed over it; missing folders are made private.
// Returns what failed, or an empty text.
std::string replacePrivateFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace quorvel
