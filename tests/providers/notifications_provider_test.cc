#include "app/providers/notifications_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/common/async/block_on.h"
#include "app/common/async/fake_timer_service.h"
#include "tests/support/fake_notification_layer.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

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
    d.isSignedIn = [this] { return signedIn; };
    d.readAccountEmail = [this] { return email; };
    d.readAllTasks = [this] {
      ++reads;
      return tasks;
    };
    d.layer = layer;
    d.preferences = preferences;
    provider = std::make_unique<NotificationsProvider>(std::move(d));
    provider->setShowWindow([this](std::string token) { shownWindows.push_back(token); });
  }

  TaskPtr task(std::string id, DateTime time, std::string text = "Pay rent") {
    auto made = std::make_shared<TaskItem>();
    made->id = std::move(id);
    made->text = std::move(text);
    made->notifications = {time};
    return made;
  }
  DateTime in(std::chrono::microseconds delay) { return DateTime::now().add(delay); }
  void init() { blockOn(provider->init()); }
  size_t armed() { return provider->service().localReminderTimerCount(); }

  ZoneGuard zone{"Europe/Berlin"};
  ScopedFakeTime time;
  ReminderSource auth;
  ReminderSource tasksHolder;
  AppLifecycle lifecycle;
  bool signedIn = true;
  std::optional<std::string> email = "ann@example.com";
  std::vector<TaskPtr> tasks;
  int reads = 0;
  std::vector<std::string> shownWindows;
  std::shared_ptr<FakeNotificationLayer> layer = std::make_shared<FakeNotificationLayer>();
  std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
  std::unique_ptr<NotificationsProvider> provider;
};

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
  blockOn(provider->state().markReminderDelivered(DateTime::now(), id, "ann@example.com"));
  init();
  const int readsBefore = reads;

  time.advance(10min);
  EXPECT_TRUE(layer->shown.empty());
  EXPECT_EQ(reads, readsBefore);
}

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
    if (i > 0) time.advance(15ms);
    tasks.push_back(task("t" + std::to_string(i), in(1h)));
    tasksHolder.notify();
  }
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
  auth.notify();
  EXPECT_EQ(armed(), 0u);
  EXPECT_FALSE(provider->notificationsPermitted());
  tasksHolder.notify();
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
  EXPECT_THROW(init(), std::runtime_error);
  EXPECT_FALSE(provider->isInitialized());
  EXPECT_EQ(armed(), 0u);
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

  layer->click(" " + first + " ", "token-1");
  layer->click(second);
  EXPECT_THAT(shownWindows, ::testing::ElementsAre("token-1", ""));
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(provider->consumePendingNotificationTarget(),
            NotificationTarget(ReminderItemType::note, "n1"));
  EXPECT_EQ(provider->consumePendingNotificationTarget(), std::nullopt);

  // A notice that names no item only brings the window forward; an empty payload does nothing.
  layer->click("shared-action-42");
  layer->click("  ");
  EXPECT_EQ(shownWindows.size(), 3u);
  EXPECT_EQ(provider->consumePendingNotificationTarget(), std::nullopt);

  // Reminder actions wait for their handler.
  layer->respond({"reminder.done", first, ""});
  std::vector<ReminderAction> actions;
  provider->setOnReminderAction(
      [&](ReminderAction action, NotificationTarget) { actions.push_back(action); });
  layer->respond({"reminder.unknown", first, ""});
  layer->respond({"reminder.snooze.hour", first, ""});
  EXPECT_THAT(actions, ::testing::ElementsAre(ReminderAction::done, ReminderAction::snoozeHour));
  listening.disconnect();
}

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

}  // namespace
}  // namespace quorvel::testing
