/*
 * Checks which reminders are due from tasks, notes and events, and when. nextTaskOccurrence moves
 * a past task time forward by its repetition, and collect gathers the times of all open items that
 * lie ahead and sorts them. The expected values depend on the time zone, so a ZoneGuard sets
 * Berlin before any local time is built.
 */
#include "app/providers/local_reminders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using Repeat = TaskRepeatInterval;

// Nine in the morning unless told otherwise, so most cases need only name the day.
DateTime localAt(int year, int month, int day, int hour = 9, int minute = 0) {
  return DateTime::local(year, month, day, hour, minute);
}

// The rolling goes by calendar steps in local time, not by fixed spans of hours, and the result
// must lie strictly after now.
TEST(LocalRemindersTest, PastTaskTimesRollByTheirRepetition) {
  ZoneGuard zone("Europe/Berlin");  // summer time starts on 31 March 2024
  struct Case {
    const char* what;
    Repeat repeat;
    DateTime time;
    DateTime now;
    std::optional<DateTime> expected;
  };
  // Each step starts from the result of the one before, so a day that was cut short stays short.
  // From 31 January 2023 the steps are 28 February and 28 March, not 31 March, and in a leap year
  // 29 February and 29 March. Yearly from 29 February 2024 gives 28 February 2025, which is past
  // on 1 March, and then 28 February 2026. Weekly from 1 May passes 8 May and stops at 15 May.
  const Case cases[] = {
      {"ahead: itself", Repeat::none, localAt(2024, 5, 2), localAt(2024, 5, 1),
       localAt(2024, 5, 2)},
      {"daily, now past nine", Repeat::daily, localAt(2024, 5, 1), localAt(2024, 5, 4, 10),
       localAt(2024, 5, 5)},
      {"daily, now before nine", Repeat::daily, localAt(2024, 5, 1), localAt(2024, 5, 4, 8),
       localAt(2024, 5, 4)},
      {"daily, exactly due: the next day", Repeat::daily, localAt(2024, 5, 1), localAt(2024, 5, 4),
       localAt(2024, 5, 5)},
      {"daily across summer time", Repeat::daily, localAt(2024, 3, 28), localAt(2024, 4, 2, 10),
       localAt(2024, 4, 3)},
      {"daily into winter time", Repeat::daily, localAt(2024, 10, 25), localAt(2024, 10, 27, 8),
       localAt(2024, 10, 27)},
      {"weekly set ten days ago", Repeat::weekly, localAt(2024, 5, 1), localAt(2024, 5, 11),
       localAt(2024, 5, 15)},
      {"monthly 31 January in March", Repeat::monthly, localAt(2023, 1, 31), localAt(2023, 3, 15),
       localAt(2023, 3, 28)},
      {"monthly 31 January in a leap year", Repeat::monthly, localAt(2024, 1, 31),
       localAt(2024, 3, 15), localAt(2024, 3, 29)},
      {"yearly 29 February", Repeat::yearly, localAt(2024, 2, 29), localAt(2025, 3, 1),
       localAt(2026, 2, 28)},
      {"custom is not rolled", Repeat::custom, localAt(2024, 5, 1), localAt(2024, 5, 4),
       std::nullopt},
      {"no repetition", Repeat::none, localAt(2024, 5, 1), localAt(2024, 5, 4), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto next = local_reminders::nextTaskOccurrence(c.time, c.repeat, c.now);
    EXPECT_EQ(next, c.expected);
    // A case without a next time has nothing more to check. Otherwise the time must stay local, or
    // later steps would lose the hour on the wall clock.
    if (next) {
      EXPECT_FALSE(next->isUtc());
    }
  }
  // Nine o'clock stays nine o'clock: the instants are an hour apart across the change.
  EXPECT_EQ(local_reminders::nextTaskOccurrence(localAt(2024, 3, 28), Repeat::daily,
                                                localAt(2024, 4, 2, 10))
                ->toUtc()
                .hour(),
            7);
}

class LocalRemindersCollectTest : public ::testing::Test {
 protected:
  // Stands before now, because members are initialised in order and the local time below needs the
  // zone in place.
  ZoneGuard zone{"Europe/Berlin"};
  // Noon in Berlin in summer, which is 10:00 UTC. The ids in the expectations are written in UTC
  // and so lie two hours behind the local times.
  const DateTime now = localAt(2024, 5, 10, 12);

  static TaskPtr task(std::string id, std::vector<DateTime> times, Repeat repeat = Repeat::none) {
    auto made = std::make_shared<TaskItem>();
    made->id = std::move(id);
    // Padded with spaces, as are the notes and the event's name, to show that titles and bodies
    // are trimmed.
    made->text = "  Pay rent ";
    made->notes = " by card ";
    made->notifications = std::move(times);
    made->repeat = repeat;
    return made;
  }
  static NotePtr note(std::string id, std::string title, std::string text,
                      std::vector<DateTime> times) {
    auto made = std::make_shared<Note>();
    made->id = std::move(id);
    made->title = std::move(title);
    // The text goes into the JSON as it is, so it must hold no quotes or backslashes. An empty
    // text leaves the content unset.
    if (!text.empty()) made->contentJson = R"([{"insert":")" + text + R"(\n"}])";
    made->notifications = std::move(times);
    return made;
  }
  // The minutes count back from the start, so 0 is a reminder at the start itself.
  static StoredEvent event(std::string id, DateTime start, std::vector<int64_t> minutes) {
    auto made = std::make_shared<EventItem>();
    made->id = std::move(id);
    made->name = " Standup ";
    made->startAt = start.toUtc();
    made->reminderMinutes = std::move(minutes);
    return made;
  }

  static std::vector<std::string> ids(const std::vector<ReminderNotification>& reminders) {
    std::vector<std::string> out;
    for (const auto& reminder : reminders) out.push_back(reminder.id());
    return out;
  }
};

TEST_F(LocalRemindersCollectTest, OnlyOpenItemsWithTimesAheadGiveReminders) {
  // The helpers return pointers to const, as the application shares its items. The object itself
  // was made non-const, so casting that away to change it is allowed.
  auto completed = std::const_pointer_cast<TaskItem>(task("done", {localAt(2024, 5, 11)}));
  completed->completed = true;
  auto deleted = std::const_pointer_cast<TaskItem>(task("gone", {localAt(2024, 5, 11)}));
  deleted->deletedAt = now;
  auto deletedNote =
      std::const_pointer_cast<Note>(note("n-gone", "Gone", "", {localAt(2024, 5, 11)}));
  deletedNote->deletedAt = now;
  auto deletedEvent =
      std::const_pointer_cast<EventItem>(event("e-gone", localAt(2024, 5, 11), {10}));
  deletedEvent->deletedAt = now;

  // The event starts at 10:20 UTC. Ten minutes before gives 10:10, and listing it twice gives one
  // reminder. Thirty minutes before is 09:50, already past, and zero gives 10:20. The task's time
  // on 9 May is dropped as well, since it has no repetition to roll it.
  const auto reminders = local_reminders::collect(
      {completed, deleted, task("t", {localAt(2024, 5, 9), localAt(2024, 5, 12)})},
      {deletedNote, note("n", "Idea", "", {localAt(2024, 5, 9), localAt(2024, 5, 11)})},
      {deletedEvent, event("e", localAt(2024, 5, 10, 12, 20), {10, 10, 30, 0})}, now);

  // Sorted by time; the note's past time and the event's 30 minutes (before now) are dropped.
  EXPECT_THAT(ids(reminders), ::testing::ElementsAre("event-reminder:e:2024-05-10T10:10:00.000Z",
                                                     "event-reminder:e:2024-05-10T10:20:00.000Z",
                                                     "note-reminder:n:2024-05-11T07:00:00.000Z",
                                                     "task-reminder:t:2024-05-12T07:00:00.000Z"));
  EXPECT_EQ(reminders.back().title(), "Pay rent");
  EXPECT_EQ(reminders.back().body(), "by card");
  EXPECT_EQ(reminders.front().title(), "Standup");
}

TEST_F(LocalRemindersCollectTest, TitlesFallBackToTheText) {
  // Has a blank summary, a description and a meeting address, so the body must skip the first and
  // prefer the second. The other event has only the address to fall back on.
  auto withBodies = std::const_pointer_cast<EventItem>(event("e", localAt(2024, 5, 11), {0}));
  withBodies->summary = "  ";
  withBodies->description = " Room 4 ";
  withBodies->meetingUrl = "https://meet.example/x";
  auto onlyUrl = std::const_pointer_cast<EventItem>(event("u", localAt(2024, 5, 12), {0}));
  onlyUrl->meetingUrl = " https://meet.example/y ";

  const auto reminders =
      local_reminders::collect({},
                               {note("titled", " Idea ", "Buy a kite", {localAt(2024, 5, 11, 1)}),
                                note("untitled", "  ", "Buy a kite", {localAt(2024, 5, 11, 2)}),
                                note("empty", "", "", {localAt(2024, 5, 11, 3)})},
                               {withBodies, onlyUrl}, now);

  // The times rise in the order of the arguments, so each index below stands for one item. A note
  // without a title uses its text as the title and leaves the body empty instead of repeating it.
  // A note with neither still gives a reminder.
  ASSERT_EQ(reminders.size(), 5u);
  EXPECT_EQ(reminders[0].title(), "Idea");
  EXPECT_EQ(reminders[0].body(), "Buy a kite");
  EXPECT_EQ(reminders[1].title(), "Buy a kite");
  EXPECT_EQ(reminders[1].body(), "");
  EXPECT_EQ(reminders[2].title(), "");
  EXPECT_EQ(reminders[3].body(), "Room 4");
  EXPECT_EQ(reminders[4].body(), "https://meet.example/y");
}

TEST_F(LocalRemindersCollectTest, TwoTimesThatRollToOneInstantShareAnId) {
  const auto reminders = local_reminders::collect(
      {task("t", {localAt(2024, 5, 1), localAt(2024, 5, 3)}, Repeat::daily)}, {}, {}, now);
  // Nine o'clock on 10 May has passed at noon, so both daily times roll to 11 May. An id is made
  // of the item and the instant and so comes out equal, but both entries stay in the list, unlike
  // an event's repeated minutes.
  ASSERT_EQ(reminders.size(), 2u);
  EXPECT_EQ(reminders[0].id(), reminders[1].id());
  EXPECT_EQ(reminders[0].scheduledFor(), localAt(2024, 5, 11));
}

}  // namespace
}  // namespace quorvel::testing
