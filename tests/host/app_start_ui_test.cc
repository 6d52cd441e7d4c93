#include <gmock/gmock.h>
#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/x11_probe.h"
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing {
namespace {

// The real desktop_host with the real application library, on an X server of its own, with empty
// data directories.
class AppStartTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_FALSE(xserver_.display().empty()) << "Xvfb did not start";
    display_ = xserver_.display();
  }

  void TearDown() override {
    if (pid_) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      g_spawn_close_pid(pid_);
    }
    UiTest::TearDown();
  }

  void launch() {
    std::vector<std::string> argv{std::string(QUORVEL_BIN_DIR) + "/desktop_host"};
    std::vector<char*> pointers;
    for (auto& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    char** env = g_get_environ();
    env = g_environ_setenv(env, "DISPLAY", display_.c_str(), TRUE);
    env = g_environ_unsetenv(env, "QUORVEL_APP_LIBRARY");
    // Nothing leaves the machine: the backend is a closed local port.
    env = g_environ_setenv(env, "QUORVEL_API_BASE_URL", "http://127.0.0.1:1/", TRUE);
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_async(nullptr, pointers.data(), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                              nullptr, &pid_, &error))
        << (error ? error->message : "");
    g_strfreev(env);
  }

  bool running() const { return waitpid(pid_, nullptr, WNOHANG) == 0; }

  unsigned long mappedWindow() const {
    for (unsigned long window : windowsOfProcess(display_, pid_)) {
      auto facts = readWindow(display_, window);
      if (facts && facts->mapped) return window;
    }
    return 0;
  }

  size_t boxFiles() const {
    const auto folder = dataHome() / "app.quorvel.linux" / "vurn";
    size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (entry.path().extension() == ".vurn") ++count;
    }
    return count;
  }

  PrivateXServer xserver_;
  std::string display_;
  GPid pid_ = 0;
};

TEST_F(AppStartTest, TheWindowShowsAndTheBoxStoreIsCreated) {
  const auto started = std::chrono::steady_clock::now();
  launch();
  // Generous: a sanitized start on a loaded machine; the time itself is recorded below.
  ASSERT_TRUE(waitUntil([&] { return mappedWindow() != 0; }, std::chrono::seconds(20)));
  const auto shown = std::chrono::steady_clock::now() - started;
  RecordProperty(
      "window_ms",
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(shown).count()));
  ASSERT_TRUE(waitUntil([&] { return boxFiles() == 19; }, std::chrono::seconds(5)));
  // The sign-in view follows phase 1 on the next frames.
  waitUntil([] { return false; }, std::chrono::milliseconds(500));
  ASSERT_TRUE(running());
  auto facts = readWindow(display_, mappedWindow());
  ASSERT_TRUE(facts);
  EXPECT_EQ(facts->title, "Quorvel");

  // Without a window manager the window sits at the origin.
  const auto artifacts = std::filesystem::path(QUORVEL_BINARY_DIR) / "test-artifacts";
  std::filesystem::create_directories(artifacts);
  EXPECT_TRUE(saveScreenshot(display_, facts->width, facts->height, artifacts / "app_start.png"));
}

// The host runs the library's preparing function on the thread that loaded it while the main
// thread starts the toolkit; a toolkit type registered there deadlocked about one start in a
// hundred (a class initialiser waiting for the type, its registration waiting for the class lock).
TEST(AppPrepareTest, RegistersNoToolkitType) {
  std::vector<std::string> argv{QUORVEL_PREPARE_PROBE, QUORVEL_APP_LIBRARY_FILE};
  std::vector<char*> pointers;
  for (auto& arg : argv) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  g_autofree char* errors = nullptr;
  gint status = 0;
  GError* error = nullptr;
  ASSERT_TRUE(g_spawn_sync(nullptr, pointers.data(), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                           nullptr, nullptr, &errors, &status, &error))
      << (error ? error->message : "");
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << errors;
}

}  // namespace
}  // namespace quorvel::testing
