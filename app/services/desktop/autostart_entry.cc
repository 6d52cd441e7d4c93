/*
 * Builds the text of one desktop entry and keeps it in the user's autostart folder, where the
 * file's presence is the whole on/off state. enable() writes it, disable() removes it and
 * isEnabled() looks for it, all through path(), so a changed environment moves the three together.
 * The program's path goes through two layers of escaping on its way into the Exec line.
 */
#include "app/services/desktop/autostart_entry.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "app/services/private_files.h"

namespace quorvel {

AutostartEntry::AutostartEntry(std::string applicationName, std::string executablePath)
    : applicationName_(std::move(applicationName)), executablePath_(std::move(executablePath)) {}

std::filesystem::path AutostartEntry::path() {
  // Read directly: GLib caches the user directories on first use.
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::filesystem::path base;
  // An empty value fails this test too, as its first character is the terminating zero.
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::filesystem::path(home != nullptr ? home : "") / ".config";
  }
  return base / "autostart" / kFileName;
}

namespace {

// The escapes of a string value; a line break would otherwise end the line.
std::string escapeStringValue(std::string_view value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string desktopExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    // For the path /opt/a$b this gives "/opt/a\$b", and the string escape below makes it
    // "/opt/a\\$b": a reader undoes the string layer first, then the quoting.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A single percent sign would start a field code such as %f.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return escapeStringValue(quoted);
}

std::string AutostartEntry::text() const {
  const std::string name = escapeStringValue(applicationName_);
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + name + "\n"
         "Comment=" + name + " startup script\n"
         "Exec=" + desktopExecArgument(executablePath_) + "\n"
         "StartupNotify=false\n"
         "Terminal=false\n";
}

void AutostartEntry::enable() const {
  // An entry with an empty command could start nothing, so none is written.
  if (executablePath_.empty()) throw std::runtime_error("the program's path is unknown");
  const std::string error = replacePrivateFile(path(), text());
  if (!error.empty()) throw std::runtime_error(error);
}

void AutostartEntry::disable() const {
  // A file that is already missing sets no error, so disabling twice succeeds.
  std::error_code error;
  std::filesystem::remove(path(), error);
  if (error) throw std::runtime_error("removing the entry: " + error.message());
}

bool AutostartEntry::isEnabled() const {
  std::error_code error;
  const bool exists = std::filesystem::exists(path(), error);
  if (error) throw std::runtime_error("reading the entry: " + error.message());
  return exists;
}

std::string runningExecutablePath() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

}  // namespace quorvel
