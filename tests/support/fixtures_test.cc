/*
 * Tests the test helpers themselves: the private directories and their cleanup, the main loop
 * runner and its timeout, and the replaceable debug log sink.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/common/debug_log.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

class TempDirFixtureTest : public TempDirTest {};

TEST_F(TempDirFixtureTest, PointsUserDirectoriesIntoThePrivateFolder) {
  EXPECT_EQ(std::string(g_getenv("XDG_DATA_HOME")), dataHome().string());
  EXPECT_EQ(std::string(g_getenv("XDG_CONFIG_HOME")), configHome().string());
  EXPECT_EQ(std::string(g_getenv("XDG_CACHE_HOME")), cacheHome().string());
  // The explicit length of 3 keeps the NUL and the "y"; a plain literal would stop after "x". The
  // missing folder "a" is created by the write.
  writeFile(dataHome() / "a" / "b.bin", std::string("x\0y", 3));
  EXPECT_EQ(readFile(dataHome() / "a" / "b.bin"), std::string("x\0y", 3));
}

TEST(TempDirTestAlone, RemovesEverythingIncludingReadOnlyFolders) {
  std::filesystem::path kept;
  {
    TempDir dir;
    kept = dir.path();
    writeFile(dir / "locked" / "file", "data");
    // Without write permission on the folder, an ordinary user cannot delete the file in it, so
    // the cleanup has to restore that permission first.
    std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_exec);
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

class MainLoopFixtureTest : public MainLoopTest {};

TEST_F(MainLoopFixtureTest, RunsSourcesUntilDoneAndReportsTimeouts) {
  int fired = 0;
  g_timeout_add(
      20, [](gpointer data) -> gboolean {
        ++*static_cast<int*>(data);
        return G_SOURCE_REMOVE;
      },
      &fired);
  EXPECT_TRUE(runUntil([&] { return fired == 1; }));
  EXPECT_FALSE(runUntil([] { return false; }, std::chrono::milliseconds(50)));
}

TEST(DebugLogTest, PrefixesEveryLine) {
  std::vector<std::string> lines;
  auto previous = setDebugLogSink([&](std::string_view line) { lines.emplace_back(line); });
  debugLog("tray unavailable");
  // The sink captures the local `lines`, so the old one goes back before the assertion, which may
  // leave the test early.
  setDebugLogSink(previous);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Quorvel: tray unavailable");
}

}  // namespace
}  // namespace quorvel::testing
