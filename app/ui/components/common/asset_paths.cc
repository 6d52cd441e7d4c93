/*
 * Resolves the /proc/self/exe link to the real binary, so starting the program through a symlink
 * still finds its own assets.
 */
#include "app/ui/components/common/asset_paths.h"

namespace quorvel::ui {

std::filesystem::path assetsDirectory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "assets";
  return exe.parent_path() / "assets";
}

}  // namespace quorvel::ui
