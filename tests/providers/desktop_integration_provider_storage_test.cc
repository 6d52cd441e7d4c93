/*
 * Runs the desktop provider and its service against a fake window and tray, while the autostart
 * entry is a real file on disk. Each test seeds the preference store through make(), awaits
 * init(), and then checks that provider, settings, window, tray and file agree. What is expected
 * from init() depends on what was arranged before it, such as an existing autostart file or a
 * missing tray host. One counter collects the provider's notifications, and tests zero it just
 * before the step they measure.
 */
#include "app/providers/desktop_integration_provider.h"

#include <gmock/gmock.h>

#include <map>

#include "app/common/debug_log.h"
#include "app/providers/app_settings_provider.h"
#include "app/services/desktop/desktop_integration_service.h"
#include "app/services/preferences/preference_store.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_desktop_facades.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;

class DesktopIntegrationProviderTest : public TempDirTest {
 protected:
  // The provider holds a reference to the settings, so it goes first. The loop is then drained so
  // that work already queued runs before the base class tears down.
  void TearDown() override {
    provider_.reset();
    drainMainLoop();
    TempDirTest::TearDown();
  }

  // loadSettings() runs before the provider is built, so the provider starts from the stored
  // values. The notification counter is left as it is.
  DesktopIntegrationProvider& make(std::map<std::string, PreferenceValue, std::less<>> stored) {
    settings_ = std::make_unique<AppSettingsProvider>(
        std::make_shared<MemoryPreferenceStore>(std::move(stored)));
    settings_->loadSettings();
    provider_ = std::make_unique<DesktopIntegrationProvider>(
        *settings_, std::make_unique<DesktopIntegrationService>(window_, tray_, "/icon.png",
                                                                "/opt/quorvel/desktop_host"));
    provider_->addListener([this] { ++notifications_; });
    return *provider_;
  }

  static fs::path entry() { return AutostartEntry::path(); }

  std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
  std::shared_ptr<FakeTray> tray_ = std::make_shared<FakeTray>();
  std::unique_ptr<AppSettingsProvider> settings_;
  std::unique_ptr<DesktopIntegrationProvider> provider_;
  int notifications_ = 0;
};

TEST_F(DesktopIntegrationProviderTest, AtInitTheAutostartFileWinsOverTheStoredChoice) {
  struct Case {
    const char* name;
    bool stored;
    bool file;
  };
  const Case cases[] = {
      {"file without the choice", false, true},
      {"choice without the file", true, false},
      {"both", true, true},
      {"neither", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one directory, so the entry left by a case such as "file without the choice"
    // has to go before "choice without the file" runs.
    fs::remove(entry());
    if (c.file) writeFile(entry(), "[Desktop Entry]\n");
    DesktopIntegrationProvider& provider = make({{"desktop_launch_at_startup", c.stored}});
    notifications_ = 0;
    awaitTask(provider.init("Open Quorvel", "Quit"));
    EXPECT_TRUE(provider.isInitialized());
    // With true stored and no file, both the provider and the settings end up false: the file
    // decides, and the stored choice is brought in line with it.
    EXPECT_EQ(provider.launchAtStartup(), c.file);
    EXPECT_EQ(settings_->launchAtStartup(), c.file);
    EXPECT_EQ(fs::exists(entry()), c.file);  // read, never written
    EXPECT_EQ(notifications_, 1);
  }
}

TEST_F(DesktopIntegrationProviderTest, InitRunsOnceWithTheStoredCloseChoice) {
  DesktopIntegrationProvider& provider = make({{"desktop_minimize_to_tray", false}});
  awaitTask(provider.init("Open Quorvel", "Quit"));
  awaitTask(provider.init("Other", "Labels"));
  // The second init() returns without touching the tray, so the icon count stays at 1 and the
  // first labels remain.
  EXPECT_EQ(tray_->iconsSet, 1);
  EXPECT_EQ(provider.openLabel(), "Open Quorvel");
  EXPECT_TRUE(provider.trayAvailable());
  EXPECT_FALSE(provider.minimizeToTray());
  EXPECT_FALSE(window_->preventClose);
}

TEST_F(DesktopIntegrationProviderTest, ARefusedAutostartChangeIsToldAndALaterSuccessClearsIt) {
  std::vector<std::string> log;
  auto previous = setDebugLogSink([&](std::string_view line) { log.emplace_back(line); });
  DesktopIntegrationProvider& provider = make({});
  awaitTask(provider.init("Open Quorvel", "Quit"));
  // A plain file under this name keeps the directory from being created, so writing the entry
  // beneath it fails. The awaited call doesn't throw; the failure shows in autostartFailed() and
  // in one log line.
  fs::create_directories(configHome());
  writeFile(configHome() / "autostart", "a file where the folder belongs");

  notifications_ = 0;
  awaitTask(provider.setLaunchAtStartup(true));
  EXPECT_TRUE(provider.autostartFailed());
  EXPECT_FALSE(provider.launchAtStartup());
  EXPECT_EQ(notifications_, 1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_THAT(log[0], ::testing::StartsWith("Quorvel: could not change the autostart state: "));

  fs::remove(configHome() / "autostart");
  awaitTask(provider.setLaunchAtStartup(true));
  EXPECT_FALSE(provider.autostartFailed());
  EXPECT_TRUE(provider.launchAtStartup());
  // The command is the host path that make() gave the service, written between quotes.
  EXPECT_THAT(readFile(entry()), ::testing::HasSubstr("Exec=\"/opt/quorvel/desktop_host\"\n"));

  awaitTask(provider.setLaunchAtStartup(false));
  EXPECT_FALSE(provider.autostartFailed());
  EXPECT_FALSE(provider.launchAtStartup());
  EXPECT_FALSE(fs::exists(entry()));
  setDebugLogSink(previous);
}

TEST_F(DesktopIntegrationProviderTest, TheCloseChoiceIsStoredAndReachesTheWindow) {
  // The host is taken away before init(), so the provider starts with no tray to close into.
  tray_->host = false;
  DesktopIntegrationProvider& provider = make({});
  awaitTask(provider.init("Open Quorvel", "Quit"));
  EXPECT_FALSE(provider.trayAvailable());

  // Without a tray the choice is kept for later but closing still quits.
  awaitTask(provider.setMinimizeToTray(false));
  // Passing through false first makes this true a real change, whatever the value was at the
  // start.
  awaitTask(provider.setMinimizeToTray(true));
  EXPECT_TRUE(settings_->minimizeToTray());
  EXPECT_FALSE(window_->preventClose);

  notifications_ = 0;
  // The fake announces the host, and the provider applies the kept choice by itself: no setter is
  // called between here and the window check.
  tray_->setHost(true);
  EXPECT_TRUE(provider.trayAvailable());
  EXPECT_TRUE(window_->preventClose);
  EXPECT_EQ(notifications_, 1);

  awaitTask(provider.setMinimizeToTray(false));
  EXPECT_FALSE(settings_->minimizeToTray());
  EXPECT_FALSE(window_->preventClose);
}

TEST_F(DesktopIntegrationProviderTest, ALanguageChangeRelabelsTheTrayAndShowWindowPresents) {
  DesktopIntegrationProvider& provider = make({});
  awaitTask(provider.init("Open Quorvel", "Quit"));
  provider.refreshTrayLabels("Ouvrir Quorvel", "Quitter");
  // The open label sits first in the menu and the quit label third.
  EXPECT_EQ(tray_->menu[0].label, "Ouvrir Quorvel");
  EXPECT_EQ(tray_->menu[2].label, "Quitter");

  window_->visible = false;
  awaitTask(provider.showWindow("token-1"));
  EXPECT_TRUE(window_->visible);
  EXPECT_EQ(window_->lastToken, "token-1");
}

}  // namespace
}  // namespace quorvel::testing
