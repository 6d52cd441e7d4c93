/*
 * Checks the summary that HomeWidgetSnapshot::build makes from events, tasks and a given moment,
 * then its redacted form and the exact JSON text that HomeWidgetService::encode writes for it.
 * Small helpers make the input items, and another makes the expected summary, whose day is fixed
 * at 5 March 2026, so comparisons of whole summaries need a moment on that day. Times and days are
 * local ones, which is why the fixture holds a time zone for the length of each test.
 */
#include "app/services/home_widget_snapshot.h"

#include <gtest/gtest.h>

#include "app/common/async/fake_timer_service.h"
#include "app/models/event_item.h"
#include "app/models/task.h"
#include "app/services/home_widget_service.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing::home_widget_snapshot_test {
namespace {

using Tasks = std::vector<std::shared_ptr<const TaskItem>>;
using Events = std::vector<std::shared_ptr<const EventItem>>;

// The text is derived from the id, so an expected line "Task a" points back to the task with id
// "a". No due date is passed as std::nullopt.
std::shared_ptr<const TaskItem> task(std::string id, std::optional<DateTime> due,
                                     TaskImportance importance = TaskImportance::none) {
  auto made = std::make_shared<TaskItem>();
  made->id = id;
  made->text = "Task " + id;
  made->dueDate = due;
  made->importance = importance;
  return made;
}

// Items are shared as const, so this changes a copy and leaves the given item as it was.
std::shared_ptr<const TaskItem> completed(std::shared_ptr<const TaskItem> item) {
  auto made = std::make_shared<TaskItem>(*item);
  made->completed = true;
  return made;
}

// One template serves tasks and events. The deletion date lies before the moments used in the
// cases, so the item is already deleted in all of them.
template <class T>
std::shared_ptr<const T> deleted(std::shared_ptr<const T> item) {
  auto made = std::make_shared<T>(*item);
  made->deletedAt = DateTime::local(2026, 1, 1);
  return made;
}

// The name doubles as the id. The id is copied first, because the name is moved from on the next
// line.
std::shared_ptr<const EventItem> event(std::string name, DateTime start, DateTime end) {
  auto made = std::make_shared<EventItem>();
  made->id = name;
  made->name = std::move(name);
  made->startAt = start;
  made->endAt = end;
  return made;
}

// A summary made on 5 March 2026.
HomeWidgetSnapshot summary(std::vector<HomeWidgetLine> lines, int overdue = 0,
                           std::string overdueLabel = {}, std::string event = {},
                           std::string eventDetail = {}, std::optional<DateTime> eventAt = {}) {
  HomeWidgetSnapshot made;
  made.lines = std::move(lines);
  made.overdue = overdue;
  made.overdueLabel = std::move(overdueLabel);
  made.event = std::move(event);
  made.eventDetail = std::move(eventDetail);
  made.eventAt = eventAt;
  made.day = "2026-03-05";
  return made;
}

// For a count of 0 this would return "0 overdue", yet the cases without overdue tasks expect an
// empty label, so build must not take the label from here when nothing is overdue.
std::string overdueText(int count) { return std::to_string(count) + " overdue"; }

class HomeWidgetSnapshotTest : public ::testing::Test {
 protected:
  // As a member it is in place before a test body runs, so the local times made by at() are Berlin
  // times, one hour ahead of UTC in early March.
  ZoneGuard zone_{"Europe/Berlin"};
  // Thursday 5 March 2026.
  DateTime at(int day, int hour = 0, int minute = 0) {
    // With the hour left out the result is midnight, which for a due date stands for a day without
    // a time.
    return DateTime::local(2026, 3, day, hour, minute);
  }
};

TEST_F(HomeWidgetSnapshotTest, BuildsTheDaysSummary) {
  struct Case {
    const char* name;
    DateTime now;
    Tasks tasks;
    Events events;
    HomeWidgetSnapshot expected;
  };
  // A task's detail is its time when it is due today, nothing when that time is midnight, and
  // day/month when it is due earlier: 08:30 today gives "08:30", at(4) gives "4/3". Midnight today
  // is not yet overdue at 10:00, while 08:30 is at 08:31. Events follow the same pattern by their
  // start, so one that began on the 4th and still runs shows "4/3".
  const std::vector<Case> cases = {
      {"nothing at all", at(5, 10), {}, {}, summary({})},
      {"six tasks today: the first four by due time",
       at(5, 7),
       {task("f", at(5, 13)), task("a", at(5, 9)), task("e", at(5, 12)), task("b", at(5, 10)),
        task("d", at(5, 11, 30)), task("c", at(5, 11))},
       {},
       summary(
           {{"Task a", "09:00"}, {"Task b", "10:00"}, {"Task c", "11:00"}, {"Task d", "11:30"}})},
      {"equal due dates: highest importance first, then the smaller id",
       at(5, 7),
       {task("b", at(5, 9)), task("c", at(5, 9), TaskImportance::critical), task("a", at(5, 9)),
        task("d", at(5, 9), TaskImportance::low)},
       {},
       summary(
           {{"Task c", "09:00"}, {"Task d", "09:00"}, {"Task a", "09:00"}, {"Task b", "09:00"}})},
      {"yesterday without a time is overdue with its day and month; today at 0:00 is not",
       at(5, 10),
       {task("today", at(5)), task("yesterday", at(4))},
       {},
       summary({{"Task yesterday", "4/3"}, {"Task today", ""}}, 1, "1 overdue")},
      {"08:30 is not overdue before 08:30",
       at(5, 8, 29),
       {task("t", at(5, 8, 30))},
       {},
       summary({{"Task t", "08:30"}})},
      {"08:30 is overdue after 08:30",
       at(5, 8, 31),
       {task("t", at(5, 8, 30))},
       {},
       summary({{"Task t", "08:30"}}, 1, "1 overdue")},
      {"overdue tasks beyond the four lines still count",
       at(5, 23),
       {task("1", at(1)), task("2", at(2)), task("3", at(3)), task("4", at(4)),
        task("5", at(5, 22))},
       {},
       summary({{"Task 1", "1/3"}, {"Task 2", "2/3"}, {"Task 3", "3/3"}, {"Task 4", "4/3"}}, 5,
               "5 overdue")},
      {"tomorrow, undated, completed and deleted tasks are not listed",
       at(5, 10),
       {task("tomorrow", at(6)), task("undated", std::nullopt), completed(task("done", at(4))),
        deleted(task("gone", at(4)))},
       {},
       summary({})},
      {"an event running since yesterday comes before one later today",
       at(5, 10),
       {},
       {event("Later", at(5, 15), at(5, 16)), event("Running", at(4, 18), at(5, 12)),
        event("Over", at(4, 8), at(5, 9)), deleted(event("Deleted", at(4), at(6)))},
       summary({}, 0, "", "Running", "4/3", at(4, 18))},
      {"the next event today shows its time; on equal starts the first given",
       at(5, 10),
       {},
       {event("Tomorrow", at(6, 9), at(6, 10)), event("Lunch", at(5, 12, 15), at(5, 13)),
        event("Also lunch", at(5, 12, 15), at(5, 14))},
       summary({}, 0, "", "Lunch", "12:15", at(5, 12, 15))},
      {"an event on a later day shows its day and month",
       at(5, 10),
       {},
       {event("Trip", at(12, 8), at(12, 9))},
       summary({}, 0, "", "Trip", "12/3", at(12, 8))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole summaries are compared, so fields a case does not mention must be empty too.
    EXPECT_EQ(HomeWidgetSnapshot::build(c.events, overdueText, c.tasks, c.now), c.expected);
  }
}

TEST_F(HomeWidgetSnapshotTest, TheOverdueLabelIsEmptyWithoutAFunctionOrAText) {
  const Tasks tasks = {task("t", at(4))};
  EXPECT_EQ(HomeWidgetSnapshot::build({}, nullptr, tasks, at(5, 10)).overdueLabel, "");
  // A function that returns an empty text must not lose the count: the task due on the 4th is
  // still counted as 1 overdue.
  EXPECT_EQ(HomeWidgetSnapshot::build(
                {}, [](int) { return std::string(); }, tasks, at(5, 10)),
            summary({{"Task t", "4/3"}}, 1));
}

TEST_F(HomeWidgetSnapshotTest, TheLockedFormKeepsOnlyTheCountsAndTheDay) {
  // At 10:00 the tasks due on the 4th and at 09:00 are overdue and the one due at 11:00 is not,
  // hence the count of 2 in the locked form.
  const HomeWidgetSnapshot open = HomeWidgetSnapshot::build(
      {event("Dentist", at(5, 15), at(5, 16))}, overdueText,
      {task("a", at(4)), task("b", at(5, 9)), task("c", at(5, 11))}, at(5, 10));
  const HomeWidgetSnapshot locked = open.redacted("Unlock Quorvel to see today's tasks");
  EXPECT_EQ(locked, summary({{"Unlock Quorvel to see today's tasks", ""}}, 2, "2 overdue"));
  // The dropped event leaves its keys in place with empty strings; comparing the whole text also
  // fixes the order of the keys.
  EXPECT_EQ(HomeWidgetService::encode(locked),
            R"({"v":1,"overdue":2,"overdueLabel":"2 overdue","day":"2026-03-05","tasks":)"
            R"([{"text":"Unlock Quorvel to see today's tasks","detail":""}],"event":"",)"
            R"("eventDetail":"","eventAt":""})");
}

TEST_F(HomeWidgetSnapshotTest, TheEmptySummaryIsEncodedByteForByte) {
  // emptySnapshot() takes no moment, so the clock is set to 5 March to make the day in the text
  // predictable.
  ScopedFakeTime time(at(5, 18).microsecondsSinceEpoch());
  EXPECT_EQ(HomeWidgetService::encode(HomeWidgetService::emptySnapshot()),
            R"({"v":1,"overdue":0,"overdueLabel":"","day":"2026-03-05","tasks":[],)"
            R"("event":"","eventDetail":"","eventAt":""})");
}

TEST_F(HomeWidgetSnapshotTest, TheEventStartIsLocalTimeWithoutAZone) {
  // Kept as a UTC instant; written in the device's time.
  HomeWidgetSnapshot snapshot = summary({{"Café \"Ü\"", "09:05"}}, 0, "", "Zoo", "4/3",
                                        DateTime::utc(2026, 3, 4, 7, 5, 6, 7));
  // 07:05:06.007 UTC becomes 08:05:06.007 in Berlin. Quotation marks are escaped, while letters
  // outside ASCII are written as they are.
  EXPECT_EQ(HomeWidgetService::encode(snapshot),
            R"({"v":1,"overdue":0,"overdueLabel":"","day":"2026-03-05","tasks":)"
            R"([{"text":"Café \"Ü\"","detail":"09:05"}],"event":"Zoo","eventDetail":"4/3",)"
            R"("eventAt":"2026-03-04T08:05:06.007"})");
  // 1,234,567 microseconds after 08:00:00 is 08:00:01.234567: the fraction has six digits here,
  // against three for whole milliseconds above.
  snapshot.eventAt = DateTime::fromMicrosecondsSinceEpoch(
      DateTime::local(2026, 3, 4, 8).microsecondsSinceEpoch() + 1'234'567);
  EXPECT_NE(HomeWidgetService::encode(snapshot).find(R"("eventAt":"2026-03-04T08:00:01.234567")"),
            std::string::npos);
}

}  // namespace
}  // namespace quorvel::testing::home_widget_snapshot_test
