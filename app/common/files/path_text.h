#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Paths read as text, as stored data and other systems write them: either slash separates.

// The path with each backslash read as a slash.
std::string withForwardSlashes(std::string_view path);
// "C:/" or "C:\" at the start: absolute on another system, never a path of this one.
bool isDriveLetterPath(std::string_view path);
// A ".." part between slashes (a path with forward slashes).
bool hasParentSegment(std::string_view path);

}  // namespace quorvel
