/*
 * Creates and removes private test directories, points the user directory variables into them, and
 * reads and writes whole files. The fixture's directory exists before its set-up runs and is
 * removed only after its tear-down.
 */
#include "tests/support/temp_dir.h"

#include <glib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quorvel::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so afterwards `pattern` holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make everything writable before removing it.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // The iterator enters a folder only on the next increment, so the permission added here is in
    // force by then.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

void TempDirTest::SetUp() {
  for (const auto& dir : {dataHome(), configHome(), cacheHome()}) {
    std::filesystem::create_directories(dir);
  }
  const char* home = std::getenv("HOME");
  // An unset HOME is stored as an empty string, which tells the tear-down to unset it again.
  savedHome_ = home ? home : "";
  g_setenv("XDG_DATA_HOME", dataHome().c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", configHome().c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", cacheHome().c_str(), TRUE);
  g_setenv("HOME", tempPath().c_str(), TRUE);
}

void TempDirTest::TearDown() {
  if (savedHome_.empty()) {
    g_unsetenv("HOME");
  } else {
    g_setenv("HOME", savedHome_.c_str(), TRUE);
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  // For an empty file this inserts nothing and sets the fail bit on `out`, but the result is still
  // an empty string.
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // An existing file is replaced, not appended to.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace quorvel::testing
