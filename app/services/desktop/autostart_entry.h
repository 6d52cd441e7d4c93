#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quorvel {

// The XDG autostart entry that starts the application at log-in. Launch at log-in is on exactly
// while the file exists.
class AutostartEntry {
 public:
  static constexpr const char* kFileName = "app.quorvel.linux.desktop";

  AutostartEntry(std::string applicationName, std::string executablePath);

  // $XDG_CONFIG_HOME/autostart/<kFileName>, with $HOME/.config when XDG_CONFIG_HOME is unset or
  // not absolute. Read from the environment on every call.
  static std::filesystem::path path();

  // The entry's lines; the program's path is quoted so that no character in it can change what
  // the desktop runs.
  std::string text() const;

  // Both throw std::runtime_error with what failed.
  void enable() const;
  void disable() const;
  bool isEnabled() const;

 private:
  std::string applicationName_;
  std::string executablePath_;
};

// One argument of an Exec line as the desktop entry rules write it: in double quotes with '"',
// '`', '$' and '\' escaped, '%' doubled, then escaped once more as a string value.
std::string desktopExecArgument(std::string_view argument);

// The absolute path of the program this process runs (links resolved); empty when unknown.
std::string runningExecutablePath();

}  // namespace quorvel
