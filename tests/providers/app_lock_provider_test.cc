/*
 * Exercises a PIN lock against a fake secret service, in-memory preferences and virtual time.
 * Whether the lock is on is kept in the preferences, while the PIN key, the failed attempts and
 * the end of a lock-out are kept in the service. Calling start() throws away the lock and its
 * store and loads new ones over the same data, so whatever a test still sees afterwards must have
 * been persisted. Tests steer the rest by editing the service's values and flags, changing the
 * lifecycle state and advancing the clock, usually before a further start().
 */
#include "app/providers/app_lock_provider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/common/idle_holds.h"
#include "app/common/json.h"
#include "app/common/security/pin_hash.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "tests/services/secure_store/fake_secure_storage.h"
#include "tests/support/await_task.h"
#include "toolkit/plugin_registry.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using Result = PinCheckResult;

constexpr const char* kPin = "246810";

// One run of the application: a secure store over the shared secret service and a lock over it.
// A new run over the same service and preferences is a restart.
class AppLockProviderTest : public MainLoopTest {
 protected:
  void SetUp() override {
    previousPreferences_ = setPreferenceStore(preferences);
    registry.add<SecureStorageFacade>(service);
  }
  // The lock holds a raw pointer to the store, so it goes first. The previous preference store
  // comes back only once neither of them is left.
  void TearDown() override {
    lock.reset();
    store.reset();
    setPreferenceStore(previousPreferences_);
    MainLoopTest::TearDown();
  }

  // The old lock must be gone before the assignment to store destroys the object it points to. The
  // counter is zeroed before load(), so notifications sent while loading are included. Without the
  // service the store gets a null registry and has no secret service to reach.
  AppLockProvider& start(bool withService = true) {
    lock.reset();
    store = std::make_unique<PlatformSecureStore>(withService ? &registry : nullptr, false);
    AppLockProvider::Options options;
    options.secureStore = store.get();
    options.idleHolds = &holds;
    options.lifecycle = &lifecycle;
    lock = std::make_unique<AppLockProvider>(std::move(options));
    notifications = 0;
    listener = lock->addListener([this] { ++notifications; });
    awaitTask(lock->load());
    return *lock;
  }
  // Enabling leaves the lock open, so the second start() is what produces the locked state. Tests
  // that need an open lock must unlock it first.
  AppLockProvider& startEnabled() {
    start();
    awaitTask(lock->enable(kPin));
    return start();
  }
  Result unlock(const std::string& pin) { return awaitTask(lock->unlockWithPin(pin)); }
  // Converts the virtual clock's microseconds to milliseconds, the unit in which lock-out ends are
  // stored and compared.
  int64_t nowMs() { return time.clock().nowMicroseconds() / 1000; }

  // Constructed before the lock and destroyed after it, so the lock's timers belong to the fake
  // clock for its whole life.
  ScopedFakeTime time;
  std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
  std::shared_ptr<FakeSecureStorage> service = std::make_shared<FakeSecureStorage>();
  PluginRegistry registry;
  IdleHolds holds;
  AppLifecycle lifecycle;
  std::unique_ptr<PlatformSecureStore> store;
  std::unique_ptr<AppLockProvider> lock;
  sigc::connection listener;
  int notifications = 0;

 private:
  std::shared_ptr<PreferenceStore> previousPreferences_;
};

TEST_F(AppLockProviderTest, EnableKeepsOnlyAKeyOfThePinAndTheNextStartIsLocked) {
  start();
  EXPECT_FALSE(lock->isEnabled());
  EXPECT_FALSE(lock->isLocked());
  EXPECT_EQ(awaitTask(lock->enable(kPin)), Result::unlocked);
  EXPECT_TRUE(lock->isEnabled());
  EXPECT_FALSE(lock->isLocked());
  EXPECT_EQ(preferences->getBool("app_lock_enabled"), true);
  EXPECT_EQ(preferences->getBool("app_lock_biometrics"), false);

  const std::string salt = service->values.at("app_lock_pin_salt");
  const std::string hash = service->values.at("app_lock_pin_hash");
  EXPECT_EQ(service->values.at("app_lock_pin_iterations"), "100000");
  // Deriving again from the stored salt and iteration count must give the stored key, which proves
  // that these values alone are enough to check a PIN.
  EXPECT_EQ(hash, PinHash::deriveSync(kPin, salt, 100000));
  auto record = OrderedJson::parse(service->values.at("app_lock_pin"));
  EXPECT_EQ(record["salt"], salt);
  EXPECT_EQ(record["hash"], hash);
  EXPECT_EQ(record["iterations"], 100000);
  for (const auto& [key, value] : service->values) EXPECT_EQ(value.find(kPin), std::string::npos);
  // The single record is written before the older three keys.
  auto at = [this](const std::string& call) {
    // A call that was not made yields the size of the list, so a missing write of the record fails
    // the comparison below.
    return std::find(service->calls.begin(), service->calls.end(), call) - service->calls.begin();
  };
  EXPECT_LT(at("write:app_lock_pin"), at("write:app_lock_pin_salt"));

  start();
  EXPECT_TRUE(lock->isEnabled());
  EXPECT_TRUE(lock->isLocked());
  EXPECT_EQ(unlock("111111"), Result::wrong);
  EXPECT_TRUE(lock->isLocked());
  EXPECT_EQ(unlock(kPin), Result::unlocked);
  EXPECT_FALSE(lock->isLocked());
}

TEST_F(AppLockProviderTest, ThePinInTheOlderThreeKeysStillUnlocks) {
  const std::string salt = PinHash::newSalt();
  // Only the three separate keys exist here, without the single record. The key is derived with
  // 1000 iterations, so unlocking works only if the stored count is used instead of the 100000
  // that enabling writes.
  service->values = {{"app_lock_pin_salt", salt},
                     {"app_lock_pin_hash", PinHash::deriveSync(kPin, salt, 1000)},
                     {"app_lock_pin_iterations", "1000"}};
  preferences->setBool("app_lock_enabled", true);
  start();
  EXPECT_TRUE(lock->isLocked());
  EXPECT_EQ(lock->pinIterations(), 1000);
  EXPECT_EQ(unlock(kPin), Result::unlocked);
}

TEST_F(AppLockProviderTest, LockOutsGrowAndLastAcrossRestarts) {
  startEnabled();
  struct Step {
    Result result;
    std::optional<int64_t> lockOutSeconds;
  };
  // Four wrong PINs cost nothing. The fifth starts a lock-out of 30 s, and each later one
  // lengthens it until it stays at 900 s, which the repeated last step checks.
  const std::vector<Step> steps = {{Result::wrong, {}},      {Result::wrong, {}},
                                   {Result::wrong, {}},      {Result::wrong, {}},
                                   {Result::lockedOut, 30},  {Result::lockedOut, 60},
                                   {Result::lockedOut, 300}, {Result::lockedOut, 900},
                                   {Result::lockedOut, 900}};
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("attempt " + std::to_string(i + 1));
    EXPECT_EQ(unlock("000000"), steps[i].result);
    EXPECT_EQ(lock->failedAttempts(), static_cast<int>(i + 1));
    if (!steps[i].lockOutSeconds) {
      EXPECT_FALSE(lock->lockedOutUntil());
      continue;
    }
    ASSERT_TRUE(lock->lockedOutUntil());
    // On the fifth attempt, for example, the end is the current time plus 30 * 1000 ms.
    EXPECT_EQ(*lock->lockedOutUntil(), nowMs() + *steps[i].lockOutSeconds * 1000);
    EXPECT_EQ(service->values.at("app_lock_locked_out_until"),
              std::to_string(*lock->lockedOutUntil()));
    // During the lock-out even the right PIN is refused, and nothing is counted.
    EXPECT_EQ(unlock(kPin), Result::lockedOut);
    EXPECT_EQ(lock->failedAttempts(), static_cast<int>(i + 1));
    // A restart keeps the count and the end.
    const int64_t end = *lock->lockedOutUntil();
    start();
    EXPECT_EQ(lock->lockedOutUntil(), end);
    EXPECT_EQ(lock->failedAttempts(), static_cast<int>(i + 1));
    // Moves exactly to the end of the lock-out. That moment already counts as over, so the next
    // attempt is judged again.
    time.advance(std::chrono::seconds(*steps[i].lockOutSeconds));
    EXPECT_FALSE(lock->lockedOutUntil());
  }
  // After nine failures one right PIN clears the whole history: the count goes back to zero and
  // the stored end is removed, not just left to expire.
  EXPECT_EQ(unlock(kPin), Result::unlocked);
  EXPECT_EQ(lock->failedAttempts(), 0);
  EXPECT_EQ(service->values.at("app_lock_failed_attempts"), "0");
  EXPECT_FALSE(service->values.count("app_lock_locked_out_until"));
}

// A wrong fifth PIN would start the 30 s lock-out. The right one must leave neither a count nor an
// end, in memory or after a restart.
TEST_F(AppLockProviderTest, TheRightPinOnTheFifthAttemptLeavesNoCountBehind) {
  startEnabled();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(unlock("000000"), Result::wrong);
  EXPECT_EQ(unlock(kPin), Result::unlocked);
  EXPECT_EQ(lock->failedAttempts(), 0);
  EXPECT_FALSE(lock->lockedOutUntil());
  start();
  EXPECT_EQ(lock->failedAttempts(), 0);
}

// Because the attempt is counted before the PIN is checked, ending the application in the middle
// of the derivation does not give the attempt back. A right PIN sets the count to zero afterwards.
TEST_F(AppLockProviderTest, TheAttemptIsStoredBeforeTheDerivationEnds) {
  startEnabled();
  auto handle = launch(lock->unlockWithPin(kPin));
  // The count reaches the service before the slow part starts.
  ASSERT_TRUE(runUntil([this] { return service->values.count("app_lock_failed_attempts") > 0; }));
  EXPECT_EQ(service->values.at("app_lock_failed_attempts"), "1");
  runUntil([&handle] { return handle.isDone(); });
  EXPECT_EQ(handle.get(), Result::unlocked);
  EXPECT_EQ(service->values.at("app_lock_failed_attempts"), "0");
}

TEST_F(AppLockProviderTest, ALockOutEndFromAClockSetBackIsCutToTheLongestLockOut) {
  startEnabled();
  service->values["app_lock_failed_attempts"] = "8";
  // The stored end lies a whole day ahead, 86,400,000 ms. Loading cuts it to 900,000 ms from now,
  // so a changed clock cannot keep the user out for longer than the longest step.
  service->values["app_lock_locked_out_until"] = std::to_string(nowMs() + 86'400'000);
  start();
  EXPECT_EQ(lock->lockedOutUntil(), nowMs() + 900'000);
  // An end that is not a number is read as no lock-out and does not make the start fail.
  service->values["app_lock_locked_out_until"] = "soon";
  start();
  EXPECT_FALSE(lock->lockedOutUntil());
}

TEST_F(AppLockProviderTest, BackgroundRelocksAfterSixtySecondsNotFiftyNine) {
  // The limit is inclusive: 59 s in the background leaves the lock open and 60 s closes it. Hiding
  // the window obscures the content at once, whatever happens to the lock later.
  for (auto [seconds, locks] : {std::pair{59, false}, std::pair{60, true}}) {
    SCOPED_TRACE(seconds);
    startEnabled();
    ASSERT_EQ(unlock(kPin), Result::unlocked);
    lifecycle.setState(AppLifecycleState::hidden);
    EXPECT_TRUE(lock->isObscured());
    EXPECT_FALSE(lock->isLocked());
    time.advance(std::chrono::seconds(seconds));
    lifecycle.setState(AppLifecycleState::resumed);
    EXPECT_FALSE(lock->isObscured());
    EXPECT_EQ(lock->isLocked(), locks);
  }
}

TEST_F(AppLockProviderTest, AnInactiveWindowIsNotTheBackground) {
  startEnabled();
  ASSERT_EQ(unlock(kPin), Result::unlocked);
  lifecycle.setState(AppLifecycleState::inactive);
  // Twice the background limit but well under the 900 s idle timeout, so neither rule may lock
  // here.
  time.advance(120s);
  lifecycle.setState(AppLifecycleState::resumed);
  EXPECT_FALSE(lock->isLocked());
  EXPECT_FALSE(lock->isObscured());
}

TEST_F(AppLockProviderTest, IdleLockWaitsForActivityAndForRunningHolds) {
  startEnabled();
  ASSERT_EQ(unlock(kPin), Result::unlocked);
  // Counted from the unlock, activity at 600 s moves the expiry to 1500 s. The hold found there
  // moves it to 2400 s, and ending the hold at 2100 s moves it to 3000 s. The checks at 2999 s and
  // 3000 s sit on either side of that.
  time.advance(600s);
  lock->noteActivity();
  time.advance(899s);
  EXPECT_FALSE(lock->isLocked());
  // A hold running at the moment of expiry postpones the lock by a whole timeout.
  IdleHold hold = holds.begin();
  time.advance(1s);
  EXPECT_FALSE(lock->isLocked());
  time.advance(600s);
  hold.end();  // counts as activity
  time.advance(899s);
  EXPECT_FALSE(lock->isLocked());
  time.advance(1s);
  EXPECT_TRUE(lock->isLocked());
  // Only one timer ever runs, and none while locked.
  EXPECT_EQ(time.timers().pendingCount(), 0u);
  lock->noteActivity();  // ignored while locked
  // Unlocking starts a full new idle period instead of continuing an old one.
  EXPECT_EQ(unlock(kPin), Result::unlocked);
  EXPECT_EQ(time.timers().pendingCount(), 1u);
  EXPECT_EQ(time.timers().nextDueIn(), 900s);
}

// Being inactive does not count as background, but it does not pause the idle timer either, so the
// full 900 s still locks.
TEST_F(AppLockProviderTest, IdleTimeRunsOnWhileTheWindowIsInactive) {
  startEnabled();
  ASSERT_EQ(unlock(kPin), Result::unlocked);
  lifecycle.setState(AppLifecycleState::inactive);
  time.advance(900s);
  EXPECT_TRUE(lock->isLocked());
}

TEST_F(AppLockProviderTest, TheStartFollowsWhetherThePinIsPresentAbsentOrUnreadable) {
  startEnabled();
  // A copy, because each case below replaces the service's contents and those with a PIN need the
  // original set back.
  const auto stored = service->values;
  struct Case {
    const char* name;
    bool pinStored;
    bool keyringLocked;
    bool failing;
    bool enabled;
    bool unavailable;
  };
  // The lock may count as off only when an open keyring reports no PIN. In every case where the
  // store cannot be read, the lock stays on and closed, whether or not a PIN is there.
  const Case cases[] = {
      {"present", true, false, false, true, false},
      {"absent from an open keyring", false, false, false, false, false},
      // A locked keyring finds nothing: that is never an absent PIN.
      {"behind a locked keyring", true, true, false, true, true},
      {"nothing found behind a locked keyring", false, true, false, true, true},
      {"service failing", true, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service->values = c.pinStored ? stored : std::map<std::string, std::string>{};
    service->keyringLocked = c.keyringLocked;
    service->failing = c.failing;
    // Drops the calls made by earlier starts, so the checks below see only what this one asked
    // for.
    service->calls.clear();
    preferences->setBool("app_lock_enabled", true);
    start();
    EXPECT_EQ(lock->isEnabled(), c.enabled);
    // A start never leaves an enabled lock open, so the same expectation serves both checks.
    EXPECT_EQ(lock->isLocked(), c.enabled);
    EXPECT_EQ(lock->storeUnavailable(), c.unavailable);
    // Even where the missing PIN turns the lock off, the preference is left untouched.
    EXPECT_EQ(preferences->getBool("app_lock_enabled"), true);
    if (c.unavailable) {
      // Nothing is deleted and nothing more is asked of a store that cannot be read.
      EXPECT_EQ(service->values.size(), c.pinStored ? stored.size() : 0u);
      for (const std::string& call : service->calls) {
        EXPECT_EQ(call.find("app_lock_failed_attempts"), std::string::npos) << call;
        // Searching backwards from position 0 can match only at the very beginning, so this tests
        // for a prefix.
        EXPECT_EQ(call.rfind("remove:", 0), std::string::npos) << call;
      }
    }
  }
}

TEST_F(AppLockProviderTest, TryAgainAsksTheServiceToOpenAndKeepsALockOutOfBefore) {
  startEnabled();
  // Five wrong PINs start the 30 s lock-out. The clock is not advanced afterwards, so it is still
  // running when the store becomes readable again.
  for (int i = 0; i < 5; ++i) unlock("000000");
  ASSERT_TRUE(lock->lockedOutUntil());
  const int64_t end = *lock->lockedOutUntil();
  service->keyringLocked = true;
  start();
  ASSERT_TRUE(lock->storeUnavailable());
  // The prompt dismissed: still unreadable.
  awaitTask(lock->retryStore());
  // The list still holds the calls of the earlier starts, so a total of one also shows that
  // starting does not prompt by itself; only the retry does.
  EXPECT_EQ(std::count(service->calls.begin(), service->calls.end(), "unlock"), 1);
  EXPECT_TRUE(lock->storeUnavailable());
  // Unlocked in the prompt: the PIN and the running lock-out are read.
  service->unlockOpens = true;
  awaitTask(lock->retryStore());
  EXPECT_FALSE(lock->storeUnavailable());
  EXPECT_EQ(lock->lockedOutUntil(), end);
  EXPECT_EQ(lock->failedAttempts(), 5);
  EXPECT_EQ(unlock(kPin), Result::lockedOut);
}

TEST_F(AppLockProviderTest, AnUnreadableStoreLocksUntilTryAgainReadsIt) {
  startEnabled();
  service->keyringLocked = true;
  start();
  EXPECT_TRUE(lock->isLocked());
  EXPECT_TRUE(lock->storeUnavailable());
  // The PIN could not be checked at all, so the result is failed and not wrong, and no attempt is
  // counted against the user.
  EXPECT_EQ(unlock(kPin), Result::failed);
  EXPECT_EQ(lock->lastFailure(), AppLockFailure::unavailable);
  EXPECT_EQ(lock->failedAttempts(), 0);
  // Still locked on a retry while the keyring stays shut.
  awaitTask(lock->retryStore());
  EXPECT_TRUE(lock->storeUnavailable());
  service->keyringLocked = false;
  awaitTask(lock->retryStore());
  EXPECT_FALSE(lock->storeUnavailable());
  // Reading the store again only makes the PIN checkable; it does not open the lock.
  EXPECT_TRUE(lock->isLocked());
  EXPECT_EQ(unlock(kPin), Result::unlocked);
}

TEST_F(AppLockProviderTest, WithoutASecretServiceEnablingIsRefusedAndAnEnabledLockStaysLocked) {
  start(/*withService=*/false);
  EXPECT_THROW(awaitTask(lock->enable(kPin)), AppLockStoreError);
  EXPECT_FALSE(lock->isEnabled());
  EXPECT_FALSE(preferences->getBool("app_lock_enabled").value_or(false));
  // The refused PIN must not remain in memory either: it would be gone at the next start, when
  // nothing could check a PIN any more.
  EXPECT_FALSE(store->keptForThisRunOnly("app_lock_pin"));

  // The preference on and no service (it went away since): locked, with the unreadable message.
  preferences->setBool("app_lock_enabled", true);
  start(/*withService=*/false);
  EXPECT_TRUE(lock->isEnabled());
  EXPECT_TRUE(lock->isLocked());
  EXPECT_TRUE(lock->storeUnavailable());
  EXPECT_EQ(unlock(kPin), Result::failed);
}

TEST_F(AppLockProviderTest, AFailedStoreOfANewPinKeepsTheOldOneWorking) {
  startEnabled();
  ASSERT_EQ(unlock(kPin), Result::unlocked);
  service->failing = true;
  EXPECT_THROW(awaitTask(lock->changePin("135790")), AppLockStoreError);
  service->failing = false;
  // Checks the PIN held by the running lock; the restart below checks the one in the service. A
  // failed change must leave both as they were.
  EXPECT_EQ(awaitTask(lock->verifyPin(kPin)), Result::unlocked);
  start();
  EXPECT_EQ(unlock("135790"), Result::wrong);
  EXPECT_EQ(unlock(kPin), Result::unlocked);
}

TEST_F(AppLockProviderTest, TheRecordDecidesWhenTheOlderKeysWereLeftHalfWritten) {
  startEnabled();
  ASSERT_EQ(unlock(kPin), Result::unlocked);
  ASSERT_EQ(awaitTask(lock->changePin("135790")), Result::unlocked);
  // As an interrupted write of the three keys leaves them: a salt of one PIN, a key of another.
  service->values["app_lock_pin_salt"] = PinHash::newSalt();
  start();
  // The replaced salt no longer fits the key stored beside it, so this succeeds only if the single
  // record is read in preference to the three keys.
  EXPECT_EQ(unlock("135790"), Result::unlocked);
}

TEST_F(AppLockProviderTest, StartUpRepairsOrphansAndMissingPins) {
  // Enabled without a PIN: off, and the preference left as it is.
  preferences->setBool("app_lock_enabled", true);
  // The service is empty but its keyring is open, so the PIN counts as absent and not as
  // unreadable.
  start();
  EXPECT_FALSE(lock->isEnabled());
  EXPECT_FALSE(lock->isLocked());
  EXPECT_EQ(preferences->getBool("app_lock_enabled"), true);
  // PIN material of a lock that is off is deleted.
  startEnabled();
  preferences->setBool("app_lock_enabled", false);
  start();
  EXPECT_FALSE(lock->isEnabled());
  // Covers the single record as well as the three older keys, since a leftover of either form
  // would still be PIN material.
  EXPECT_TRUE(service->values.empty());
}

TEST_F(AppLockProviderTest, ResetWhileLockedForgetsEverything) {
  startEnabled();
  // Planted by hand so that the check below can show that reset() removes this preference too.
  preferences->setString("app_lock_handle", "x");
  ASSERT_EQ(unlock("000000"), Result::wrong);
  ASSERT_TRUE(lock->isLocked());
  const int before = notifications;
  awaitTask(lock->reset());
  EXPECT_FALSE(lock->isEnabled());
  EXPECT_FALSE(lock->isLocked());
  EXPECT_EQ(lock->failedAttempts(), 0);
  // Listeners hear of the reset once, not once for each value it clears.
  EXPECT_EQ(notifications, before + 1);
  EXPECT_TRUE(service->values.empty());
  for (const char* key : {"app_lock_handle", "app_lock_enabled", "app_lock_biometrics"})
    EXPECT_FALSE(preferences->containsKey(key)) << key;
  // A restart proves that nothing left in the service or the preferences can bring the lock back.
  start();
  EXPECT_FALSE(lock->isLocked());
}

TEST_F(AppLockProviderTest, ActivityWhileOffOrLockedAndBiometricsChangeNothing) {
  start();
  lock->noteActivity();
  lifecycle.setState(AppLifecycleState::hidden);
  EXPECT_FALSE(lock->isObscured());
  // With the lock off, neither activity nor hiding the window may start the idle timer.
  EXPECT_EQ(time.timers().pendingCount(), 0u);
  EXPECT_FALSE(awaitTask(lock->unlockWithBiometrics("Unlock Quorvel")));
  const int before = notifications;
  awaitTask(lock->setBiometricsEnabled(false));
  // Biometrics are already off, so setting them to false again neither notifies nor writes the
  // preference.
  EXPECT_EQ(notifications, before);
  EXPECT_FALSE(preferences->containsKey("app_lock_biometrics"));
}

}  // namespace
}  // namespace quorvel::testing
