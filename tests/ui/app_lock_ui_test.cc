#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/common/idle_holds.h"
#include "app/common/security/pin_hash.h"
#include "app/providers/app_lock_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/ui/components/app_lock/app_lock_gate.h"
#include "app/ui/components/app_lock/app_lock_screen.h"
#include "app/ui/components/app_lock/pin_pad.h"
#include "app/ui/components/common/accessibility.h"
#include "tests/services/secure_store/fake_secure_storage.h"
#include "tests/support/await_task.h"
#include "tests/support/ui/overlay_window.h"
#include "toolkit/plugin_registry.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using ui::AppLockGate;
using ui::AppLockScreen;
using ui::PinPad;

constexpr const char* kPin = "246810";

// The window's overlay (a page with a button and a text field) inside the gate, over a lock whose
// PIN was stored with few rounds, so that checks are quick.
class AppLockGateTest : public OverlayWindowTest {
 protected:
  void SetUp() override {
    OverlayWindowTest::SetUp();
    previousPreferences_ = setPreferenceStore(preferences);
    registry.add<SecureStorageFacade>(service);
    const std::string salt = PinHash::newSalt();
    service->values = {{"app_lock_pin_salt", salt},
                       {"app_lock_pin_hash", PinHash::deriveSync(kPin, salt, 1000)},
                       {"app_lock_pin_iterations", "1000"}};
    preferences->setBool("app_lock_enabled", true);
    store = std::make_unique<PlatformSecureStore>(&registry, false);
    AppLockProvider::Options options;
    options.secureStore = store.get();
    options.idleHolds = &holds;
    options.lifecycle = &lifecycle;
    options.pendingUploads = [this] { return pendingUploads; };
    lock = std::make_unique<AppLockProvider>(std::move(options));

    page_.pack_start(field, false, false);
    field.show();
    window_.remove();
    ui::AppLockExits exits;
    exits.signOut = [this]() -> Task<void> {
      exitSteps.push_back("sign out");
      co_return;
    };
    exits.showSignIn = [this] { exitSteps.push_back("sign-in view"); };
    exits.clearLocalData = [this]() -> Task<void> {
      exitSteps.push_back("wipe");
      co_await lock->reset();
    };
    gate = std::make_unique<AppLockGate>(overlay_, *lock, catalog, std::move(exits));
    window_.add(*gate);
    gate->show();
    focusWindow();
    field.grab_focus();
    pumpEvents();
  }
  void TearDown() override {
    if (gate) window_.remove();
    gate.reset();
    lock.reset();
    pumpEvents();
    setPreferenceStore(previousPreferences_);
    OverlayWindowTest::TearDown();
  }

  // Loads the lock; a lock screen is laid out before the test goes on.
  void load() {
    awaitTask(lock->load());
    pumpEvents();
    if (!gate->lockScreen()) return;
    ASSERT_TRUE(waitUntil([this] { return screen().pad().key('1').get_allocated_width() > 1; }));
  }
  AppLockScreen& screen() {
    EXPECT_NE(gate->lockScreen(), nullptr);
    return *gate->lockScreen();
  }
  void type(const std::string& digits) {
    for (char digit : digits) pressKey(GDK_KEY_0 + (digit - '0'));
  }
  // Types a PIN and waits for its check to end.
  void enter(const std::string& pin) {
    type(pin);
    ASSERT_TRUE(waitUntil([this] { return !gate->lockScreen() || !screen().busy(); }));
    pumpEvents();
  }
  // Clicks the shown button of that name once it is laid out.
  void clickNamed(const std::string& name) {
    Gtk::Button* button = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      button = findButtonNamed(screen(), name);
      return button && button->get_mapped() && button->get_allocated_width() > 1;
    })) << name;
    click(*button);
    pumpEvents();
  }
  std::string dotsName() { return ui::accessibleName(screen().pad().dots()); }

  ScopedFakeTime time;
  std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<FakeSecureStorage> service = std::make_shared<FakeSecureStorage>();
  PluginRegistry registry;
  IdleHolds holds;
  AppLifecycle lifecycle;
  CatalogHolder catalog{"en"};
  int pendingUploads = 0;
  std::unique_ptr<PlatformSecureStore> store;
  std::unique_ptr<AppLockProvider> lock;
  std::unique_ptr<AppLockGate> gate;
  Gtk::Entry field;
  std::vector<std::string> exitSteps;

 private:
  std::shared_ptr<PreferenceStore> previousPreferences_;
};

TEST_F(AppLockGateTest, LockedContentIsOutOfReachAndTheRightPinGivesItBack) {
  ASSERT_TRUE(field.has_focus());
  load();
  ASSERT_NE(gate->lockScreen(), nullptr);
  // Nothing of the content can be seen, reached or focused.
  EXPECT_FALSE(overlay_.get_mapped());
  EXPECT_FALSE(overlay_.is_sensitive());
  EXPECT_FALSE(pageButton_.get_mapped());
  EXPECT_TRUE(screen().pad().dots().has_focus());

  // Typed digits fill the pad; its dots read the count.
  EXPECT_EQ(dotsName(), "0 / 6");
  type("246");
  EXPECT_EQ(dotsName(), "3 / 6");
  pressKey(GDK_KEY_BackSpace);
  EXPECT_EQ(dotsName(), "2 / 6");
  pressKey(GDK_KEY_BackSpace);
  pressKey(GDK_KEY_BackSpace);
  pressKey(GDK_KEY_BackSpace);  // on an empty pad: nothing
  EXPECT_EQ(dotsName(), "0 / 6");
  EXPECT_TRUE(field.get_text().empty());

  enter("111111");
  ASSERT_NE(gate->lockScreen(), nullptr);
  EXPECT_EQ(screen().message(), "Wrong PIN");
  EXPECT_EQ(dotsName(), "0 / 6");
  EXPECT_TRUE(screen().pad().enabled());

  enter(kPin);
  EXPECT_EQ(gate->lockScreen(), nullptr);
  EXPECT_TRUE(overlay_.get_mapped());
  EXPECT_TRUE(overlay_.is_sensitive());
  // The focus is back in the field that had it, and typing reaches it.
  ASSERT_TRUE(waitUntil([this] { return field.has_focus(); }));
  type("7");
  EXPECT_EQ(field.get_text(), "7");
}

TEST_F(AppLockGateTest, TabStaysOnTheLockScreenAndEveryControlIsNamed) {
  load();
  std::vector<Gtk::Widget*> stops = expectTabCyclesIn(screen());
  EXPECT_GE(stops.size(), 13u);  // the dots, ten digits, backspace, "Forgot PIN?"
  for (Gtk::Widget* stop : stops) {
    EXPECT_FALSE(ui::accessibleName(*stop).empty()) << G_OBJECT_TYPE_NAME(stop->gobj());
  }
  EXPECT_NE(findButtonNamed(screen(), "Delete"), nullptr);
  EXPECT_NE(findButtonNamed(screen(), "5"), nullptr);
  // The keys work with the pointer too.
  clickNamed("5");
  EXPECT_EQ(dotsName(), "1 / 6");
}

TEST_F(AppLockGateTest, AFifthWrongPinCountsDownAndGivesThePadBack) {
  load();
  for (int i = 0; i < 4; ++i) enter("000000");
  EXPECT_EQ(screen().message(), "Wrong PIN");
  enter("000000");
  EXPECT_FALSE(screen().pad().enabled());
  EXPECT_EQ(screen().message(), "Too many wrong PINs. Try again in 0:30.");
  // Digits on a disabled pad are swallowed.
  type("12");
  EXPECT_EQ(dotsName(), "0 / 6");
  time.advance(1s);
  EXPECT_EQ(screen().message(), "Too many wrong PINs. Try again in 0:29.");
  time.advance(29s);
  EXPECT_EQ(screen().message(), std::nullopt);
  EXPECT_TRUE(screen().pad().enabled());
  EXPECT_EQ(time.timers().pendingCount(), 0u);
}

TEST_F(AppLockGateTest, ALockOutStoredBeforeTheStartCountsDownAtOnce) {
  service->values["app_lock_failed_attempts"] = "7";
  service->values["app_lock_locked_out_until"] =
      std::to_string(time.clock().nowMicroseconds() / 1000 + 300'000);
  load();
  EXPECT_EQ(screen().message(), "Too many wrong PINs. Try again in 5:00.");
  EXPECT_FALSE(screen().pad().enabled());
}

TEST_F(AppLockGateTest, ForgotPinConfirmsThenSignsOutInOrder) {
  load();
  clickNamed("Forgot PIN?");
  EXPECT_TRUE(screen().confirmingSignOut());
  EXPECT_FALSE(screen().pad().get_mapped());
  ASSERT_TRUE(waitUntil([this] { return findButtonNamed(screen(), "Cancel")->has_focus(); }));
  expectTabCyclesIn(screen());
  clickNamed("Cancel");
  EXPECT_FALSE(screen().confirmingSignOut());
  EXPECT_TRUE(exitSteps.empty());

  clickNamed("Forgot PIN?");
  clickNamed("Sign out");
  ASSERT_TRUE(waitUntil([this] { return gate->lockScreen() == nullptr; }));
  EXPECT_EQ(exitSteps, (std::vector<std::string>{"sign out", "sign-in view", "wipe"}));
  EXPECT_FALSE(lock->isEnabled());
  EXPECT_TRUE(overlay_.get_mapped());
}

TEST_F(AppLockGateTest, TheSignOutWarnsOfChangesNotUploaded) {
  load();
  auto messageShown = [this] {
    clickNamed("Forgot PIN?");
    std::string text;
    std::function<void(Gtk::Widget&)> visit = [&](Gtk::Widget& widget) {
      if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_mapped() &&
                                                            label->get_text().size() > 60)
        text = label->get_text();
      if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (Gtk::Widget* child : container->get_children()) visit(*child);
    };
    visit(screen());
    clickNamed("Cancel");
    return text;
  };
  EXPECT_NE(messageShown().find("Everything synced to your account stays safe"),
            std::string::npos);
  pendingUploads = 2;
  EXPECT_NE(messageShown().find("2 changes have not been uploaded"), std::string::npos);
}

TEST_F(AppLockGateTest, AnUnreadableStoreOffersTryAgain) {
  service->keyringLocked = true;
  load();
  EXPECT_FALSE(screen().pad().enabled());
  EXPECT_EQ(screen().message(), catalog.l10n().appLockPinUnreadable());
  clickNamed("Try again");
  ASSERT_TRUE(waitUntil([this] { return !screen().busy(); }));
  EXPECT_FALSE(screen().pad().enabled());
  Gtk::Button* retry = findButtonNamed(screen(), "Try again");
  ASSERT_NE(retry, nullptr);

  service->keyringLocked = false;
  clickNamed("Try again");
  ASSERT_TRUE(waitUntil([this] { return screen().pad().enabled(); }));
  EXPECT_EQ(screen().message(), std::nullopt);
  EXPECT_FALSE(retry->get_visible());
  enter(kPin);
  EXPECT_EQ(gate->lockScreen(), nullptr);
}

TEST_F(AppLockGateTest, TheBackgroundShowsTheCoverOnlyWithTheLockOn) {
  load();
  enter(kPin);
  ASSERT_EQ(gate->lockScreen(), nullptr);
  lifecycle.setState(AppLifecycleState::hidden);
  pumpEvents();
  EXPECT_TRUE(gate->coverShown());
  EXPECT_FALSE(overlay_.is_sensitive());
  lifecycle.setState(AppLifecycleState::resumed);
  pumpEvents();
  EXPECT_FALSE(gate->coverShown());
  EXPECT_TRUE(overlay_.is_sensitive());

  awaitTask(lock->disable());
  lifecycle.setState(AppLifecycleState::hidden);
  pumpEvents();
  EXPECT_FALSE(gate->coverShown());
}

TEST_F(AppLockGateTest, KeysWhileUnlockedPostponeTheIdleLockAndReachTheField) {
  load();
  enter(kPin);
  ASSERT_TRUE(waitUntil([this] { return field.has_focus(); }));
  time.advance(800s);
  type("12");
  EXPECT_EQ(field.get_text(), "12");
  time.advance(800s);
  EXPECT_FALSE(lock->isLocked());
  time.advance(100s);
  pumpEvents();
  EXPECT_TRUE(lock->isLocked());
  EXPECT_NE(gate->lockScreen(), nullptr);
}

TEST(AppLockScreenCountdownTest, ReadsMinutesAndSecondsRoundedUp) {
  EXPECT_EQ(AppLockScreen::countdownText(30'000), "0:30");
  EXPECT_EQ(AppLockScreen::countdownText(29'001), "0:30");
  EXPECT_EQ(AppLockScreen::countdownText(9'000), "0:09");
  EXPECT_EQ(AppLockScreen::countdownText(900'000), "15:00");
  EXPECT_EQ(AppLockScreen::countdownText(0), "0:00");
  EXPECT_EQ(AppLockScreen::countdownText(-5), "0:00");
}

class PinPadTest : public UiTest {};

TEST_F(PinPadTest, CompletesOnceWithAllDigitsAndNeverShowsAFullEntry) {
  std::vector<std::string> completed;
  PinPad pad([&completed](std::string pin) { completed.push_back(pin); }, 6, "Delete");
  for (char digit : std::string("13579")) pad.typeDigit(digit);
  EXPECT_TRUE(completed.empty());
  EXPECT_EQ(pad.enteredCount(), 5);
  pad.typeDigit('0');
  EXPECT_EQ(completed, std::vector<std::string>{"135790"});
  EXPECT_EQ(pad.enteredCount(), 0);

  pad.setEnabled(false);
  pad.typeDigit('1');
  pad.backspace();
  EXPECT_EQ(pad.enteredCount(), 0);
  EXPECT_FALSE(pad.key('1').is_sensitive());
  EXPECT_FALSE(pad.backspaceKey().is_sensitive());
}

}  // namespace
}  // namespace quorvel::testing
