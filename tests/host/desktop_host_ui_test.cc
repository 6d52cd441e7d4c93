/*
 * Starts the real desktop_host as a child process, by default with a probe library, and checks its
 * arguments, windows, hand-over between launches and exit status. launch() prepares the
 * environment and records the run; the tests then poll the run's output file and the X server,
 * since the child works at its own pace. A run is reaped once, by waitForExit(), finish() or
 * TearDown(), and a set exitStatus marks that. Runs of one test share a data folder unless the
 * launch overrides it, so an earlier run has to be finished before an independent one starts.
 */
#include <gmock/gmock.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/host/x11_probe.h"
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Not;

// One running desktop_host with the probe in place of the application.
struct HostRun {
  // The test has to reap this child itself, because the spawn flags turn GLib's own reaping off.
  GPid pid = 0;
  // The probe's output, one file for each run, passed on in QUORVEL_PROBE_OUT.
  std::filesystem::path out;
  // Empty as long as the child still has to be reaped. -1 means it did not exit normally; after
  // finish() the 0 is only a marker and not the real status.
  std::optional<int> exitStatus;
};

// The wait has no time limit, so it relies on the host ending on SIGTERM.
void stopProcess(GPid pid) {
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  g_spawn_close_pid(pid);
}

// Each test gets an X server of its own: the window manager's name lives on the root window, and
// tests run in parallel.
class DesktopHostTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_FALSE(xserver_.display().empty()) << "Xvfb did not start";
    display_ = xserver_.display();
  }

  void TearDown() override {
    for (auto& run : runs_) {
      // A run with a status is already reaped and its pid may belong to another process by now, so
      // it must not be signalled again.
      if (!run.exitStatus) stopProcess(run.pid);
    }
    runs_.clear();
    UiTest::TearDown();
  }

  // `environment` adds or, with a null value, removes variables of the launch.
  HostRun& launch(const std::vector<std::string>& arguments, bool hold = false,
                  const std::string& appLibrary = QUORVEL_PROBE_APP,
                  const std::vector<std::pair<std::string, const char*>>& environment = {}) {
    auto& run = runs_.emplace_back();
    // The size already includes the new run, so the first file is probe1.txt.
    run.out = tempPath() / ("probe" + std::to_string(runs_.size()) + ".txt");
    std::vector<std::string> argv{std::string(QUORVEL_BIN_DIR) + "/desktop_host"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argvPointers;
    // The spawn call wants a null-terminated array of mutable pointers. They point into the
    // strings of argv, which must not change from here on.
    for (auto& arg : argv) argvPointers.push_back(arg.data());
    argvPointers.push_back(nullptr);

    // This is a copy, so the test's own environment stays as it is. Each call below may move the
    // array, which is why its result is assigned back every time.
    char** env = g_get_environ();
    env = g_environ_setenv(env, "DISPLAY", display_.c_str(), TRUE);
    env = g_environ_setenv(env, "QUORVEL_APP_LIBRARY", appLibrary.c_str(), TRUE);
    env = g_environ_setenv(env, "QUORVEL_PROBE_OUT", run.out.c_str(), TRUE);
    // Removed rather than left alone, so that a value inherited from the test's environment cannot
    // hold the host.
    env = hold ? g_environ_setenv(env, "QUORVEL_PROBE_HOLD", holdFile().c_str(), TRUE)
               : g_environ_unsetenv(env, "QUORVEL_PROBE_HOLD");
    // Applied last, so a test can replace or remove what was set above, such as DISPLAY or
    // QUORVEL_APP_LIBRARY.
    for (const auto& [name, value] : environment) {
      env = value ? g_environ_setenv(env, name.c_str(), value, TRUE)
                  : g_environ_unsetenv(env, name.c_str());
    }
    GError* error = nullptr;
    // Without the flag GLib would detach the child, and waitpid could not read its exit status.
    const bool started = g_spawn_async(nullptr, argvPointers.data(), env, G_SPAWN_DO_NOT_REAP_CHILD,
                                       nullptr, nullptr, &run.pid, &error);
    g_strfreev(env);
    // An ASSERT returns without a value and so cannot be used in a function that returns a
    // reference.
    EXPECT_TRUE(started) << (error ? error->message : "");
    g_clear_error(&error);
    return run;
  }

  // A held run goes on once this file exists. All runs of one test share the path.
  std::filesystem::path holdFile() const { return tempPath() / "release"; }

  // Reads the whole file again on each call. A file that does not exist yet gives an empty list,
  // so polling can begin right after the launch.
  static std::vector<std::string> lines(const HostRun& run) {
    std::vector<std::string> all;
    std::ifstream in(run.out);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  }

  static bool hasLineStarting(const HostRun& run, const std::string& prefix) {
    for (const auto& line : lines(run)) {
      // Searching backwards from position 0 can only match at the start of the line.
      if (line.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  // False means that the time ran out, so callers assert on the result.
  bool waitForLine(const HostRun& run, const std::string& prefix) {
    return waitUntil([&] { return hasLineStarting(run, prefix); });
  }

  // The host's main window once the X server has it.
  unsigned long waitForWindow(const HostRun& run, bool mapped) {
    // Stays 0 when the time runs out, which callers use as the sign of failure. If several windows
    // are in the wanted state, the last one listed is returned.
    unsigned long found = 0;
    waitUntil([&] {
      for (unsigned long window : windowsOfProcess(display_, run.pid)) {
        auto facts = readWindow(display_, window);
        if (facts && facts->mapped == mapped) found = window;
      }
      return found != 0;
    });
    return found;
  }

  // Ends a run before the next one on the same data, which would otherwise hand over to it.
  static void finish(HostRun& run) {
    if (run.exitStatus) return;
    stopProcess(run.pid);
    // Keeps TearDown() from stopping the same pid a second time.
    run.exitStatus = 0;
  }

  // Waits for the host to end by itself and sends no signal. Call it once for each run: after the
  // child is reaped, waitpid no longer returns its pid and a second call would only run into the
  // time limit.
  bool waitForExit(HostRun& run) {
    return waitUntil([&] {
      int status = 0;
      // With WNOHANG the result is 0 while the child still runs, so the poll goes on.
      if (waitpid(run.pid, &status, WNOHANG) != run.pid) return false;
      run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    });
  }

  PrivateXServer xserver_;
  std::string display_;
  // A deque: references to earlier runs stay valid when more are launched.
  std::deque<HostRun> runs_;
};

TEST_F(DesktopHostTest, ArgumentsAfterTheProgramNameReachTheApplicationInOrder) {
  const std::vector<std::vector<std::string>> cases = {
      {"a", "b"},
      {},
      // GLib's own option handling never runs, so its options are the application's too.
      {"--help", "", "quorvel://open?x=1"},
  };
  for (const auto& arguments : cases) {
    HostRun& run = launch(arguments);
    ASSERT_TRUE(waitForLine(run, "entered"));
    std::vector<std::string> expected{"argc " + std::to_string(arguments.size())};
    for (const auto& argument : arguments) expected.push_back("arg [" + argument + "]");
    auto got = lines(run);
    // The probe writes more lines later, so only the leading ones are compared: "a" and "b" need
    // three, the argc line and two arg lines. The minimum keeps resize from padding a short output
    // with empty strings.
    got.resize(std::min(got.size(), expected.size()));
    EXPECT_THAT(got, ElementsAreArray(expected));
    // The next launch uses the same data folder and would otherwise hand over to this run.
    finish(run);
  }
}

TEST_F(DesktopHostTest, OpensAtTheDefaultSizeWithAMinimumSizeHint) {
  HostRun& run = launch({});
  unsigned long window = waitForWindow(run, true);
  ASSERT_NE(window, 0u);
  auto facts = readWindow(display_, window);
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->width, 1280);
  EXPECT_EQ(facts->height, 720);
  EXPECT_EQ(facts->minWidth, 500);
  EXPECT_EQ(facts->minHeight, 500);
}

TEST_F(DesktopHostTest, HeaderBarOnlyUnderGnomeShell) {
  struct Case {
    std::optional<std::string> windowManager;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"GNOME Shell", "titlebar header [Quorvel] close=1"},
      {"Xfwm4", "titlebar plain [Quorvel]"},
      {"GNOME Shell ", "titlebar plain [Quorvel]"},
      {std::nullopt, "titlebar plain [Quorvel]"},
  };
  // The name has to match as a whole: with a trailing space it already gets the plain title bar,
  // as does a missing name.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windowManager.value_or("no window manager"));
    // Declared outside the condition so that the published name lives until the end of the round,
    // past the host's whole run.
    std::optional<FakeWindowManagerName> published;
    if (c.windowManager) published.emplace(display_, *c.windowManager);
    HostRun& run = launch({});
    ASSERT_TRUE(waitForLine(run, "entered"));
    EXPECT_THAT(lines(run), Contains(c.expected));
    unsigned long window = waitForWindow(run, true);
    ASSERT_NE(window, 0u);
    if (c.expected.find("plain") != std::string::npos) {
      EXPECT_EQ(readWindow(display_, window)->title, "Quorvel");
    }
    finish(run);
  }
}

TEST_F(DesktopHostTest, WindowIsMappedOnlyAfterTheApplicationsFirstFrame) {
  HostRun& run = launch({}, /*hold=*/true);
  ASSERT_TRUE(waitForLine(run, "entered"));
  EXPECT_THAT(lines(run), Contains("entered mapped=0"));
  // The application is running but has not drawn: the window exists and stays unmapped.
  unsigned long window = waitForWindow(run, false);
  ASSERT_NE(window, 0u);
  // The condition is never true, so this is a plain pause. It gives a window that is mapped too
  // early the time to show up.
  waitUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(readWindow(display_, window)->mapped);
  EXPECT_FALSE(hasLineStarting(run, "first-frame"));

  // Creating the file releases the probe, which may then draw.
  writeFile(holdFile(), "");
  ASSERT_TRUE(waitForLine(run, "first-frame"));
  EXPECT_THAT(lines(run), Contains("first-frame mapped=1"));
  // The same id shows that the waiting window was mapped and not replaced by a new one.
  EXPECT_EQ(waitForWindow(run, true), window);
}

TEST_F(DesktopHostTest, ASecondLaunchOnTheSameDataRaisesTheRunningWindowAndEnds) {
  // The first window is hidden so that raising it can be observed as a change from unmapped to
  // mapped.
  HostRun& first = launch({"first"}, false, QUORVEL_PROBE_APP, {{"QUORVEL_PROBE_HIDE", "1"}});
  ASSERT_TRUE(waitForLine(first, "hidden"));
  const unsigned long window = waitForWindow(first, false);
  ASSERT_NE(window, 0u);

  HostRun& second = launch({"second"});
  ASSERT_TRUE(waitForExit(second));
  EXPECT_EQ(second.exitStatus, 0);
  EXPECT_TRUE(windowsOfProcess(display_, second.pid).empty());
  // Only the second launch can have caused this, since the first window was seen unmapped before
  // it.
  EXPECT_EQ(waitForWindow(first, true), window);

  // Addresses on a later command line reach the running application's handlers, once.
  HostRun& third = launch({"quorvel://widget/capture", "not-an-address"});
  ASSERT_TRUE(waitForExit(third));
  EXPECT_EQ(third.exitStatus, 0);
  ASSERT_TRUE(waitForLine(first, "open ["));
  const auto got = lines(first);
  EXPECT_EQ(std::count(got.begin(), got.end(), "open [quorvel://widget/capture]"), 1);
  // Counting all open lines as well shows that "not-an-address" was not handed over.
  EXPECT_EQ(std::count_if(got.begin(), got.end(),
                          [](const std::string& l) { return l.rfind("open [", 0) == 0; }),
            1);
  EXPECT_THAT(got, Not(Contains("arg [second]")));
}

TEST_F(DesktopHostTest, TheApplicationsOwnLinksOnTheCommandLineReachItOnce) {
  // Only one of the four qualifies. The scheme is compared without regard to case but as a whole,
  // so "Quorvel" matches and "quorvel-x" does not, and the link arrives in its original spelling.
  HostRun& first = launch({"https://example.com/", "Quorvel://widget/capture", "/tmp/file",
                           "quorvel-x://widget/today"});
  ASSERT_TRUE(waitForLine(first, "link ["));
  ASSERT_NE(waitForWindow(first, true), 0u);
  auto links = [&] {
    std::vector<std::string> got;
    for (const auto& line : lines(first)) {
      if (line.rfind("link [", 0) == 0) got.push_back(line);
    }
    return got;
  };
  EXPECT_THAT(links(), ElementsAre("link [Quorvel://widget/capture]"));
  // The arguments themselves stay as they were given.
  EXPECT_THAT(lines(first), Contains("arg [https://example.com/]"));

  // A later launch hands over only its links of the same scheme, and ends.
  HostRun& second = launch({"https://example.com/", "quorvel://WIDGET/today"});
  ASSERT_TRUE(waitForExit(second));
  EXPECT_EQ(second.exitStatus, 0);
  // The second launch may end before the first has written its line, so the line is waited for.
  EXPECT_TRUE(waitUntil([&] { return links().size() == 2; }));
  EXPECT_THAT(links(),
              ElementsAre("link [Quorvel://widget/capture]", "link [quorvel://WIDGET/today]"));
}

TEST_F(DesktopHostTest, LaunchesOnOtherDataFoldersRunSideBySide) {
  HostRun& first = launch({"first"});
  // The launch takes raw pointers for its values, so the string needs a variable that outlives the
  // call.
  const std::string otherData = (tempPath() / "other-data").string();
  HostRun& second = launch({"second"}, false, QUORVEL_PROBE_APP,
                           {{"XDG_DATA_HOME", otherData.c_str()}});
  ASSERT_NE(first.pid, second.pid);
  unsigned long firstWindow = waitForWindow(first, true);
  unsigned long secondWindow = waitForWindow(second, true);
  EXPECT_NE(firstWindow, 0u);
  EXPECT_NE(secondWindow, 0u);
  EXPECT_NE(firstWindow, secondWindow);
  EXPECT_THAT(lines(first), Contains("arg [first]"));
  EXPECT_THAT(lines(second), Contains("arg [second]"));
}

// The id names the data folder: the default folder keeps the plain id, others add a digest of
// their path, so parallel tests and second profiles never meet on the bus.
TEST_F(DesktopHostTest, UniqueApplicationPerDataFolderWithTheViewFocusedAndFacadesRegistered) {
  const std::string home = (tempPath() / "home").string();
  const std::string homeData = home + "/.local/share";
  const std::string folder = (dataHome() / "app.quorvel.linux").string();
  char* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, folder.c_str(), -1);
  // The id ends in ".d" and the first 16 hex digits of the folder path's SHA-256.
  const std::string hashed = "app.quorvel.linux.d" + std::string(digest, 16);
  g_free(digest);
  struct Case {
    std::vector<std::pair<std::string, const char*>> environment;
    std::string id;
  };
  // The first case uses the fixture's own data folder. The other three all mean the default folder
  // under HOME: the variable is unset, holds a relative path, which does not count, or names that
  // folder outright.
  const std::vector<Case> cases = {
      {{}, hashed},
      {{{"HOME", home.c_str()}, {"XDG_DATA_HOME", nullptr}}, "app.quorvel.linux"},
      {{{"HOME", home.c_str()}, {"XDG_DATA_HOME", "relative/data"}}, "app.quorvel.linux"},
      {{{"HOME", home.c_str()}, {"XDG_DATA_HOME", homeData.c_str()}}, "app.quorvel.linux"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    HostRun& run = launch({}, false, QUORVEL_PROBE_APP, c.environment);
    ASSERT_TRUE(waitForLine(run, "entered"));
    EXPECT_THAT(lines(run), Contains("application " + c.id +
                                     " flags=4 prgname=app.quorvel.linux type=MyApplication"));
    EXPECT_THAT(lines(run), Contains("focus view=1"));
    // Every plugin but the launch integration opens on the first lookup of its facade.
    EXPECT_THAT(lines(run), Contains("audio plugin before its lookup=0"));
    EXPECT_THAT(lines(run), Contains("facades window_manager display url_opener file_dialog "
                                     "window_effects launch tray audio_player"));
    EXPECT_THAT(lines(run), Contains("audio plugin after its lookup=1"));
    finish(run);
  }
}

TEST_F(DesktopHostTest, EndSignalsCloseTheApplicationInOrderWithStatusZero) {
  // Each signal needs a run of its own, since the host ends on it.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    HostRun& run = launch({});
    ASSERT_NE(waitForWindow(run, true), 0u);
    ASSERT_EQ(kill(run.pid, signal), 0);
    // The status is read here and not through finish(), which would send a SIGTERM of its own and
    // store 0 regardless.
    ASSERT_TRUE(waitForExit(run));
    EXPECT_EQ(run.exitStatus, 0);
    // The application's shutdown work ran once, after its content had left the view.
    const auto got = lines(run);
    EXPECT_EQ(std::count(got.begin(), got.end(), "shutdown content=0"), 1);
  }
}

TEST_F(DesktopHostTest, MissingApplicationLibraryEndsTheProcessWithoutAWindow) {
  // Nothing creates this path, so loading the library has to fail.
  HostRun& run = launch({}, false, (tempPath() / "missing.so").string());
  ASSERT_TRUE(waitForExit(run));
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(windowsOfProcess(display_, run.pid).empty());
}

TEST_F(DesktopHostTest, WithoutADisplayEndsWithStatusOneWhileTheApplicationLibraryLoads) {
  // The real library, still loading when the toolkit finds no display; the race this ended was
  // lost in about one start of three.
  for (int attempt = 0; attempt < 8; ++attempt) {
    // With about one start in three failing, a single attempt would often pass by luck; eight in a
    // row would do so in roughly 4 of 100 runs, since (2/3)^8 is about 0.04.
    SCOPED_TRACE(attempt);
    // The null for QUORVEL_APP_LIBRARY undoes what launch() sets for the probe, so the host falls
    // back to its own choice of library.
    HostRun& run = launch({}, false, QUORVEL_PROBE_APP,
                          {{"DISPLAY", nullptr},
                           {"WAYLAND_DISPLAY", nullptr},
                           {"QUORVEL_APP_LIBRARY", nullptr}});
    ASSERT_TRUE(waitForExit(run));
    EXPECT_EQ(run.exitStatus, 1) << "-1: ended by a signal";
  }
}

}  // namespace
}  // namespace quorvel::testing
