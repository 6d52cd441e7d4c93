/*
 * Checks the rules behind a weekly review: when it is offered, which tasks, projects and
 * scratchpad pages it lists and in what order, and where a rescheduled task lands. The
 * WeeklyReview functions are static and take now as an argument where they need it, so no fake
 * clock is used. The zone still has to be pinned, because the expected values are Berlin
 * wall-clock times, some of them around the two clock changes. Most list tests mix records that
 * belong with near misses, then compare ids in order.
 */
#include "app/providers/overview/weekly_review.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// The year is fixed at 2026. Without an hour the result is local midnight, which is also how these
// tests write a due date that has no time of day.
DateTime reviewTime(int month, int day, int hour = 0, int minute = 0) {
  return DateTime::local(2026, month, day, hour, minute);
}

// Keeps the order of the records, so ElementsAre on the result checks sorting as well as
// membership. Each pointer is dereferenced, so a null entry must not reach it.
template <typename Record>
std::vector<std::string> ids(const std::vector<std::shared_ptr<const Record>>& records) {
  std::vector<std::string> out;
  for (const auto& record : records) out.push_back(record->id);
  return out;
}

class WeeklyReviewTest : public ::testing::Test {
 protected:
  ZoneGuard zone_{"Europe/Berlin"};
  // Wednesday 16 December 2026, 12:00.
  const DateTime now_ = reviewTime(12, 16, 12);

  // A deleted task gets its creation time as deletedAt; what matters to these tests is that
  // deletedAt is set, not when.
  static std::shared_ptr<const TaskItem> task(std::string id, std::optional<DateTime> due,
                                              DateTime created = reviewTime(1, 1),
                                              bool completed = false, bool deleted = false) {
    auto made = std::make_shared<TaskItem>();
    made->id = std::move(id);
    made->dueDate = due;
    made->createdAt = created;
    made->completed = completed;
    if (deleted) made->deletedAt = created;
    return made;
  }
};

// The offer opens sixteen elapsed hours after midnight of the review day and closes when the
// following day ends. For a Sunday review on 13 December that is from 16:00 on Sunday up to, but
// not including, 00:00 on Tuesday. A last review at or after the opening withdraws the offer,
// while an older one does not.
TEST_F(WeeklyReviewTest, TheOfferOpensAtSixteenOnTheReviewDayAndLastsUntilTheNextDayEnds) {
  // 13 December 2026 is a Sunday; 29 March and 25 October are the Sundays the clocks change.
  const auto never = std::optional<DateTime>();
  struct Case {
    const char* name;
    DateTime now;
    WeeklyReviewDay day;
    std::optional<DateTime> last;
    bool offered;
  };
  // On 29 March the clock skips an hour in the night, so sixteen hours after midnight is 17:00; on
  // 25 October an hour repeats and the same span ends at 15:00. The rows on either side of those
  // times fix the boundary, and the row reviewed at 16:00 sharp shows that the opening instant
  // itself counts as reviewed.
  const std::vector<Case> cases = {
      {"Sunday 15:59", reviewTime(12, 13, 15, 59), WeeklyReviewDay::sunday, never, false},
      {"Sunday 16:00", reviewTime(12, 13, 16), WeeklyReviewDay::sunday, never, true},
      {"Monday 23:59", reviewTime(12, 14, 23, 59), WeeklyReviewDay::sunday, never, true},
      {"Tuesday 00:00", reviewTime(12, 15), WeeklyReviewDay::sunday, never, false},
      {"Saturday 18:00 for a Sunday review", reviewTime(12, 12, 18), WeeklyReviewDay::sunday, never, false},
      {"reviewed Sunday 17:00, later that evening", reviewTime(12, 13, 20), WeeklyReviewDay::sunday,
       reviewTime(12, 13, 17), false},
      {"reviewed Sunday 17:00, on Monday", reviewTime(12, 14, 9), WeeklyReviewDay::sunday, reviewTime(12, 13, 17),
       false},
      {"reviewed last Sunday 17:00, this Sunday 16:00", reviewTime(12, 20, 16), WeeklyReviewDay::sunday,
       reviewTime(12, 13, 17), true},
      {"reviewed exactly as the window opened", reviewTime(12, 13, 18), WeeklyReviewDay::sunday,
       reviewTime(12, 13, 16), false},
      {"reviewed on Saturday", reviewTime(12, 13, 17), WeeklyReviewDay::sunday, reviewTime(12, 12, 11), true},
      {"a last review after now (clock turned back)", reviewTime(12, 13, 17), WeeklyReviewDay::sunday,
       reviewTime(12, 14, 9), false},
      {"day never", reviewTime(12, 13, 17), WeeklyReviewDay::never, never, false},
      {"saturday: Saturday 16:00", reviewTime(12, 12, 16), WeeklyReviewDay::saturday, never, true},
      {"saturday: Sunday 23:59", reviewTime(12, 13, 23, 59), WeeklyReviewDay::saturday, never, true},
      {"saturday: Monday 00:00", reviewTime(12, 14), WeeklyReviewDay::saturday, never, false},
      {"friday: Friday 16:00", reviewTime(12, 11, 16), WeeklyReviewDay::friday, never, true},
      {"friday: Sunday 17:00", reviewTime(12, 13, 17), WeeklyReviewDay::friday, never, false},
      // Sixteen hours after midnight read on a wall clock that jumps.
      {"spring change: Sunday 16:30", reviewTime(3, 29, 16, 30), WeeklyReviewDay::sunday, never, false},
      {"spring change: Sunday 17:00", reviewTime(3, 29, 17), WeeklyReviewDay::sunday, never, true},
      {"autumn change: Sunday 14:59", reviewTime(10, 25, 14, 59), WeeklyReviewDay::sunday, never, false},
      {"autumn change: Sunday 15:00", reviewTime(10, 25, 15), WeeklyReviewDay::sunday, never, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WeeklyReview::isOffered(c.last, c.now, c.day), c.offered) << c.name;
  }
}

TEST_F(WeeklyReviewTest, OverdueTakesOpenTasksPastTheirDeadlineEarliestDueFirst) {
  // Now is 16 December 12:00. A task due at midnight today is earlier than now, yet it is not
  // overdue, because a date without a time lasts the whole day; the one due an hour ago has a time
  // and is. The completed and deleted tasks are due on 1 December, so they would head the result
  // if they slipped through.
  const std::vector<std::shared_ptr<const TaskItem>> tasks = {
      task("due today, date only", reviewTime(12, 16)),
      task("due yesterday, date only", reviewTime(12, 15)),
      task("an hour ago", now_.subtract(hours(1))),
      task("in an hour", now_.add(hours(1))),
      task("last week", reviewTime(12, 9, 8)),
      task("undated", std::nullopt),
      task("completed", reviewTime(12, 1), reviewTime(1, 1), true),
      task("deleted", reviewTime(12, 1), reviewTime(1, 1), false, true),
      nullptr,
  };
  // Sorted by due time: 9 December 08:00, 15 December 00:00, 16 December 11:00. The null entry has
  // to be dropped before ids() reads the result.
  EXPECT_THAT(ids(WeeklyReview::overdue(tasks, now_)),
              ElementsAre("last week", "due yesterday, date only", "an hour ago"));
  EXPECT_THAT(WeeklyReview::overdue({}, now_), IsEmpty());
}

TEST_F(WeeklyReviewTest, UndatedTakesOpenTasksWithoutADateOldestCreatedFirst) {
  // The input has the newer task first, so input order would fail. The dated, completed and
  // deleted tasks were created on 1 January, before both expected ones, and would lead the list if
  // they were let in.
  const std::vector<std::shared_ptr<const TaskItem>> tasks = {
      task("newer", std::nullopt, reviewTime(6, 2)),
      task("dated", reviewTime(12, 20), reviewTime(1, 1)),
      task("older", std::nullopt, reviewTime(2, 1)),
      task("completed", std::nullopt, reviewTime(1, 1), true),
      task("deleted", std::nullopt, reviewTime(1, 1), false, true),
  };
  EXPECT_THAT(ids(WeeklyReview::undated(tasks)), ElementsAre("older", "newer"));
}

// Works in two steps: projectActivity reduces the items of all modules to the latest live change
// per project, and quietProjects compares that time, or the creation time when there is none, with
// the cutoff.
TEST_F(WeeklyReviewTest, QuietProjectsAreThoseWithoutALiveItemChangedInTwoWeeks) {
  auto project = [](std::string id, DateTime created) {
    auto made = std::make_shared<ProjectItem>();
    made->id = std::move(id);
    made->name = made->id;
    made->createdAt = created;
    return std::shared_ptr<const ProjectItem>(made);
  };
  // The record type is generic, so one helper fills tasks, notes, documents, events and pages
  // alike. A deleted record carries the same time in deletedAt as in updatedAt.
  auto item = [](auto record, const char* projectId, DateTime updated, bool deleted = false) {
    record->projectId = projectId;
    record->updatedAt = updated;
    if (deleted) record->deletedAt = updated;
    return record;
  };
  using Ptr = std::shared_ptr<const TaskItem>;
  ReviewItems items;
  items.tasks = {Ptr(item(std::make_shared<TaskItem>(), "recent", now_.subtract(hours(24)))),
                 Ptr(item(std::make_shared<TaskItem>(), "fifteen", now_.subtract(hours(24 * 15)))),
                 // Only the deleted item changed lately: the live one decides.
                 Ptr(item(std::make_shared<TaskItem>(), "deleted-recent", now_, true)),
                 Ptr(item(std::make_shared<TaskItem>(), "deleted-recent", reviewTime(9, 1))),
                 Ptr(item(std::make_shared<TaskItem>(), "", now_))};
  items.notes = {item(std::make_shared<Note>(), "thirteen", now_.subtract(hours(24 * 13)))};
  // Changed exactly kQuietPeriod ago. The project is missing from the quiet list below, so the
  // comparison with the cutoff is strict.
  items.documents = {item(std::make_shared<DocumentItem>(), "cutoff",
                          now_.subtract(WeeklyReview::kQuietPeriod))};
  // A day older than the task of the same project, so the activity must stay at the task's fifteen
  // days and not be overwritten by whichever module is read last.
  items.events = {item(std::make_shared<EventItem>(), "fifteen", now_.subtract(hours(24 * 16)))};
  // Deleted today and the project's sole item, so it gives no activity, and the project is judged
  // by its creation on 1 December.
  items.pages = {item(std::make_shared<ScratchpadPage>(), "only-deleted", now_, true)};

  const ProjectActivity activity = WeeklyReview::projectActivity(items);
  EXPECT_EQ(activity.at("fifteen"), now_.subtract(hours(24 * 15))) << "the latest of two modules";
  EXPECT_EQ(activity.at("deleted-recent"), reviewTime(9, 1));
  EXPECT_FALSE(activity.contains("")) << "an empty project id is no project";
  EXPECT_FALSE(activity.contains("only-deleted"));

  // The projects changed one and thirteen days ago stay out, while fifteen days is enough to be
  // quiet. The input order differs from the expected one, so the result has to be sorted.
  const std::vector<std::shared_ptr<const ProjectItem>> projects = {
      project("recent", reviewTime(1, 1)),        project("thirteen", reviewTime(1, 1)),
      project("fifteen", reviewTime(1, 1)),       project("deleted-recent", reviewTime(1, 1)),
      project("never-used", reviewTime(11, 20)),  project("only-deleted", reviewTime(12, 1)),
      project("cutoff", reviewTime(1, 1)),
  };
  // By last activity, else creation: 1 Sep, 20 Nov (created), 1 Dec 00:00 (created), 1 Dec 12:00.
  EXPECT_THAT(ids(WeeklyReview::quietProjects(activity, now_, projects)),
              ElementsAre("deleted-recent", "never-used", "only-deleted", "fifteen"));
}

// A page needs at least one block that is not deleted, must not be deleted itself, and must have
// changed strictly before the cutoff; the result runs from the oldest change to the latest.
TEST_F(WeeklyReviewTest, StalePagesHaveLiveBlocksAndWereLastChangedBeforeTheCutoff) {
  const DateTime cutoff = now_.subtract(WeeklyReview::kQuietPeriod);
  // Takes one flag per block, true for a deleted block, so {true, false} makes a page with one
  // deleted and one live block.
  auto page = [](std::string id, DateTime updated, std::vector<bool> blocksDeleted,
                 bool deleted = false) {
    auto made = std::make_shared<ScratchpadPage>();
    made->id = std::move(id);
    made->updatedAt = updated;
    for (bool gone : blocksDeleted) {
      ScratchpadBlock block;
      if (gone) block.deletedAt = updated;
      made->blocks.push_back(block);
    }
    if (deleted) made->deletedAt = updated;
    return std::shared_ptr<const ScratchpadPage>(made);
  };
  const std::vector<std::shared_ptr<const ScratchpadPage>> pages = {
      page("a minute before", cutoff.subtract(minutes(1)), {true, false}),
      page("at the cutoff", cutoff, {false}),
      page("all blocks deleted", reviewTime(1, 1), {true, true}),
      page("no blocks", reviewTime(1, 1), {}),
      page("deleted page", reviewTime(1, 1), {false}, true),
      page("oldest", reviewTime(2, 1), {false}),
      page("recent", now_, {false}),
  };
  // The page changed a minute before the cutoff qualifies and the one changed exactly at it does
  // not. One live block beside a deleted one is enough.
  EXPECT_THAT(ids(WeeklyReview::staleScratchpad(pages, now_)),
              ElementsAre("oldest", "a minute before"));
}

TEST_F(WeeklyReviewTest, RescheduledDaysEndAt2359LocalAcrossBothClockChanges) {
  struct Case {
    const char* name;
    DateTime now;
    int days;
    DateTime expected;
  };
  // The days are counted on the calendar, so 28 March plus 7 is 4 April although one of the days
  // between has 23 hours. The last row needs DateTime::local because reviewTime cannot leave 2026.
  const std::vector<Case> cases = {
      {"today", reviewTime(12, 13, 17), 0, reviewTime(12, 13, 23, 59)},
      {"next week", reviewTime(12, 13, 17), 7, reviewTime(12, 20, 23, 59)},
      {"next week over the spring change", reviewTime(3, 28, 10), 7, reviewTime(4, 4, 23, 59)},
      {"next week over the autumn change", reviewTime(10, 20, 23, 30), 7, reviewTime(10, 27, 23, 59)},
      {"into the next year", reviewTime(12, 28, 9), 7, DateTime::local(2027, 1, 4, 23, 59)},
  };
  for (const Case& c : cases) {
    const DateTime end = WeeklyReview::endOfDay(c.now, c.days);
    EXPECT_EQ(end, c.expected) << c.name;
    // Reads the wall clock of the result as minutes since midnight, 1439, so a shifted hour shows
    // up directly and not just as a different instant.
    EXPECT_EQ(end.hour() * 60 + end.minute(), 23 * 60 + 59) << c.name;
  }
  // Where a fixed week from today's end would have landed: an hour off either way.
  EXPECT_EQ(reviewTime(3, 28, 23, 59).add(seconds(604'800)), reviewTime(4, 5, 0, 59));
  EXPECT_EQ(reviewTime(10, 20, 23, 59).add(seconds(604'800)), reviewTime(10, 27, 22, 59));
}

}  // namespace
}  // namespace quorvel::testing
