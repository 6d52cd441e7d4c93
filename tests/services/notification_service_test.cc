/*
 * Checks two parts of the notification service without a bus: the number derived from a payload,
 * and the table of local reminder timers, driven by a fake clock.
 */
#include "app/services/notifications/notification_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "tests/support/fake_notification_layer.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

TEST(NotificationServiceTest, IdsComeFromTheDigestOfThePayload) {
  // The literal pins the mapping itself; comparing two calls with each other would accept a
  // different digest too.
  EXPECT_EQ(NotificationService::notificationId("abc"), 697'908'790);
  EXPECT_EQ(NotificationService::notificationId("abc"), NotificationService::notificationId("abc"));
  for (const char* payload : {"", "task-reminder:a:2024-05-01T08:00:00.000Z", "x", "yz"})
    EXPECT_GE(NotificationService::notificationId(payload), 0) << payload;
}

TEST(NotificationServiceTest, TheFirstOfEqualIdsIsArmedAndPastOnesAreNot) {
  ScopedFakeTime time;
  NotificationService service(std::make_shared<FakeNotificationLayer>());
  const DateTime now = DateTime::now();
  std::vector<std::string> due;
  service.replaceLocalReminderTimers(
      {ReminderNotification("b", "", "", now.add(3h)),
       ReminderNotification("a", "first", "", now.add(1h)),
       ReminderNotification("c", "other", "", now.add(1h)),
       ReminderNotification("a", "second", "", now.add(1h)),
       ReminderNotification("past", "", "", now.subtract(1min))},
      [&](const ReminderNotification& reminder) { due.push_back(reminder.title()); });
  // Five go in and three are armed: the second "a" and the one a minute in the past are left out.
  EXPECT_EQ(service.localReminderTimerCount(), 3u);
  time.advance(3h);
  // The two due after one hour fire in list order, then "b" after three hours with its empty
  // title.
  EXPECT_THAT(due, ::testing::ElementsAre("first", "other", ""));
  EXPECT_EQ(service.localReminderTimerCount(), 0u);

  service.replaceLocalReminderTimers({ReminderNotification("c", "", "", DateTime::now().add(1h))},
                                     [&](const ReminderNotification&) { due.push_back("c"); });
  // An empty list cancels "c", so passing its hour adds nothing.
  service.replaceLocalReminderTimers({}, [&](const ReminderNotification&) {});
  time.advance(2h);
  EXPECT_EQ(due.size(), 3u) << "a replaced table forgets the old timers";
}

}  // namespace
}  // namespace quorvel::testing
