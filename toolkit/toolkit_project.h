#pragma once

#include <string>
#include <vector>

namespace quorvel {

// Where the application library and its assets are, and the arguments its entry gets.
class ToolkitProject {
 public:
  // Variable that points the view at another application library (tests load probes with it).
  static constexpr const char* kAppLibraryVariable = "QUORVEL_APP_LIBRARY";

  // Default locations beside the running executable: lib/libapp.so and assets/.
  ToolkitProject();

  // Empty: the view loads no library and its owner sets the content.
  const std::string& appLibraryPath() const { return appLibraryPath_; }
  void setAppLibraryPath(std::string path) { appLibraryPath_ = std::move(path); }
  const std::string& assetsPath() const { return assetsPath_; }
  void setAssetsPath(std::string path) { assetsPath_ = std::move(path); }

  const std::vector<std::string>& entryArguments() const { return entryArguments_; }
  // From a null-terminated vector; null counts as no arguments.
  void setEntryArguments(const char* const* arguments);
  void setEntryArguments(std::vector<std::string> arguments);
  // The arguments as a null-terminated vector, valid while the project is unchanged.
  const char* const* entryArgumentVector() const { return argumentPointers_.data(); }

  // The folder of the running executable.
  static std::string executableDirectory();

 private:
  void rebuildPointers();

  std::string appLibraryPath_;
  std::string assetsPath_;
  std::vector<std::string> entryArguments_;
  std::vector<const char*> argumentPointers_{nullptr};
};

}  // namespace quorvel
