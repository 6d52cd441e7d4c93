/*
 * Checks what answering a reminder does, first as plain arithmetic and then against stored tasks.
 * The first two tests call the snooze functions directly with fixed instants, one for the new time
 * and one for the rebuilt notification list. The last test sends actions through the holder and
 * reads the tasks back from its repository, so it covers the same rules end to end.
 */
#include "app/providers/tasks/reminder_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/providers/tasks_provider_fixture.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;

DateTime utc(const char* text) { return DateTime::parse(text); }

TEST(ReminderSnoozeTest, AnHourIsExactAndTomorrowIsNineOClockLocalAcrossDaylightSaving) {
  // The expected instants below hold for Berlin's clock changes, so the zone has to be set before
  // toLocal() is called.
  ZoneGuard zone("Europe/Berlin");
  struct Case {
    const char* what;
    ReminderAction action;
    DateTime now;
    DateTime expected;
  };
  // Tomorrow is a calendar step, not 24 hours: 21:00 UTC on 26 October is 23:00 CEST, and 09:00 on
  // the 27th is already CET, so 08:00 UTC. Counting from the UTC date would put the after-midnight
  // case on 15 June instead of the 16th.
  const std::vector<Case> cases = {
      // 01:30 CET on the day clocks go forward: an hour later it is 03:30 CEST.
      {"hour, spring forward", ReminderAction::snoozeHour, utc("2024-03-31T00:30:00Z"),
       utc("2024-03-31T01:30:00Z")},
      // 02:30 CEST on the day clocks go back: an hour later it is 02:30 CET.
      {"hour, fall back", ReminderAction::snoozeHour, utc("2024-10-27T00:30:00Z"),
       utc("2024-10-27T01:30:00Z")},
      // The evening before the change: 09:00 CEST is 07:00 UTC.
      {"tomorrow, spring forward", ReminderAction::snoozeTomorrow, utc("2024-03-30T21:00:00Z"),
       utc("2024-03-31T07:00:00Z")},
      {"tomorrow, fall back", ReminderAction::snoozeTomorrow, utc("2024-10-26T21:00:00Z"),
       utc("2024-10-27T08:00:00Z")},
      // 00:30 local is already the next day in Berlin, while UTC is still on the day before.
      {"tomorrow, after local midnight", ReminderAction::snoozeTomorrow,
       utc("2024-06-14T22:30:00Z"), utc("2024-06-16T07:00:00Z")},
      {"tomorrow, end of year", ReminderAction::snoozeTomorrow, utc("2024-12-31T20:00:00Z"),
       utc("2025-01-01T08:00:00Z")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DateTime got = snoozedTo(c.action, c.now.toLocal());
    EXPECT_TRUE(got.isAtSameMomentAs(c.expected)) << got.toUtc() << " != " << c.expected;
    // The result must stay a local time, so comparing instants alone is not enough.
    EXPECT_FALSE(got.isUtc());
  }
}

TEST(ReminderSnoozeTest, RemindersAheadAreKeptInOrderAndTheNewTimeComesLast) {
  TaskItem task;
  const DateTime now = utc("2024-05-01T10:00:00Z");
  const DateTime newTime = utc("2024-05-01T11:00:00Z");
  task.notifications = {utc("2024-05-01T12:00:00Z"), utc("2024-05-01T09:00:00Z"), now,
                        newTime, utc("2024-05-01T10:30:00Z")};
  // 12:00 and 10:30 lie after now and keep their list order, unsorted. 09:00 and the entry equal
  // to now are dropped, and the 11:00 already in the list appears once, at the end.
  EXPECT_THAT(snoozedNotifications(task, now, newTime),
              ElementsAre(utc("2024-05-01T12:00:00Z"), utc("2024-05-01T10:30:00Z"), newTime));
}

class ReminderActionTest : public TasksProviderTest {};

TEST_F(ReminderActionTest, DoneCompletesOpenTasksAndSnoozeMovesTheDueDate) {
  ZoneGuard zone("UTC");
  start();
  const std::string inbox = holder->lists()[0]->id;
  const DateTime now = DateTime::now();
  auto open = add(inbox, "call",
                  {.dueDate = now, .notifications = {now.subtract(std::chrono::hours(1)),
                                                     now.add(std::chrono::hours(3))}});
  auto done = add(inbox, "done already");
  holder->reloadFromRepository();
  // The task is completed by a toggle first, so a done action that merely toggled would reopen it
  // below.
  awaitTask(holder->toggleTaskCompleted(repo().getTask(done->id)));

  awaitTask(applyReminderAction(*holder, ReminderAction::done, {ReminderItemType::task, done->id}));
  EXPECT_TRUE(repo().getTask(done->id)->completed) << "done twice does not reopen it";

  awaitTask(applyReminderAction(*holder, ReminderAction::snoozeHour, {ReminderItemType::task, open->id}));
  auto snoozed = repo().getTask(open->id);
  EXPECT_EQ(snoozed->dueDate, now.add(std::chrono::hours(1)));
  // The entry an hour in the past is gone, and the new time stands last although it is earlier
  // than the one kept.
  EXPECT_THAT(snoozed->notifications,
              ElementsAre(now.add(std::chrono::hours(3)), now.add(std::chrono::hours(1))));
  EXPECT_FALSE(snoozed->completed);

  awaitTask(applyReminderAction(*holder, ReminderAction::done, {ReminderItemType::task, open->id}));
  EXPECT_TRUE(repo().getTask(open->id)->completed);

  // Notes, events and unknown tasks change nothing.
  const auto before = repo().getTask(open->id);
  // The id belongs to a real task, so only the item type can stop this snooze.
  awaitTask(applyReminderAction(*holder, ReminderAction::snoozeTomorrow, {ReminderItemType::note, open->id}));
  awaitTask(applyReminderAction(*holder, ReminderAction::snoozeTomorrow, {ReminderItemType::task, "nope"}));
  EXPECT_EQ(repo().getTask(open->id)->version, before->version);
}

}  // namespace
}  // namespace quorvel::testing
