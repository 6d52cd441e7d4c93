/*
 * Works out default paths beside the executable and keeps the entry arguments twice: as owned
 * strings and as pointers into them.
 */
#include "toolkit/toolkit_project.h"

#include <glib.h>

#include <cstdlib>

namespace quorvel {

ToolkitProject::ToolkitProject() {
  const std::string dir = executableDirectory();
  appLibraryPath_ = dir + "/lib/libapp.so";
  assetsPath_ = dir + "/assets";
  // An empty variable counts as unset, so the default path stays.
  if (const char* path = std::getenv(kAppLibraryVariable); path && *path) appLibraryPath_ = path;
}

void ToolkitProject::setEntryArguments(const char* const* arguments) {
  std::vector<std::string> copy;
  for (; arguments && *arguments; ++arguments) copy.emplace_back(*arguments);
  setEntryArguments(std::move(copy));
}

void ToolkitProject::setEntryArguments(std::vector<std::string> arguments) {
  entryArguments_ = std::move(arguments);
  // The old pointers refer to strings just replaced, so they must be rebuilt with every change.
  rebuildPointers();
}

void ToolkitProject::rebuildPointers() {
  argumentPointers_.clear();
  for (const auto& argument : entryArguments_) argumentPointers_.push_back(argument.c_str());
  argumentPointers_.push_back(nullptr);
}

std::string ToolkitProject::executableDirectory() {
  g_autofree gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  // Without a readable link the paths become relative to the working directory.
  if (!exe) return ".";
  g_autofree gchar* dir = g_path_get_dirname(exe);
  return dir;
}

}  // namespace quorvel
