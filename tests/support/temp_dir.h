#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quorvel::testing {

// A private directory removed with everything in it when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Gives each test a fresh directory and points XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME
// (and HOME) into it, so nothing a test writes reaches the real user directories.
class TempDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::filesystem::path& tempPath() const { return dir_.path(); }
  std::filesystem::path dataHome() const { return dir_.path() / "data"; }
  std::filesystem::path configHome() const { return dir_.path() / "config"; }
  std::filesystem::path cacheHome() const { return dir_.path() / "cache"; }

 private:
  TempDir dir_;
  std::string savedHome_;
};

// Reads and writes whole files; tests only.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace quorvel::testing
