/*
 * Pins when closing the window hides it and when it ends the application, using a fake window and
 * a fake tray. The service keeps preventClose on only while a tray host shows the icon and the
 * user's choice is on, and it updates the flag whenever either changes. A test normally calls
 * start(), which builds the service and waits for init, then acts on the fakes and reads the
 * outcome from them. The fixture also collects log lines and counts tray changes.
 */
#include "app/services/desktop/desktop_integration_service.h"

#include <gmock/gmock.h>

#include <optional>

#include "app/common/async/fake_timer_service.h"
#include "app/common/debug_log.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_desktop_facades.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class DesktopIntegrationServiceTest : public MainLoopTest {
 protected:
  void SetUp() override {
    // The sink writes into this fixture, so the previous one is kept and put back before the
    // fixture goes away.
    previousSink_ = setDebugLogSink([this](std::string_view line) { log_.emplace_back(line); });
  }
  void TearDown() override {
    // The service goes first, while the sink and the members its listener uses still exist.
    service_.reset();
    setDebugLogSink(previousSink_);
    MainLoopTest::TearDown();
  }

  DesktopIntegrationService& start(bool minimizeToTray, bool withTray = true) {
    // A test that wants new fakes must assign window_ and tray_ before calling start(), as the
    // service takes its pointers here. With withTray false it gets a null tray, as on a system
    // without the plugin.
    service_ = std::make_unique<DesktopIntegrationService>(window_, withTray ? tray_ : nullptr,
                                                           "/assets/images/tray_icon.png");
    // Set before init, so a report made during init would be counted as well.
    service_->setTrayChangedListener([this] { ++trayChanges_; });
    awaitTask(service_->init(minimizeToTray, "Open Quorvel", "Quit"));
    return *service_;
  }

  std::shared_ptr<FakeWindow> window_ = std::make_shared<FakeWindow>();
  std::shared_ptr<FakeTray> tray_ = std::make_shared<FakeTray>();
  std::unique_ptr<DesktopIntegrationService> service_;
  std::vector<std::string> log_;
  int trayChanges_ = 0;
  DebugLogSink previousSink_;
};

TEST_F(DesktopIntegrationServiceTest, CloseHidesOnlyWhileATrayHostShowsTheIconAndTheChoiceIsOn) {
  enum class After { hidden, closed };
  struct Case {
    const char* name;
    bool host;
    bool choice;
    // An empty optional leaves the step out, which differs from switching to false.
    std::optional<bool> switchedTo;
    std::optional<bool> hostLater;
    After after;
  };
  const Case cases[] = {
      {"host and choice", true, true, {}, {}, After::hidden},
      {"choice off", true, false, {}, {}, After::closed},
      {"no host", false, true, {}, {}, After::closed},
      {"switched off at run time", true, true, false, {}, After::closed},
      {"switched on at run time", true, false, true, {}, After::hidden},
      {"switched on without a host", false, false, true, {}, After::closed},
      {"host appears later", false, true, {}, true, After::hidden},
      {"host goes", true, true, {}, false, After::closed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs new fakes, because the previous one may have left its window destroyed and
    // its tray host changed.
    window_ = std::make_shared<FakeWindow>();
    tray_ = std::make_shared<FakeTray>();
    tray_->host = c.host;
    DesktopIntegrationService& service = start(c.choice);
    if (c.switchedTo) service.setMinimizeToTray(*c.switchedTo);
    if (c.hostLater) tray_->setHost(*c.hostLater);

    const bool hides = c.after == After::hidden;
    // Availability follows the host alone, not the choice: with "choice off" it is true although
    // closing ends the application.
    EXPECT_EQ(service.trayAvailable(), c.hostLater.value_or(c.host));
    // The flag has to be right before the close request arrives. Afterwards the window is out of
    // sight in both outcomes, so destroyed is what tells hiding from closing.
    EXPECT_EQ(window_->preventClose, hides);
    window_->requestClose();
    EXPECT_EQ(window_->destroyed, !hides);
    EXPECT_FALSE(window_->visible);
  }
}

TEST_F(DesktopIntegrationServiceTest, AHostLostWhileTheWindowIsHiddenBringsTheWindowBack) {
  DesktopIntegrationService& service = start(true);
  window_->requestClose();
  ASSERT_FALSE(window_->visible);
  ASSERT_FALSE(window_->destroyed);

  // With the icon gone, the user would have no way back to a hidden window, so the service
  // presents it itself.
  tray_->setHost(false);
  EXPECT_TRUE(window_->visible);
  EXPECT_EQ(window_->presents, 1);
  EXPECT_FALSE(service.trayAvailable());
  EXPECT_FALSE(window_->preventClose);
  // One change in total: the listener was already in place during init, so this also shows that
  // init reported nothing.
  EXPECT_EQ(trayChanges_, 1);

  // Back again, the window stays where it is and closing hides it once more.
  tray_->setHost(true);
  EXPECT_EQ(window_->presents, 1);
  window_->requestClose();
  EXPECT_FALSE(window_->visible);
  EXPECT_FALSE(window_->destroyed);
}

TEST_F(DesktopIntegrationServiceTest, TheMenuShowsTheWindowAndQuitsAfterHiding) {
  // Created before the service so that the delay after choosing quit runs on the fake clock.
  ScopedFakeTime time;
  start(true);
  EXPECT_EQ(tray_->iconPath, "/assets/images/tray_icon.png");
  EXPECT_EQ(tray_->toolTip, "Quorvel");
  EXPECT_THAT(tray_->labels(), ElementsAre("show:Open Quorvel", "-", "quit:Quit"));
  // The separator sits between the two items and cannot be chosen.
  EXPECT_FALSE(tray_->menu[1].enabled);

  window_->requestClose();
  tray_->choose("show");
  EXPECT_TRUE(window_->visible);
  // An unknown key is ignored; it neither hides the window nor quits.
  tray_->choose("no-such-item");
  EXPECT_TRUE(window_->visible);
  EXPECT_FALSE(window_->destroyed);

  // Quitting releases the tray and hides the window at once, but destroys the window only after
  // 120 ms: at 119 ms it still exists, and one more millisecond ends it. Clearing preventClose
  // first keeps the later close from being turned into another hide.
  tray_->choose("quit");
  EXPECT_FALSE(window_->preventClose);
  EXPECT_TRUE(tray_->destroyed);
  EXPECT_FALSE(tray_->listening());
  EXPECT_FALSE(service_->trayAvailable());
  EXPECT_FALSE(window_->visible);
  EXPECT_FALSE(window_->destroyed);
  time.advance(std::chrono::milliseconds(119));
  EXPECT_FALSE(window_->destroyed);
  time.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(window_->destroyed);
}

TEST_F(DesktopIntegrationServiceTest, NewLabelsRebuildTheMenuWithTheSameKeys) {
  start(true);
  // Only the labels change. Choices are matched by the keys "show" and "quit", so a translated
  // menu keeps working.
  service_->updateTrayLabels("Quorvel öffnen", "Beenden");
  EXPECT_THAT(tray_->labels(), ElementsAre("show:Quorvel öffnen", "-", "quit:Beenden"));
  window_->requestClose();
  tray_->choose("show");
  EXPECT_TRUE(window_->visible);
}

TEST_F(DesktopIntegrationServiceTest, WithoutATrayTheApplicationRunsAndClosingQuits) {
  struct Case {
    const char* name;
    bool plugin;
    bool failIcon;
    const char* logged;
  };
  // Two ways to end up without a tray: no facade at all, or one that refuses the icon. In both,
  // init still completes and logs exactly one line with the cause.
  const Case cases[] = {
      {"no tray plugin", false, false,
       "Quorvel: system tray unavailable, running without it: no tray plugin"},
      {"icon refused", true, true,
       "Quorvel: system tray unavailable, running without it: no watcher"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    window_ = std::make_shared<FakeWindow>();
    tray_ = std::make_shared<FakeTray>();
    tray_->failIcon = c.failIcon;
    DesktopIntegrationService& service = start(true, c.plugin);
    EXPECT_FALSE(service.trayAvailable());
    EXPECT_THAT(log_, ElementsAre(c.logged));
    // Turning the choice on again has no effect without a tray; otherwise closing would hide the
    // window with no icon to bring it back.
    service.setMinimizeToTray(true);
    EXPECT_FALSE(window_->preventClose);
    // The menu is not there to relabel, and a host that turns up later does not count.
    service.updateTrayLabels("a", "b");
    EXPECT_TRUE(tray_->menu.empty());
    window_->requestClose();
    EXPECT_TRUE(window_->destroyed);
  }
}

TEST_F(DesktopIntegrationServiceTest, AMissingTooltipLeavesTheTrayWorking) {
  // Unlike a refused icon, a refused tooltip is only logged, and the tray stays in use.
  tray_->failToolTip = true;
  DesktopIntegrationService& service = start(true);
  EXPECT_TRUE(service.trayAvailable());
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_THAT(log_[0], HasSubstr("Quorvel: tray tooltip unsupported on this platform: no titles"));
}

TEST_F(DesktopIntegrationServiceTest, InitRunsOnceAndDisposeLetsGo) {
  DesktopIntegrationService& service = start(true);
  // The second call is ignored as a whole: the icon is not set again, and neither the choice false
  // nor the labels "x" and "y" are taken over.
  awaitTask(service.init(false, "x", "y"));
  EXPECT_EQ(tray_->iconsSet, 1);
  EXPECT_TRUE(window_->preventClose);
  EXPECT_THAT(tray_->labels(), ElementsAre("show:Open Quorvel", "-", "quit:Quit"));

  // The fakes outlive the service, so a listener left on either would call into an object that no
  // longer exists.
  service.dispose();
  EXPECT_TRUE(tray_->destroyed);
  EXPECT_FALSE(tray_->listening());
  EXPECT_FALSE(window_->hasListener());
}

// Made with the holders before the first page, the service looks the plugins up only when it
// first needs them: at init, or a window shown before it.
TEST_F(DesktopIntegrationServiceTest, FacadesGivenByALookupAreLookedUpWhenFirstNeeded) {
  for (bool showFirst : {false, true}) {
    SCOPED_TRACE(showFirst ? "shown before init" : "init first");
    window_ = std::make_shared<FakeWindow>();
    tray_ = std::make_shared<FakeTray>();
    int lookups = 0;
    // The lookup captures by reference and so returns the fakes of the current pass. Constructing
    // the service must not call it, hence the count of zero right after.
    service_ = std::make_unique<DesktopIntegrationService>(
        [&] {
          ++lookups;
          return std::pair<std::shared_ptr<WindowManagerFacade>, std::shared_ptr<TrayFacade>>(
              window_, tray_);
        },
        "/assets/images/tray_icon.png");
    EXPECT_EQ(lookups, 0);
    if (showFirst) {
      service_->showWindow();
      EXPECT_EQ(window_->presents, 1);
    }
    awaitTask(service_->init(true, "Open Quorvel", "Quit"));
    // One lookup in both passes: when showWindow has already fetched the facades, init uses the
    // same ones.
    EXPECT_EQ(lookups, 1);
    EXPECT_TRUE(service_->trayAvailable());
    EXPECT_EQ(tray_->iconPath, "/assets/images/tray_icon.png");
    EXPECT_TRUE(window_->preventClose);
    // The stored lookup refers to the local counter, so the service is dropped before the counter
    // goes out of scope.
    service_.reset();
  }
}

}  // namespace
}  // namespace quorvel::testing
