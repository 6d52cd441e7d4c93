#pragma once

#include <filesystem>

namespace quorvel::ui {

// The "assets" folder beside the running program, where the build puts the pictures the screens
// load; relative to the working folder when the program's path cannot be read.
std::filesystem::path assetsDirectory();

}  // namespace quorvel::ui
