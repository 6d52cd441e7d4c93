/*
 * Drives a NotificationsProvider through fakes and checks local timers, clicks, remote pulls and
 * the permission prompt. The fixture hands the provider callbacks into its own fields, so a test
 * changes the session or the tasks in place, then signals the change, advances the fake clock or
 * pulls. Results are read from the fake layer, the recorded repository calls, the stored
 * preferences and a count of task reads that stands for rebuilds. Timers and pulls share the
 * delivered marks kept per e-mail, so several tests run one path before the other. Neither path
 * does anything until init() has succeeded.
 */
#include "app/providers/notifications_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/common/async/block_on.h"
#include "app/common/async/delay.h"
#include "app/common/async/fake_timer_service.h"
#include "app/common/async/spawn.h"
#include "app/common/common_repository_exception.h"
#include "tests/support/fake_notification_layer.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// Answers the scripted pulls in turn and keeps what each one asked with.
struct ScriptedReminders : ReminderNotificationsRepository {
  struct Call {
    std::string token, clientId, tokenType;
    std::optional<DateTime> cursor;
  };
  Task<ReminderNotificationsPullResult> pullReminders(std::string token, std::string clientId,
                                                      std::optional<DateTime> cursor,
                                                      std::string tokenType) override {
    // Recorded before the delay and the throw, so a pull that is still waiting or that fails
    // counts as a call too.
    calls.push_back({token, clientId, tokenType, cursor});
    // Under the fake clock this holds the pull open until a test advances one second, which leaves
    // room to try a second pull meanwhile.
    if (slow) co_await delay(std::chrono::seconds(1));
    if (failure) throw CommonRepositoryException(*failure);
    co_return reply;
  }
  std::vector<Call> calls;
  // The same reply is given to each pull until a test replaces it, whatever cursor was asked with.
  // Tests of repeated notices depend on that.
  ReminderNotificationsPullResult reply{DateTime::parse("2024-05-01T09:00:00Z"), {}, {}};
  std::optional<std::string> failure;
  bool slow = false;
};

// Counts the store's change hook, so a test can tell one combined write from many small ones.
struct CountingPreferences : MemoryPreferenceStore {
  void changed() override { ++changes; }
  int changes = 0;
};

// Makes notifyListeners callable from a test. One instance plays the session and another the tasks
// module.
struct ReminderSource : ChangeNotifier {
  void notify() { notifyListeners(); }
};

class NotificationsProviderTest : public ::testing::Test {
 protected:
  NotificationsProviderTest() {
    NotificationsProviderDependencies d;
    d.auth = &auth;
    d.modules = {&tasksHolder};
    d.lifecycle = &lifecycle;
    // The callbacks read the fixture's fields when they are called, so a test can sign out or drop
    // the token after the provider has been built.
    d.isSignedIn = [this] { return signedIn; };
    d.readAccountEmail = [this] { return email; };
    d.readAccessToken = [this] { return token; };
    d.reminders = reminders;
    d.readAllTasks = [this] {
      // Each rebuild reads the tasks through here, so tests compare this count before and after a
      // step to see whether a rebuild took place.
      ++reads;
      return tasks;
    };
    d.layer = layer;
    d.preferences = preferences;
    provider = std::make_unique<NotificationsProvider>(std::move(d));
    provider->setShowWindow([this](std::string token) { shownWindows.push_back(token); });
  }

  // Gives the task a single reminder time. The id and that time go into the reminder id that tests
  // build with buildId.
  TaskPtr task(std::string id, DateTime time, std::string text = "Pay rent") {
    auto made = std::make_shared<TaskItem>();
    made->id = std::move(id);
    made->text = std::move(text);
    made->notifications = {time};
    return made;
  }
  // Counts from the current fake time. Two calls name the same moment only while the clock stands
  // still, so a test that needs the moment after advancing keeps it in a local first.
  DateTime in(std::chrono::microseconds delay) { return DateTime::now().add(delay); }
  void init() { blockOn(provider->init()); }
  void pull() { blockOn(provider->syncRemoteNotifications()); }
  // Compares instants, not their zone or text form. A missing value gives false, so an absent
  // cursor fails the expectation instead of being dereferenced.
  static bool sameMoment(const std::optional<DateTime>& a, const DateTime& b) {
    return a && a->isAtSameMomentAs(b);
  }
  // Reads under the fixed address, not under the email field, so it still works after a test has
  // cleared that field.
  std::optional<DateTime> storedCursor() {
    return blockOn(provider->state().readRemoteReminderCursor("ann@example.com"));
  }
  size_t armed() { return provider->service().localReminderTimerCount(); }

  // The zone and the fake clock come first so that they are in place before the other members are
  // built and are still there when those are destroyed.
  ZoneGuard zone{"Europe/Berlin"};
  ScopedFakeTime time;
  ReminderSource auth;
  ReminderSource tasksHolder;
  AppLifecycle lifecycle;
  bool signedIn = true;
  std::optional<std::string> email = "ann@example.com";
  std::optional<std::string> token = "tok";
  std::shared_ptr<ScriptedReminders> reminders = std::make_shared<ScriptedReminders>();
  std::vector<TaskPtr> tasks;
  int reads = 0;
  std::vector<std::string> shownWindows;
  std::shared_ptr<FakeNotificationLayer> layer = std::make_shared<FakeNotificationLayer>();
  std::shared_ptr<CountingPreferences> preferences = std::make_shared<CountingPreferences>();
  // Declared last and so destroyed first: it holds plain pointers to auth, tasksHolder and
  // lifecycle, which must outlive it.
  std::unique_ptr<NotificationsProvider> provider;
};

// Follows one reminder from timer to mark. The payload is the reminder id, the numeric
// notification id is derived from that payload, and the delivered mark is stored under the same
// string, so a change to buildId affects all three.
TEST_F(NotificationsProviderTest, ADueReminderIsShownOnceAndMarkedForTheUser) {
  const DateTime due = in(10min);
  tasks = {task("t1", due)};
  init();
  EXPECT_TRUE(provider->isInitialized());
  EXPECT_EQ(armed(), 1u);

  time.advance(10min);
  ASSERT_EQ(layer->shown.size(), 1u);
  EXPECT_EQ(layer->shown[0].title, "Pay rent");
  EXPECT_EQ(layer->shown[0].body, std::nullopt);
  EXPECT_EQ(layer->shown[0].payload,
            ReminderNotification::buildId("t1", ReminderItemType::task, due));
  EXPECT_EQ(layer->shown[0].id, NotificationService::notificationId(layer->shown[0].payload));
  EXPECT_TRUE(
      blockOn(provider->state().wasReminderDelivered(layer->shown[0].payload, "ann@example.com")));
  // The rebuild after the delivery finds nothing left ahead.
  EXPECT_EQ(armed(), 0u);
}

TEST_F(NotificationsProviderTest, AMarkedReminderFiresWithoutNotificationOrRebuild) {
  tasks = {task("t1", in(10min))};
  const std::string id = ReminderNotification::buildId("t1", ReminderItemType::task, in(10min));
  // The mark is in the store before init() runs, as if the reminder had already been shown.
  blockOn(provider->state().markReminderDelivered(DateTime::now(), id, "ann@example.com"));
  init();
  // Taken after init(), which reads the tasks itself to arm the timers.
  const int readsBefore = reads;

  time.advance(10min);
  EXPECT_TRUE(layer->shown.empty());
  EXPECT_EQ(reads, readsBefore);
}

// A long wait is split into steps of at most 24 hours. For 72 hours the first step ends at 24 and
// arms the next one. After 47 more hours, at hour 71, nothing has been shown, and the last hour
// brings the single notification.
TEST_F(NotificationsProviderTest, AFarReminderWaitsInDaysAtMost) {
  tasks = {task("t1", in(72h))};
  init();
  EXPECT_EQ(time.timers().nextDueIn(), std::chrono::microseconds(24h));
  time.advance(24h);
  EXPECT_EQ(armed(), 1u);
  EXPECT_EQ(time.timers().nextDueIn(), std::chrono::microseconds(24h));
  time.advance(47h);
  EXPECT_TRUE(layer->shown.empty());
  time.advance(1h);
  EXPECT_EQ(layer->shown.size(), 1u);
}

TEST_F(NotificationsProviderTest, ABurstOfEditsRebuildsOnce200msAfterTheLast) {
  init();
  const int readsBefore = reads;
  for (int i = 0; i < 10; ++i) {
    // Nine gaps of 15 ms put the last edit 135 ms after the first, inside the 200 ms wait, so no
    // rebuild falls between two edits.
    if (i > 0) time.advance(15ms);
    tasks.push_back(task("t" + std::to_string(i), in(1h)));
    tasksHolder.notify();
  }
  // This is 334 ms after the first edit. A wait that did not restart with each edit would have run
  // out by now.
  time.advance(199ms);
  EXPECT_EQ(reads, readsBefore);
  time.advance(1ms);
  EXPECT_EQ(reads, readsBefore + 1);
  EXPECT_EQ(armed(), 10u);
}

TEST_F(NotificationsProviderTest, SignedOutUsersAndGuestsHaveNoTimers) {
  tasks = {task("t1", in(1h))};
  init();
  ASSERT_EQ(armed(), 1u);
  signedIn = false;
  // No time is advanced before the next check: a session change clears the timers at once, unlike
  // a task edit, which waits 200 ms.
  auth.notify();
  EXPECT_EQ(armed(), 0u);
  EXPECT_FALSE(provider->notificationsPermitted());
  tasksHolder.notify();
  // Long enough for both the delayed rebuild and the reminder's own time to pass.
  time.advance(1h);
  EXPECT_EQ(armed(), 0u);
  EXPECT_TRUE(layer->shown.empty());

  // A guest: a session without an account e-mail.
  signedIn = true;
  email.reset();
  auth.notify();
  EXPECT_EQ(armed(), 0u);
  EXPECT_TRUE(blockOn(provider->requestPermissionFromUser()));
  EXPECT_EQ(armed(), 0u);
}

TEST_F(NotificationsProviderTest, NothingIsScheduledBeforeInitOrWhenTheServiceCannotStart) {
  tasks = {task("t1", in(1h))};
  layer->failInitialize = true;
  tasksHolder.notify();
  blockOn(provider->rebuildLocalReminders(true));
  EXPECT_EQ(armed(), 0u);
  // The layer's failure reaches the caller of init() as an exception and leaves the provider
  // uninitialized.
  EXPECT_THROW(init(), std::runtime_error);
  EXPECT_FALSE(provider->isInitialized());
  EXPECT_EQ(armed(), 0u);
  // The layer is still set to fail, yet this call does not throw, and the count of one shows that
  // the layer was not asked again.
  init();  // runs once
  EXPECT_EQ(layer->initializeCalls, 1);
}

TEST_F(NotificationsProviderTest, AFailedShowIsNotMarkedAndNotRetried) {
  tasks = {task("t1", in(10min))};
  init();
  layer->failShow = true;
  const int readsBefore = reads;
  time.advance(10min);
  EXPECT_EQ(reads, readsBefore);
  layer->failShow = false;
  // The clock now stands exactly at the reminder's time. A rebuild arms only what is still ahead,
  // so the missed reminder does not come back although the layer works again.
  blockOn(provider->rebuildLocalReminders(true));
  time.advance(1h);
  EXPECT_TRUE(layer->shown.empty());
}

TEST_F(NotificationsProviderTest, AClickShowsTheWindowAndLeavesTheItemPending) {
  init();
  int notified = 0;
  auto listening = provider->addListener([&] { ++notified; });
  const std::string first = ReminderNotification::buildId("t1", ReminderItemType::task, in(1h));
  const std::string second = ReminderNotification::buildId("n1", ReminderItemType::note, in(1h));

  // The spaces around the payload are trimmed before the id is parsed. The activation token is
  // passed on to the window callback.
  layer->click(" " + first + " ", "token-1");
  // Without a token the window callback gets an empty string. This click also replaces the target
  // left by the first one, so only the note is pending below.
  layer->click(second);
  EXPECT_THAT(shownWindows, ::testing::ElementsAre("token-1", ""));
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(provider->consumePendingNotificationTarget(),
            NotificationTarget(ReminderItemType::note, "n1"));
  EXPECT_EQ(provider->consumePendingNotificationTarget(), std::nullopt);

  // A notice that names no item only brings the window forward; an empty payload does nothing.
  layer->click("shared-action-42");
  // The window count of three is made up of the two item clicks and the shared action. The blank
  // payload adds none.
  layer->click("  ");
  EXPECT_EQ(shownWindows.size(), 3u);
  EXPECT_EQ(provider->consumePendingNotificationTarget(), std::nullopt);

  // Reminder actions wait for their handler.
  layer->respond({"reminder.done", first, ""});
  std::vector<ReminderAction> actions;
  provider->setOnReminderAction(
      [&](ReminderAction action, NotificationTarget) { actions.push_back(action); });
  // An unknown action id is dropped, so three responses lead to two handler calls, with the one
  // that arrived before the handler first.
  layer->respond({"reminder.unknown", first, ""});
  layer->respond({"reminder.snooze.hour", first, ""});
  EXPECT_THAT(actions, ::testing::ElementsAre(ReminderAction::done, ReminderAction::snoozeHour));
  listening.disconnect();
}

// Only a change between foreground and background rebuilds, and it does so without the delay used
// for edits. Inactive already counts as background, so going on to hidden reads nothing.
TEST_F(NotificationsProviderTest, TheForegroundChangingRebuildsAtOnce) {
  init();
  int readsBefore = reads;
  lifecycle.setState(AppLifecycleState::inactive);
  EXPECT_EQ(reads, readsBefore + 1);
  EXPECT_FALSE(provider->isForeground());
  lifecycle.setState(AppLifecycleState::hidden);  // still in the background
  EXPECT_EQ(reads, readsBefore + 1);
  lifecycle.setState(AppLifecycleState::resumed);
  EXPECT_EQ(reads, readsBefore + 2);
  EXPECT_TRUE(provider->isForeground());
}

TEST_F(NotificationsProviderTest, APullShowsEachReminderAndNoticeOnceAndMovesTheCursor) {
  const DateTime due = in(10min);
  tasks = {task("t1", due)};
  const std::string reminderId = ReminderNotification::buildId("t1", ReminderItemType::task, due);
  // Has the same id as the local reminder of the task, which lets the mark left by the pull
  // silence the local timer later.
  reminders->reply.notifications = {ReminderNotification(reminderId, "Pay rent", "", due)};
  reminders->reply.sharedActions = {
      SharedActionNotification("shared-1", "Quorvel", "Bo added milk", in(-5min))};
  init();
  const std::string clientId = blockOn(provider->state().readOrCreateClientId());
  int notified = 0;
  auto listening = provider->addListener([&] { ++notified; });

  pull();
  ASSERT_EQ(reminders->calls.size(), 1u);
  // Nothing has been stored yet, so the first pull asks without a cursor. The second one below has
  // to send the cursor of the first reply, 1 May, and then store 2 May.
  EXPECT_EQ(reminders->calls[0].cursor, std::nullopt);
  EXPECT_EQ(reminders->calls[0].clientId, clientId);
  EXPECT_EQ(reminders->calls[0].token, "tok");
  EXPECT_EQ(reminders->calls[0].tokenType, "Bearer");
  // Reminders are shown before shared actions, so the indexes below are fixed.
  ASSERT_EQ(layer->shown.size(), 2u);
  EXPECT_EQ(layer->shown[0].payload, reminderId);
  EXPECT_EQ(layer->shown[1].title, "Quorvel");
  EXPECT_EQ(layer->shown[1].payload, "shared-1");
  EXPECT_TRUE(sameMoment(storedCursor(), reminders->reply.cursor));
  EXPECT_EQ(notified, 1);
  EXPECT_FALSE(provider->isPullRunning());

  // The local timer of the pulled reminder finds it marked; a repeated reply shows nothing.
  time.advance(10min);
  reminders->reply.cursor = DateTime::parse("2024-05-02T09:00:00Z");
  pull();
  EXPECT_EQ(layer->shown.size(), 2u);
  ASSERT_EQ(reminders->calls.size(), 2u);
  EXPECT_TRUE(sameMoment(reminders->calls[1].cursor, DateTime::parse("2024-05-01T09:00:00Z")));
  EXPECT_EQ(reminders->calls[1].clientId, clientId);
  EXPECT_TRUE(sameMoment(storedCursor(), DateTime::parse("2024-05-02T09:00:00Z")));
  // The listener refers to a local of this test, while the provider belongs to the fixture and
  // outlives the test body.
  listening.disconnect();
}

// A large reply must not rewrite the preferences once per notice: the marks and the cursor go
// to the store in one change, and a reminder the reply repeats is shown once.
TEST_F(NotificationsProviderTest, APullOfManyNoticesWritesThePreferencesOnce) {
  init();
  std::vector<ReminderNotification> pulled;
  for (int i = 0; i < 200; ++i) {
    pulled.emplace_back("r" + std::to_string(i), "Reminder", "", in(-1min));
  }
  // The reply now holds 201 reminders with one id twice. With the shared action that makes 202
  // notices, of which 201 are shown and marked.
  pulled.push_back(pulled.front());
  reminders->reply.notifications = pulled;
  reminders->reply.sharedActions = {SharedActionNotification("shared-1", "Quorvel", "", in(0min))};
  // Creating the client id writes to the store as well. Doing it before the counter is reset keeps
  // that write out of the count.
  blockOn(provider->state().readOrCreateClientId());
  preferences->changes = 0;

  pull();
  EXPECT_EQ(layer->shown.size(), 201u);
  EXPECT_EQ(preferences->changes, 1);
  EXPECT_EQ(preferences->getStringList(NotificationStateRepository::deliveredKey("ann@example.com"))
                ->size(),
            201u);
  EXPECT_TRUE(sameMoment(storedCursor(), reminders->reply.cursor));

  pull();
  EXPECT_EQ(layer->shown.size(), 201u);
  // The repeated pull marks nothing new but still costs one change.
  EXPECT_EQ(preferences->changes, 2);
}

TEST_F(NotificationsProviderTest, AReminderShownByItsTimerIsNotShownAgainByThePull) {
  const DateTime due = in(10min);
  tasks = {task("t1", due)};
  init();
  time.advance(10min);
  ASSERT_EQ(layer->shown.size(), 1u);
  reminders->reply.notifications = {ReminderNotification(
      ReminderNotification::buildId("t1", ReminderItemType::task, due), "Pay rent", "", due)};
  pull();
  EXPECT_EQ(layer->shown.size(), 1u);
}

TEST_F(NotificationsProviderTest, AFailedPullKeepsTheCursorAndNeverThrows) {
  init();
  const DateTime kept = DateTime::parse("2024-04-01T00:00:00Z");
  // A cursor is stored beforehand so that the test can tell a kept cursor from one that was
  // cleared or overwritten.
  blockOn(provider->state().writeRemoteReminderCursor(kept, "ann@example.com"));
  reminders->failure = "Notification endpoint did not return a valid cursor.";
  int notified = 0;
  auto listening = provider->addListener([&] { ++notified; });
  pull();
  EXPECT_EQ(reminders->calls.size(), 1u);
  EXPECT_TRUE(sameMoment(storedCursor(), kept));
  // Listeners hear of the end of a failed pull too, and the running flag is cleared.
  EXPECT_EQ(notified, 1);
  EXPECT_FALSE(provider->isPullRunning());
  listening.disconnect();
}

TEST_F(NotificationsProviderTest, ANoticeThatCannotBeShownStaysUnmarkedAndThePullGoesOn) {
  init();
  reminders->reply.sharedActions = {SharedActionNotification("shared-1", "Quorvel", "", in(0min))};
  layer->failShow = true;
  pull();
  // The cursor moves on even though the notice was not shown. The second pull can show it because
  // the scripted reply repeats it and no mark stands in the way.
  EXPECT_TRUE(sameMoment(storedCursor(), reminders->reply.cursor));
  EXPECT_FALSE(blockOn(provider->state().wasReminderDelivered("shared-1", "ann@example.com")));
  layer->failShow = false;
  pull();
  EXPECT_EQ(layer->shown.size(), 1u);
}

TEST_F(NotificationsProviderTest, NoPullBeforeInitSignedOutWithoutTokenOrWhileOneRuns) {
  pull();
  init();
  signedIn = false;
  pull();
  signedIn = true;
  // An absent token and an empty one are treated alike: neither reaches the repository.
  for (std::optional<std::string> missing :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    token = missing;
    pull();
  }
  token = "tok";
  email = std::nullopt;
  pull();
  EXPECT_TRUE(reminders->calls.empty());

  email = "ann@example.com";
  reminders->slow = true;
  // Runs up to the delay in the scripted repository and returns here with the pull still open.
  spawn(provider->syncRemoteNotifications(), "first pull");
  EXPECT_TRUE(provider->isPullRunning());
  // Not queued either: after the first pull has finished, the repository has still seen a single
  // call.
  pull();  // dropped
  time.advance(1s);
  EXPECT_EQ(reminders->calls.size(), 1u);
  EXPECT_FALSE(provider->isPullRunning());
  EXPECT_TRUE(sameMoment(storedCursor(), reminders->reply.cursor));
}

TEST_F(NotificationsProviderTest, ThePermissionPromptIsNeverOfferedAndItsAnswersAreKept) {
  init();
  EXPECT_FALSE(provider->shouldExplainNotificationPermission());
  // Closing the prompt without a choice counts as answered and snoozes it for 24 hours.
  blockOn(provider->answerNotificationPermissionPrompt(std::nullopt));
  EXPECT_TRUE(provider->permissionPromptAnswered());
  const auto snoozed = preferences->getString(NotificationStateRepository::kPromptSnoozedUntilKey);
  ASSERT_TRUE(snoozed);
  EXPECT_TRUE(sameMoment(DateTime::parse(*snoozed), DateTime::now().add(24h)));
  // The moment is stored as UTC text although the test runs in Berlin time, so the stored value
  // does not depend on the zone.
  EXPECT_EQ(snoozed->back(), 'Z');
  EXPECT_TRUE(sameMoment(provider->permissionPromptSnoozedUntil(), DateTime::now().add(24h)));

  blockOn(provider->answerNotificationPermissionPrompt(NotificationPermissionPromptResult::never));
  EXPECT_TRUE(provider->permissionPromptSuppressed());
  EXPECT_EQ(preferences->getBool(NotificationStateRepository::kPromptSuppressedKey), true);

  // No change is signalled for this task, so the timer counted below must come from the rebuild
  // that the allow answer starts.
  tasks = {task("t1", in(1h))};
  blockOn(provider->answerNotificationPermissionPrompt(NotificationPermissionPromptResult::allow));
  EXPECT_EQ(armed(), 1u);
  EXPECT_TRUE(blockOn(provider->allowNotificationsFromPrompt()));
  EXPECT_FALSE(provider->shouldExplainNotificationPermission());
}

}  // namespace
}  // namespace quorvel::testing
