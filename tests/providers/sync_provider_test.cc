/*
 * Checks the rules by which the sync provider schedules, orders, cancels and records its passes,
 * on a fake clock and with scripted modules. The modules, notifications and calendars are fakes,
 * and the event log shared by the modules and notifications lets a test check order across them.
 * Tests launch a request, advance the time and then look at the log, the recorded calls and the
 * stored cursors. By default an exchange takes one second, so a pass takes two: one for the
 * profile and one for the others together.
 */
#include "app/providers/sync_provider.h"
#include "app/common/async/block_on.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "app/common/async/fake_timer_service.h"
#include "app/common/async/spawn.h"
#include "app/common/common_repository_exception.h"
#include "app/providers/app_settings_provider.h"
#include "tests/providers/sync_provider_fakes.h"

namespace quorvel::testing {
namespace {

// The order matters: calendar_links is pruned last, scratchpad comes after events, and cutting the
// list to one leaves tasks.
const std::vector<std::string> kOtherModules = {"tasks",  "notes",      "documents",
                                                "events", "scratchpad", "calendar_links"};

// Fixture holding the fakes and one provider. A test may change modules_ or the records before it
// calls make() or ready(), because the provider takes its modules at that point.
class SyncProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profile_ = std::make_shared<ScriptedModule>("profile", &log_);
    for (const std::string& name : kOtherModules) {
      modules_.push_back(std::make_shared<ScriptedModule>(name, &log_));
    }
    session_->signIn(" Ann@Example.com ", "token-a");
  }

  void TearDown() override {
    // Let every pass run out; nothing may stay waiting.
    session_->signOut();
    // Longer than the longest back-off of 240 s and the scripted exchanges, so whatever still
    // waits on the fake time comes due.
    time_.advance(10min);
    sync_.reset();
    EXPECT_EQ(spawnedTaskCount(), 0u);
  }

  // Builds the provider without marking its modules ready, for tests that look at the state before
  // that.
  SyncProvider& make() {
    SyncProviderDependencies dependencies;
    dependencies.session = session_;
    dependencies.settings = &settings_;
    dependencies.profile = profile_;
    for (const auto& module : modules_) dependencies.modules.push_back(module);
    dependencies.notifications = notifications_;
    dependencies.linkedCalendars = calendars_;
    dependencies.preferences = prefs_;
    sync_ = std::make_unique<SyncProvider>(std::move(dependencies));
    return *sync_;
  }
  // The false argument opens the gate without starting a pass, so the test decides when the first
  // one runs.
  SyncProvider& ready() {
    make().markModulesReady(false);
    return *sync_;
  }

  // A name that is not in modules_ gives the profile, which is how module("profile") works.
  ScriptedModule& module(const std::string& name) {
    for (const auto& m : modules_) {
      if (m->name() == name) return *m;
    }
    return *profile_;
  }
  std::vector<ScriptedModule*> all() {
    std::vector<ScriptedModule*> result{profile_.get()};
    for (const auto& m : modules_) result.push_back(m.get());
    return result;
  }

  // The repository returns tasks here, so blockOn runs them to the end to give the test a plain
  // value.
  std::optional<DateTime> cursor(const std::string& name,
                                 const std::string& email = "ann@example.com") {
    return blockOn(state_.readCursor(name, email));
  }
  std::optional<DateTime> lastFull(const std::string& name,
                                   const std::string& email = "ann@example.com") {
    return blockOn(state_.readLastFullResync(name, email));
  }
  // Backdates a record on the fake clock: with 13h the module is past the twelve-hour limit, with
  // 1h it is not.
  void recordFullResync(const std::string& name, std::chrono::microseconds ago) {
    blockOn(state_.writeLastFullResync(name, DateTime::now().subtract(ago), "ann@example.com"));
  }
  // With these records in place a pass is incremental; without them every module would be due for
  // a full resync.
  void recordRecentFullResyncs() {
    for (ScriptedModule* m : all()) recordFullResync(std::string(m->name()), 1h);
  }
  size_t count(const std::string& entry) const {
    return static_cast<size_t>(std::count(log_.begin(), log_.end(), entry));
  }
  // A missing entry gives log_.size(), which is past every real index.
  size_t indexOf(const std::string& entry) const {
    return static_cast<size_t>(std::find(log_.begin(), log_.end(), entry) - log_.begin());
  }

  // Declared first, so the fake time is in place before the other members are built and goes away
  // after them.
  ScopedFakeTime time_;
  EventLog log_;
  std::shared_ptr<MemoryPreferenceStore> prefs_ = std::make_shared<MemoryPreferenceStore>();
  SyncStateRepository state_{prefs_};
  std::shared_ptr<FakeSession> session_ = std::make_shared<FakeSession>();
  std::shared_ptr<ScriptedModule> profile_;
  std::vector<std::shared_ptr<ScriptedModule>> modules_;
  std::shared_ptr<FakeNotifications> notifications_ = std::make_shared<FakeNotifications>(&log_);
  std::shared_ptr<FakeLinkedCalendars> calendars_ = std::make_shared<FakeLinkedCalendars>();
  AppSettingsProvider settings_{prefs_};
  std::unique_ptr<SyncProvider> sync_;
};

// The profile runs from 0 to 1 s and the others start together once it has finished, so the log
// holds both profile entries before the first "tasks+".
TEST_F(SyncProviderTest, PassExchangesTheProfileFirstThenTheOthersTogetherThenTheFollowUps) {
  SyncProvider& sync = ready();
  auto pass = launch(sync.syncNow());
  EXPECT_TRUE(sync.isSyncing());
  time_.advance(1s);  // the profile
  EXPECT_EQ(log_, (EventLog{"profile+", "profile-", "tasks+", "notes+", "documents+", "events+",
                            "scratchpad+", "calendar_links+"}));
  time_.advance(1s);
  ASSERT_TRUE(pass.isDone());
  EXPECT_FALSE(sync.isSyncing());
  EXPECT_EQ(sync.lastErrorKey(), std::nullopt);
  EXPECT_EQ(sync.lastSyncedAt(), DateTime::now());

  // No record yet: everything is fully resynced, pruned after the reminder pull, then recorded.
  for (ScriptedModule* m : all()) {
    ASSERT_EQ(m->calls.size(), 1u);
    EXPECT_TRUE(m->calls[0].fullResync);
    EXPECT_EQ(m->calls[0].cursor, std::nullopt);
    EXPECT_EQ(m->calls[0].token, "token-a");
    EXPECT_EQ(m->calls[0].tokenType, "Bearer");
    EXPECT_LT(indexOf("remote"), indexOf("prune:" + std::string(m->name())));
    // The inbox after a pass comes once every module is through.
    EXPECT_LT(indexOf("prune:calendar_links"), indexOf("after:" + std::string(m->name())));
    EXPECT_EQ(lastFull(std::string(m->name())), DateTime::now());
  }
  // Each cursor is the time its module finished: the profile ended at 1 s and the clock now reads
  // 2 s.
  EXPECT_EQ(cursor("profile"), DateTime::now().subtract(1s));
  EXPECT_EQ(cursor("tasks"), DateTime::now());
  EXPECT_EQ(log_.back(), "rebuild");
  // The last two steps of a pass are the device registration and then the reminder rebuild.
  EXPECT_EQ(log_[log_.size() - 2], "register");

  // The next pass goes on from the stored cursors, incrementally.
  log_.clear();
  auto next = launch(sync.syncNow());
  time_.advance(2s);
  ASSERT_TRUE(next.isDone());
  EXPECT_FALSE(module("notes").calls[1].fullResync);
  // Notes finished at 2 s and the clock now reads 4 s, so the cursor sent is the one the first
  // pass stored.
  EXPECT_EQ(module("notes").calls[1].cursor, DateTime::now().subtract(2s));
  EXPECT_EQ(count("prune:notes"), 0u);
}

// Needs no pass and no ready modules, since the sum is taken from what the holders report: 1 + 3 +
// 2 is 6, and the late holder's 4 makes 10.
TEST_F(SyncProviderTest, PendingUploadsAddUpTheProfileAndEveryModule) {
  SyncProvider& sync = make();
  EXPECT_EQ(sync.pendingUploadCount(), 0u);
  module("profile").pending = 1;
  module("tasks").pending = 3;
  module("scratchpad").pending = 2;
  EXPECT_EQ(sync.pendingUploadCount(), 6u);
  // A module joining later counts too.
  auto late = std::make_shared<ScriptedModule>("late", &log_);
  late->pending = 4;
  sync.addModule(late);
  EXPECT_EQ(sync.pendingUploadCount(), 10u);
}

// Requests made during a pass are merged into one replay after it. A single request for a full
// resync, here the fifth, is enough to make that replay full.
TEST_F(SyncProviderTest, TenRequestsDuringAPassGiveOneReplayThatIsFullWhenAnyAskedForIt) {
  recordRecentFullResyncs();
  SyncProvider& sync = ready();
  auto first = launch(sync.syncNow());
  std::vector<TaskHandle<void>> joined;
  for (int i = 0; i < 10; ++i) joined.push_back(launch(sync.syncNow(i == 4)));
  time_.advance(2s);
  ASSERT_TRUE(first.isDone());
  // The callers are released when the running pass ends and don't wait for the replay.
  for (auto& handle : joined) EXPECT_TRUE(handle.isDone());
  EXPECT_TRUE(sync.isSyncing());  // the replay
  // Far longer than a pass, so a second replay would show up as a third profile call.
  time_.advance(10s);
  EXPECT_FALSE(sync.isSyncing());
  ASSERT_EQ(profile_->calls.size(), 2u);
  EXPECT_FALSE(profile_->calls[0].fullResync);
  EXPECT_TRUE(profile_->calls[1].fullResync);
  EXPECT_EQ(module("tasks").maxRunning, 1);
}

// The wait doubles from 15 s with each failure in a row and stops at 240 s: the fifth failure
// reaches 15 * 16 = 240 and the sixth stays there.
TEST_F(SyncProviderTest, FailedPassesBackOffFifteenToTwoHundredFortySeconds) {
  SyncProvider& sync = ready();
  const std::vector<int> expected = {15, 30, 60, 120, 240, 240};
  for (size_t n = 0; n < expected.size(); ++n) {
    // Set again in each round because a scripted failure is used up by one exchange; the last pass
    // succeeds without clearing it.
    module("notes").nextFailure =
        std::make_exception_ptr(CommonRepositoryException::withKey("requestTimedOut"));
    auto pass = launch(sync.syncNow());
    time_.advance(2s);
    ASSERT_TRUE(pass.isDone());
    EXPECT_EQ(sync.failureCount(), static_cast<int>(n + 1));
    EXPECT_EQ(sync.lastErrorKey(), "requestTimedOut");
    // The window is counted from the end of the failed pass, not from its start.
    EXPECT_EQ(sync.backoffUntil(), DateTime::now().add(std::chrono::seconds(expected[n])));
    // Inside the window a request only starts the calendar import and pulls reminders.
    const size_t calls = profile_->calls.size();
    const size_t pulls = count("remote");
    const size_t imports = calendars_->forced.size();
    auto blocked = launch(sync.syncNow());
    EXPECT_TRUE(blocked.isDone());
    EXPECT_EQ(profile_->calls.size(), calls);
    EXPECT_EQ(count("remote"), pulls + 1);
    EXPECT_EQ(calendars_->forced.size(), imports + 1);
    // Moves the clock alone. Advancing time_ would also run due timers, and a timed pass would
    // upset the call counts.
    time_.clock().advance(std::chrono::seconds(expected[n]));
  }
  // A success clears the count and the window.
  auto pass = launch(sync.syncNow());
  time_.advance(2s);
  ASSERT_TRUE(pass.isDone());
  EXPECT_EQ(sync.failureCount(), 0);
  EXPECT_EQ(sync.backoffUntil(), std::nullopt);
  EXPECT_EQ(sync.lastErrorKey(), std::nullopt);
}

// The manual request comes at 2 s, right after the failure, so its cooldown runs until 17 s.
TEST_F(SyncProviderTest, AManualRequestOverridesTheBackOffAndCoolsDownFifteenSeconds) {
  SyncProvider& sync = ready();
  // An exception that is not a repository error is reported under the general key, without its
  // text.
  module("tasks").nextFailure = std::make_exception_ptr(std::runtime_error("disk full"));
  auto failed = launch(sync.syncNow());
  time_.advance(2s);
  ASSERT_TRUE(failed.isDone());
  EXPECT_EQ(sync.lastErrorKey(), "syncFailed");

  auto manual = launch(sync.requestManualSync());
  EXPECT_TRUE(sync.isSyncing());
  EXPECT_TRUE(sync.isManualSyncCoolingDown());
  EXPECT_EQ(sync.failureCount(), 1);                                // kept until a success
  EXPECT_TRUE(launch(sync.requestManualSync()).isDone() == false);  // joins the running pass
  time_.advance(2s);
  ASSERT_TRUE(manual.isDone());
  EXPECT_EQ(sync.failureCount(), 0);
  // The failed pass and the manual one: the second request joined without asking for a replay.
  EXPECT_EQ(profile_->calls.size(), 2u);

  time_.advance(8s);  // 10 s after the first request
  // Inside the cooldown a manual request returns at once and does nothing.
  EXPECT_TRUE(launch(sync.requestManualSync()).isDone());
  EXPECT_EQ(profile_->calls.size(), 2u);
  time_.advance(5s);  // 15 s
  // The end is exclusive: at exactly 15 s a new request is accepted.
  EXPECT_FALSE(sync.isManualSyncCoolingDown());
  auto again = launch(sync.requestManualSync());
  EXPECT_EQ(profile_->calls.size(), 3u);
  time_.advance(2s);
  EXPECT_TRUE(again.isDone());
}

// Tasks and notes are both due for a full resync at 13 hours, which sets a success and a failure
// side by side in one pass.
TEST_F(SyncProviderTest, OneFailedModuleKeepsTheOthersCursorsAndSkipsTheReminderRebuild) {
  recordRecentFullResyncs();
  recordFullResync("tasks", 13h);
  recordFullResync("notes", 13h);
  SyncProvider& sync = ready();
  module("notes").nextFailure = std::make_exception_ptr(std::runtime_error("broken row"));
  auto pass = launch(sync.syncNow());
  time_.advance(2s);
  ASSERT_TRUE(pass.isDone());
  EXPECT_EQ(sync.lastErrorKey(), "syncFailed");
  EXPECT_EQ(cursor("notes"), std::nullopt);
  for (std::string name : {"profile", "tasks", "documents", "events", "calendar_links"}) {
    EXPECT_EQ(cursor(name), DateTime::now().subtract(name == std::string("profile") ? 1s : 0s));
  }
  // The reminder pull still takes place after a failed module; registration, rebuild and the
  // closing inbox step don't.
  EXPECT_EQ(count("remote"), 1u);
  EXPECT_EQ(count("prune:tasks"), 1u);  // the other fully resynced module is still pruned
  EXPECT_EQ(count("prune:notes"), 0u);
  EXPECT_EQ(lastFull("tasks"), DateTime::now());
  // The old record is untouched and has merely aged by the two seconds of the pass.
  EXPECT_EQ(lastFull("notes"), DateTime::now().subtract(13h + 2s));
  EXPECT_EQ(count("register"), 0u);
  EXPECT_EQ(count("rebuild"), 0u);
  EXPECT_EQ(count("after:documents"), 0u);
}

// There are no records, so every module is fully resynced and pruned. The error arises after the
// exchanges, yet it counts against the pass like a failed exchange.
TEST_F(SyncProviderTest, APruneFailureFailsThePassAndLeavesTheModuleDue) {
  SyncProvider& sync = ready();
  module("events").pruneFailure =
      std::make_exception_ptr(CommonRepositoryException("x", "backendUnavailable"));
  auto pass = launch(sync.syncNow());
  time_.advance(2s);
  ASSERT_TRUE(pass.isDone());
  EXPECT_EQ(sync.lastErrorKey(), "backendUnavailable");
  // Without a record the module is due again on the next pass.
  EXPECT_EQ(lastFull("events"), std::nullopt);
  EXPECT_EQ(lastFull("scratchpad"), DateTime::now());  // later modules are still pruned
  EXPECT_EQ(count("rebuild"), 0u);
}

// Probes both sides of the limit: 11 h 59 min is still fresh, while exactly 12 h is due.
TEST_F(SyncProviderTest, FullResyncIsDueAfterTwelveHoursOrWithoutARecord) {
  recordRecentFullResyncs();
  recordFullResync("tasks", 11h + 59min);
  recordFullResync("notes", 12h);
  // The account part of the key is percent-encoded, so "@" appears as "%40".
  prefs_->remove("sync_full_resync:ann%40example.com:documents");
  prefs_->remove("sync_full_resync:ann%40example.com:events");
  blockOn(state_.writeLastFullResync("all", DateTime::now().subtract(3h), "ann@example.com"));
  prefs_->remove("sync_full_resync:ann%40example.com:scratchpad");
  // The "all" record covers documents, events and scratchpad; none of them is due.
  SyncProvider& sync = ready();
  auto pass = launch(sync.syncNow());
  time_.advance(2s);
  ASSERT_TRUE(pass.isDone());
  EXPECT_FALSE(module("tasks").calls[0].fullResync);
  EXPECT_TRUE(module("notes").calls[0].fullResync);
  EXPECT_FALSE(module("documents").calls[0].fullResync);
  EXPECT_FALSE(profile_->calls[0].fullResync);

  // A holder waiting for its first sync makes every module fully resync.
  module("scratchpad").awaiting = true;
  // The records are seconds or a few hours old at this point, so only the waiting holder can make
  // this pass full.
  auto next = launch(sync.syncNow());
  time_.advance(2s);
  ASSERT_TRUE(next.isDone());
  for (ScriptedModule* m : all()) EXPECT_TRUE(m->calls.back().fullResync) << m->name();
}

// At 1.5 s the profile's cursor is stored and the other exchanges are halfway through, so the
// change separates finished work from unfinished.
TEST_F(SyncProviderTest, ATokenChangeCancelsThePassWithoutStoringItsCursors) {
  recordRecentFullResyncs();
  SyncProvider& sync = ready();
  const uint64_t generation = sync.sessionGeneration();
  auto pass = launch(sync.syncNow());
  time_.advance(1500ms);  // the profile is done, the others are on the way
  session_->signIn("bob@example.com", "token-b");
  EXPECT_EQ(sync.sessionGeneration(), generation + 1);
  time_.advance(1s);
  ASSERT_TRUE(pass.isDone());
  EXPECT_FALSE(sync.isSyncing());
  EXPECT_EQ(sync.lastErrorKey(), std::nullopt);
  EXPECT_EQ(sync.failureCount(), 0);
  // Cancellation is silent but is no success either, so the time of the last sync stays empty.
  EXPECT_EQ(sync.lastSyncedAt(), std::nullopt);
  EXPECT_TRUE(cursor("profile").has_value());  // finished before the change
  for (const std::string& name : kOtherModules) {
    EXPECT_EQ(cursor(name), std::nullopt);
    EXPECT_EQ(cursor(name, "bob@example.com"), std::nullopt);
  }
  // The reminder pull shows up once in the log even though the pass was cancelled; the rebuild
  // doesn't.
  EXPECT_EQ(count("remote"), 1u);
  EXPECT_EQ(count("rebuild"), 0u);
}

TEST_F(SyncProviderTest, SignOutDuringAnExchangeEndsThePassSilentlyAndStopsTheTimer) {
  SyncProvider& sync = ready();
  auto pass = launch(sync.syncNow());
  time_.advance(1500ms);
  session_->signOut();
  // The state clears at sign-out, although the exchanges are still on their way until 2 s.
  EXPECT_FALSE(sync.isSyncing());
  EXPECT_FALSE(sync.canSyncByHand());
  time_.advance(1s);
  ASSERT_TRUE(pass.isDone());
  EXPECT_EQ(sync.lastErrorKey(), std::nullopt);
  EXPECT_EQ(sync.backoffUntil(), std::nullopt);
  EXPECT_EQ(cursor("tasks"), std::nullopt);
  EXPECT_EQ(lastFull("profile"), std::nullopt);  // no record is written under the ended session
  // Time for ten ticks of the 30 s timer; none may start a pass or leave a timer behind.
  time_.advance(5min);
  EXPECT_EQ(profile_->calls.size(), 1u);
  EXPECT_EQ(time_.timers().pendingCount(), 0u);
}

// A cancelled pass whose modules are slow to notice must end before anything of the next
// session runs: the closing steps of the old pass may not clear the new pass's state.
TEST_F(SyncProviderTest, NoOverlapAfterAQuickSignOutAndSignIn) {
  // The old pass now runs the profile until 10 s and the others until 20 s, which leaves room for
  // a sign-out at 12 s and a sign-in at 13 s.
  for (ScriptedModule* m : all()) m->duration = 10s;
  SyncProvider& sync = ready();
  auto old = launch(sync.syncNow());
  time_.advance(12s);  // profile done; the others end at 20 s
  session_->signOut();
  time_.advance(1s);
  session_->signIn("bob@example.com", "token-b");
  sync.onAppResumed();
  EXPECT_TRUE(sync.isSyncing());
  time_.advance(6s);
  EXPECT_EQ(profile_->calls.size(), 1u);  // the new pass waits for the old one
  time_.advance(1s);                      // which ends now, cancelled
  ASSERT_TRUE(old.isDone());
  EXPECT_TRUE(sync.isSyncing());  // its end leaves the new pass's state alone
  EXPECT_EQ(profile_->calls.size(), 2u);
  // A whole pass of the new session: 10 s for the profile and 10 s for the others.
  time_.advance(20s);
  EXPECT_FALSE(sync.isSyncing());
  for (ScriptedModule* m : all()) EXPECT_EQ(m->maxRunning, 1) << m->name();
  // The old modules did finish, but after their session had ended, so nothing is stored for the
  // first account.
  EXPECT_EQ(cursor("tasks"), std::nullopt);
  EXPECT_TRUE(cursor("tasks", "bob@example.com").has_value());
  EXPECT_EQ(profile_->calls[1].token, "token-b");
}

// Both the sign-out wipe and the seeding of the next session must wait until the old pass ends at
// 20 s, or its modules could still be writing underneath them.
TEST_F(SyncProviderTest, TheSignInSeedingWaitsForTheCancelledPassBeforeItGoesOn) {
  for (ScriptedModule* m : all()) m->duration = 10s;
  SyncProvider& sync = ready();
  auto old = launch(sync.syncNow());
  time_.advance(12s);
  session_->signOut();
  auto wipe = launch(sync.awaitIdle());  // the sign-out wipe
  EXPECT_FALSE(wipe.isDone());
  session_->signIn("bob@example.com", "token-b");
  auto seed = launch(sync.beginSessionSeed());
  // Beginning the seed closes the gate at once, before the old pass has ended, which is what holds
  // back the resume that follows.
  EXPECT_FALSE(sync.modulesReady());
  sync.onAppResumed();  // held while the seeding runs
  time_.advance(7s);
  EXPECT_FALSE(seed.isDone());
  time_.advance(1s);
  ASSERT_TRUE(old.isDone());
  EXPECT_TRUE(wipe.isDone());
  EXPECT_TRUE(seed.isDone());
  EXPECT_EQ(profile_->calls.size(), 1u);
  sync.markModulesReady(false);
  // The held resume is not made up for when the gate opens with false, so the full resync is the
  // first pass of the new session.
  EXPECT_FALSE(sync.isSyncing());
  auto resync = launch(sync.fullResyncNow());
  time_.advance(20s);
  ASSERT_TRUE(resync.isDone());
  for (ScriptedModule* m : all()) {
    EXPECT_TRUE(m->calls.back().fullResync);
    EXPECT_EQ(m->maxRunning, 1);
  }
}

// Each trigger counts only once the modules are ready, and a started pass calls the profile at
// once, so its call count shows when a pass began.
TEST_F(SyncProviderTest, TimerResumeAndReadinessDecideWhenPassesRun) {
  SyncProvider& sync = make();
  sync.onAppResumed();
  time_.advance(1min);
  EXPECT_TRUE(profile_->calls.empty());  // modules not ready
  // Without the false argument, marking the modules ready starts a pass itself.
  sync.markModulesReady();
  EXPECT_EQ(profile_->calls.size(), 1u);
  time_.advance(29s);
  EXPECT_EQ(profile_->calls.size(), 1u);
  time_.advance(1s);  // 30 s tick
  EXPECT_EQ(profile_->calls.size(), 2u);
  // Lets the timed pass end first; a resume during it would not call the profile right away.
  time_.advance(2s);
  sync.onAppResumed();
  EXPECT_EQ(profile_->calls.size(), 3u);
  time_.advance(2s);

  // Signed out: requests only start the calendar import, forced while the events module is shown.
  session_->signOut();
  settings_.setLastSelectedModule(3);
  const size_t imports = calendars_->forced.size();
  EXPECT_TRUE(launch(sync.syncNow()).isDone());
  EXPECT_TRUE(launch(sync.requestManualSync()).isDone());
  // The two signed-out requests together add a single import.
  ASSERT_EQ(calendars_->forced.size(), imports + 1);
  EXPECT_TRUE(calendars_->forced.back());
  EXPECT_EQ(profile_->calls.size(), 3u);
  EXPECT_FALSE(calendars_->forced.front());
}

// A holder added between passes needs no new provider; it takes its place behind the modules that
// are already there.
TEST_F(SyncProviderTest, AHolderAddedLaterJoinsTheNextPassAfterTheOthers) {
  modules_.resize(1);  // tasks only
  SyncProvider& sync = ready();
  auto first = launch(sync.syncNow());
  time_.advance(2s);
  ASSERT_TRUE(first.isDone());
  log_.clear();
  int prunes = 0;
  // The first function is the exchange and the second the prune. The exchange returns without
  // waiting, unlike the scripted modules.
  sync.addModule(std::make_shared<FunctionSyncModuleHolder>(
      "later",
      [this](SyncExchangeRequest request) -> Task<DateTime> {
        log_.push_back("later+" + request.token);
        co_return DateTime::now();
      },
      [&prunes](DateTime) -> Task<void> {
        ++prunes;
        co_return;
      }));
  auto next = launch(sync.syncNow());
  time_.advance(2s);
  ASSERT_TRUE(next.isDone());
  EXPECT_EQ(log_[0], "profile+");
  // Entries 0 to 2 are "profile+", "profile-" and "tasks+", so the new holder starts fourth.
  EXPECT_EQ(log_[3], "later+token-a");
  // It finished the moment it started, at 1 s into the pass, while tasks took until 2 s.
  EXPECT_EQ(cursor("later"), DateTime::now().subtract(1s));
  EXPECT_EQ(prunes, 1);  // never fully resynced before
  EXPECT_EQ(lastFull("later"), DateTime::now());
}

// Checks which errors keep their own key and which fall back to "syncFailed". It needs no
// provider, so it stands outside the fixture.
TEST(SyncProviderRules, SyncErrorKeys) {
  struct Case {
    std::exception_ptr error;
    std::string key;
  };
  // With a single argument the text itself serves as the key. When a key is given it wins over the
  // message, so "requestTimedOut" with the key "requestFailed" falls back. A runtime_error falls
  // back even if its text matches a known key.
  const std::vector<Case> cases = {
      {std::make_exception_ptr(CommonRepositoryException::withKey("requestTimedOut")),
       "requestTimedOut"},
      {std::make_exception_ptr(CommonRepositoryException("x", "backendUnavailable")),
       "backendUnavailable"},
      {std::make_exception_ptr(CommonRepositoryException("invalidBackendResponse")),
       "invalidBackendResponse"},
      {std::make_exception_ptr(CommonRepositoryException("requestTimedOut", "requestFailed")),
       "syncFailed"},
      {std::make_exception_ptr(CommonRepositoryException::withKey("requestFailed")), "syncFailed"},
      {std::make_exception_ptr(std::runtime_error("backendUnavailable")), "syncFailed"},
  };
  for (const Case& c : cases) EXPECT_EQ(SyncProvider::syncErrorKey(c.error), c.key);
}

}  // namespace
}  // namespace quorvel::testing
