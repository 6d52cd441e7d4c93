// The arithmetic of the events views: lanes, grid geometry, chip fitting, dates and task blocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "app/l10n/localizations_lookup.h"
#include "app/ui/components/events/events_dates.h"
#include "app/ui/views/events/month_layout.h"
#include "app/ui/views/events/task_block.h"
#include "app/ui/views/events/timeline_layout.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;

// Checks the arithmetic behind the events views without opening a window or a store. Intervals in
// minutes of a day become lanes, and a lane with a column size becomes a block's box; a month
// becomes whole weeks of cells, each with a colour and a number of chips. Many of the tests run a
// table of cases through one function and print the case when it fails. Local dates depend on the
// process time zone, so the two tests that touch a clock change hold a ZoneGuard for Berlin while
// they run.
TEST(TimelineLayout, LanesFollowChainsOfOverlaps) {
  struct Case {
    const char* what;
    std::vector<TimelineInterval> intervals;
    // Keyed by event id. The first number of a slot is the lane, counted from 0; the second is the
    // number of lanes in the whole cluster, so {1, 2} is the right half of a column.
    std::map<std::string, TimelineSlot> expected;
  };
  // An event takes the lowest lane that is free at its start, and a cluster goes on while any of
  // its events still runs. In the peak of three, d starts at 640, when a (to 600) and c (to 630)
  // are over but b runs to 660: d gets lane 0 yet keeps the width of three lanes. With a repeated
  // id both intervals take a lane, and the later one, {1, 2}, is the entry that stays.
  const Case cases[] = {
      {"empty", {}, {}},
      {"alone", {{"a", 540, 600}}, {{"a", {0, 1}}}},
      {"a start at another's end reuses its lane",
       {{"a", 540, 600}, {"b", 570, 660}, {"c", 600, 630}},
       {{"a", {0, 2}}, {"b", {1, 2}}, {"c", {0, 2}}}},
      {"touching events are two clusters",
       {{"a", 540, 600}, {"b", 600, 660}},
       {{"a", {0, 1}}, {"b", {0, 1}}}},
      {"equal starts: the longer first",
       {{"short", 540, 570}, {"long", 540, 660}},
       {{"long", {0, 2}}, {"short", {1, 2}}}},
      {"equal starts and ends: by id",
       {{"b", 540, 600}, {"a", 540, 600}},
       {{"a", {0, 2}}, {"b", {1, 2}}}},
      {"lanes 0, 1 and again 1",
       {{"a", 540, 720}, {"b", 540, 600}, {"c", 600, 660}},
       {{"a", {0, 2}}, {"b", {1, 2}}, {"c", {1, 2}}}},
      {"a peak of three widens the whole chain",
       {{"a", 480, 600}, {"b", 540, 660}, {"c", 570, 630}, {"d", 640, 700}},
       {{"a", {0, 3}}, {"b", {1, 3}}, {"c", {2, 3}}, {"d", {0, 3}}}},
      {"zero-length events are drawn half an hour tall",
       {TimelineInterval::drawn("a", 600, 600), TimelineInterval::drawn("b", 620, 620)},
       {{"a", {0, 2}}, {"b", {1, 2}}}},
      {"a repeated id keeps one entry", {{"a", 540, 600}, {"a", 550, 610}}, {{"a", {1, 2}}}},
  };
  for (const auto& c : cases) {
    const auto slots = layoutTimelineSlots(c.intervals);
    // Copied into an ordered map so that the comparison with the expected slots does not hang on
    // the order of the result.
    const std::map<std::string, TimelineSlot> sorted(slots.begin(), slots.end());
    EXPECT_EQ(sorted, c.expected) << c.what;
  }
}

TEST(TimelineLayout, MinutesOnADayAcrossMidnightAndDaylightSaving) {
  ZoneGuard zone("Europe/Berlin");  // clocks go forward at 02:00 on 31 March 2024
  auto at = [](int month, int day, int hour, int minute = 0) {
    return DateTime::local(2024, month, day, hour, minute);
  };
  struct Case {
    const char* what;
    DateTime start, end, day;
    int expectedStart, expectedEnd;
  };
  // An event is cut to the asked day: 22:00 to 02:00 gives 1320 to 1440 on the first day and 0 to
  // 120 on the second. On 31 March only two hours pass between 01:00 and 04:00, but the minutes
  // come from the clock reading, 60 to 240, so that a block lines up with the hour labels.
  const Case cases[] = {
      {"overnight, first day", at(3, 27, 22), at(3, 28, 2), at(3, 27, 0), 1320, 1440},
      {"overnight, second day", at(3, 27, 22), at(3, 28, 2), at(3, 28, 0), 0, 120},
      {"ends at 23:59", at(3, 27, 20), at(3, 27, 23, 59), at(3, 27, 0), 1200, 1439},
      {"ends at the next midnight", at(3, 27, 20), at(3, 28, 0), at(3, 27, 0), 1200, 1440},
      {"wall clock on the short day", at(3, 31, 1), at(3, 31, 4), at(3, 31, 0), 60, 240},
  };
  for (const auto& c : cases) {
    const DayMinutes minutes = minutesOnDay(c.start, c.end, c.day);
    EXPECT_EQ(minutes.start, c.expectedStart) << c.what;
    EXPECT_EQ(minutes.end, c.expectedEnd) << c.what;
  }
  // The drawn length is at least 30 minutes, and the end is not cut at midnight: 1430 + 30 gives
  // 1460, past the 1440 minutes of a day. Code that places such an interval has to allow for that.
  const auto late = TimelineInterval::drawn("late", 1430, 1435);
  EXPECT_EQ(late.startMinute, 1430);
  EXPECT_EQ(late.endMinute, 1460);
  EXPECT_EQ(TimelineInterval::drawn("short", 600, 610).endMinute, 630);
}

TEST(TimelineLayout, GeometryAndBlockBoxes) {
  // The header takes 58 of the 700, and the remaining 642 show twelve hours: 642 / 12 = 53.5 for
  // an hour and 24 * 53.5 = 1284 for the day.
  EXPECT_DOUBLE_EQ(timelineGeometry(700, 0).visibleSpan, 642);
  EXPECT_DOUBLE_EQ(timelineGeometry(700, 0).hourHeight(), 53.5);
  EXPECT_DOUBLE_EQ(timelineGeometry(700, 0).dayHeight(), 1284);
  // 200 - 58 = 142 would leave less than 12 for an hour, so the lower limit of 20 applies and
  // fewer hours are in view at once.
  EXPECT_DOUBLE_EQ(timelineGeometry(200, 0).hourHeight(), 20);
  EXPECT_DOUBLE_EQ(timelineGeometry(800, 3).visibleSpan, 800 - (66 + 58));

  const TimelineInterval interval{"a", 600, 660};
  // A day 1440 high makes one minute one unit. The column of 300 keeps 297 for its lanes, so each
  // of two lanes has 148.5: the second starts at 1.5 + 148.5 = 150, and each gives up 1 as a gap,
  // leaving 147.5. A lone lane has no neighbour and keeps the full 297. The top moves down by 0.5
  // and the height loses 1, so events that touch do not run into each other.
  const BlockBox first = timelineBlockBox(interval, {0, 2}, 300, 1440);
  const BlockBox second = timelineBlockBox(interval, {1, 2}, 300, 1440);
  EXPECT_DOUBLE_EQ(first.left, 1.5);
  EXPECT_DOUBLE_EQ(second.left, 150);
  EXPECT_DOUBLE_EQ(first.width, 147.5);
  EXPECT_DOUBLE_EQ(first.top, 600.5);
  EXPECT_DOUBLE_EQ(first.height, 59);
  EXPECT_DOUBLE_EQ(timelineBlockBox(interval, {0, 1}, 300, 1440).width, 297);
}

TEST(MonthLayout, GridRunsWholeWeeksFromMonday) {
  // August 2021 has 31 days and starts on a Sunday; February 2021 starts on a Monday.
  const auto august = monthGridDays(DateTime::local(2021, 8, 17));
  // Six days of July, 31 of August and five of September make six weeks.
  EXPECT_EQ(august.size(), 42u);
  EXPECT_EQ(august.front(), DateTime::local(2021, 7, 26));
  EXPECT_EQ(august.back(), DateTime::local(2021, 9, 5));
  const auto february = monthGridDays(DateTime::local(2021, 2, 10));
  // A month that starts on a Monday and has 28 days needs no days from its neighbours, so the grid
  // has four rows here. Code that uses it must not count on six.
  EXPECT_EQ(february.size(), 28u);
  EXPECT_EQ(february.front(), DateTime::local(2021, 2, 1));
}

TEST(MonthLayout, ChipsFitTheCellBody) {
  struct Case {
    int events;
    double height, t;
    std::vector<int> lines;
    // This is the number to show as left over, not simply the events minus the chips: one event in
    // a height of 10 gets no chip, and five events at t = 1 get four, both with 0 hidden.
    int hidden;
  };
  // Events that fit share the spare height as extra text lines, the first ones before the others:
  // three events get {1, 1, 1} in 60 and {2, 1, 1} in 72. When they do not fit, the count of
  // hidden events needs room too, so four events in 60 show two chips, not three, and hide two.
  const Case cases[] = {
      {3, 60, 0, {1, 1, 1}, 0}, {4, 60, 0, {1, 1}, 2}, {2, 60, 0, {2, 2}, 0},
      {1, 60, 0, {4}, 0},       {1, 10, 0, {}, 0},     {5, 20, 1, {1, 1, 1, 1}, 0},
      {3, 72, 0, {2, 1, 1}, 0}, {3, 50, 0, {1}, 2},    {0, 60, 0, {}, 0},
  };
  for (const auto& c : cases) {
    const MonthChipFit fit = fitMonthChips(c.events, c.height, c.t);
    EXPECT_EQ(fit.lines, c.lines) << c.events << " events in " << c.height << " at " << c.t;
    EXPECT_EQ(fit.hidden, c.hidden) << c.events << " events in " << c.height << " at " << c.t;
  }
}

TEST(MonthLayout, CellColours) {
  ColorScheme dark = ColorScheme::fromSeed(0xFF6750A4, true);
  ColorScheme light = ColorScheme::fromSeed(0xFF6750A4, false);
  const Argb module = 0xFF26C6DA;
  const DateTime saturday = DateTime::local(2024, 3, 30);
  const DateTime sunday = DateTime::local(2024, 3, 31);
  const DateTime monday = DateTime::local(2024, 3, 25);
  // A day outside the month has a fully transparent background, whatever its weekday.
  EXPECT_EQ(monthCellBackground(dark, saturday, false, module), 0u);
  // Sunday has a tint of its own that wins over the module colour, and it is stronger on the dark
  // scheme (0.2) than on the light one (0.1).
  EXPECT_EQ(monthCellBackground(dark, sunday, true, module),
            color::alphaBlend(color::withAlpha(0xFFE53935, 0.2), dark.surface));
  EXPECT_EQ(monthCellBackground(light, sunday, true, module),
            color::alphaBlend(color::withAlpha(0xFFE53935, 0.1), light.surface));
  // Saturday is shaded with black on the light scheme and white on the dark one, so it stands out
  // from the surface on both.
  EXPECT_EQ(monthCellBackground(light, saturday, true, module),
            color::alphaBlend(color::withAlpha(0xFF000000, 0.05), light.surface));
  EXPECT_EQ(monthCellBackground(dark, saturday, true, module),
            color::alphaBlend(color::withAlpha(0xFFFFFFFF, 0.07), dark.surface));
  EXPECT_EQ(monthCellBackground(light, monday, true, module),
            color::alphaBlend(color::withAlpha(module, 0.1), light.surface));
  // The tint is blended with the surface before it is returned, so a cell inside the month is
  // opaque.
  EXPECT_EQ(color::alphaOf(monthCellBackground(dark, monday, true, module)), 0xFF);
}

TEST(MonthLayout, APullSettlesPastAThirdAndBackPastTwoThirds) {
  struct Case {
    bool compact;
    // The length of the pull counts the same way in both directions: 60 leaves either state and 40
    // leaves neither. A pull far past the end, such as 500, still settles at an end.
    double pull;
    bool settlesCompact;
  };
  const Case cases[] = {{false, 60, true}, {false, 40, false}, {false, 49, true},
                        {true, 60, false}, {true, 40, true},   {false, 500, true}};
  for (const auto& c : cases) {
    MonthCompaction compaction;
    // The flag and the value must agree before begin(), as they do for a grid at rest: 0 is the
    // full grid and 1 the compact one.
    compaction.compact = c.compact;
    compaction.value = c.compact ? 1 : 0;
    compaction.begin();
    compaction.follow(c.pull);
    // settle() returns the end to move to and also updates the flag, which is why both are
    // checked.
    EXPECT_EQ(compaction.settle(), c.settlesCompact ? 1 : 0) << c.compact << " " << c.pull;
    EXPECT_EQ(compaction.compact, c.settlesCompact);
  }
}

TEST(EventsDates, WeeksBeginOnMondayAndDaysCountAcrossDaylightSaving) {
  ZoneGuard zone("Europe/Berlin");
  // A Sunday belongs to the week that began six days before it, and the time of day is dropped.
  EXPECT_EQ(startOfWeek(DateTime::local(2024, 3, 31, 15)), DateTime::local(2024, 3, 25));
  EXPECT_EQ(startOfWeek(DateTime::local(2024, 3, 25, 8)), DateTime::local(2024, 3, 25));
  EXPECT_EQ(endOfWeek(DateTime::local(2024, 3, 27)), DateTime::local(2024, 3, 31));
  // Only 24 hours pass here because of the short day, yet the dates are two apart: the count goes
  // by calendar days, not by elapsed hours. In October the same distance lasts 49 hours.
  EXPECT_EQ(daysBetween(DateTime::local(2024, 3, 30, 23), DateTime::local(2024, 4, 1, 0)), 2);
  EXPECT_EQ(daysBetween(DateTime::local(2024, 10, 26), DateTime::local(2024, 10, 28)), 2);
  EXPECT_EQ(addDays(DateTime::local(2024, 3, 30), 1), DateTime::local(2024, 3, 31));
  // 31 March has 23 hours, so adding 24 hours to its midnight would end at 01:00. Adding a day
  // must stay at midnight.
  EXPECT_EQ(addDays(DateTime::local(2024, 3, 31), 1).hour(), 0);
}

TEST(EventsDates, TitlesOfThePeriods) {
  const auto l10n = lookupAppLocalizations("en");
  auto title = [&](EventViewMode mode, int year, int month, int day) {
    return selectionLabel(l10n, "en", mode, DateTime::local(year, month, day, 12));
  };
  // The week's title gets longer as its ends grow apart: one month is named once in full, two
  // months are shortened, and two years are written at both ends.
  EXPECT_EQ(title(EventViewMode::week, 2025, 3, 5), "March 3-9 2025");
  EXPECT_EQ(title(EventViewMode::week, 2025, 4, 30), "Apr 28 - May 4 2025");
  EXPECT_EQ(title(EventViewMode::week, 2026, 1, 1), "Dec 29, 2025 - Jan 4, 2026");
  EXPECT_EQ(title(EventViewMode::month, 2025, 3, 5), "March 2025");
  EXPECT_EQ(title(EventViewMode::day, 2025, 3, 5), "Wednesday, March 5, 2025");
  EXPECT_EQ(title(EventViewMode::year, 2025, 3, 5), "2025");
  // The upcoming period is 30 days with the first one counted: 27 days from 5 to 31 March and
  // three in April.
  EXPECT_EQ(title(EventViewMode::upcomingList, 2025, 3, 5), "Mar 5 - Apr 3 2025");
  EXPECT_EQ(title(EventViewMode::upcomingGrid, 2025, 12, 20), "Dec 20, 2025 - Jan 18, 2026");
}

TEST(EventsDates, EveryLanguageBeginsTheWeekOnMonday) {
  const std::map<std::string, std::string> monday = {{"de", "Montag"}, {"en", "Monday"},
                                                     {"es", "lunes"},  {"fr", "lundi"},
                                                     {"it", "lunedì"}, {"ro", "luni"}};
  for (const auto& [language, name] : monday) {
    EXPECT_EQ(formatDateSkeleton(weekdayHeaderDates()[0], "EEEE", language), name) << language;
    // 7 January 2024 is a Sunday, so its week starts on 1 January, which is also the first header
    // date.
    EXPECT_EQ(startOfWeek(DateTime::local(2024, 1, 7)), weekdayHeaderDates()[0]);
  }
  EXPECT_EQ(formatDateSkeleton(DateTime::local(2024, 1, 1, 14, 5), "Hm", "de"), "14:05");
}

TEST(EventsDates, HourLabelsFollowTheDesktopClockElseTheLanguage) {
  struct Case {
    int hour;
    const char* language;
    // A value decides between the 24-hour and the 12-hour clock for any language; without one the
    // language decides, so 13 is "13:00" in German and starts with "1:00" in English.
    std::optional<bool> clock24;
    const char* label;
  };
  for (const Case& c : {Case{13, "en", true, "13:00"}, Case{13, "de", std::nullopt, "13:00"},
                        Case{9, "de", true, "09:00"}, Case{0, "fr", true, "00:00"}}) {
    EXPECT_EQ(hourLabel(c.hour, c.language, c.clock24), c.label) << c.hour << c.language;
  }
  // The 12-hour clock, whatever the language: the hour without a leading zero and a day period.
  for (const char* language : {"en", "de"}) {
    const std::string label = hourLabel(13, language, false);
    // rfind with position 0 tests only the beginning of the label. What follows the hour differs
    // between languages, so it is not spelled out here.
    EXPECT_EQ(label.rfind("1:00", 0), 0u) << language << " " << label;
    EXPECT_EQ(label, hourLabel(13, language, false));
    // 01:00 and 13:00 both start with "1:00", so the day period is what has to tell them apart.
    EXPECT_NE(label, hourLabel(1, language, false)) << language;
  }
  EXPECT_EQ(hourLabel(13, "en", std::nullopt).rfind("1:00", 0), 0u);
}

TEST(EventsDates, TheAddButtonSeedFollowsTheViewMode) {
  // The time of 17:20 must not reach the seed: a timed draft runs from 9 to 10 on the selected
  // day, and an all-day one ends at the next midnight.
  const DateTime active = DateTime::local(2025, 3, 5, 17, 20);
  const EventDraftSeed timed{DateTime::local(2025, 3, 5, 9), DateTime::local(2025, 3, 5, 10),
                             false};
  const EventDraftSeed allDay{DateTime::local(2025, 3, 5), DateTime::local(2025, 3, 6), true};
  EXPECT_EQ(defaultDraftSeed(EventViewMode::day, active), timed);
  EXPECT_EQ(defaultDraftSeed(EventViewMode::week, active), timed);
  for (auto mode : {EventViewMode::month, EventViewMode::year, EventViewMode::upcomingList,
                    EventViewMode::upcomingCards, EventViewMode::upcomingGrid}) {
    EXPECT_EQ(defaultDraftSeed(mode, active), allDay) << name(mode);
  }
}

// Builds a task in memory, neither completed nor deleted unless the caller changes it afterwards.
std::shared_ptr<TaskItem> task(std::string id, std::optional<DateTime> due,
                               TaskImportance importance = TaskImportance::none) {
  auto item = std::make_shared<TaskItem>();
  item->id = std::move(id);
  item->dueDate = due;
  item->importance = importance;
  return item;
}

TEST(TaskBlock, LengthAndStartOfADrop) {
  struct Length {
    std::optional<int64_t> estimate;
    int minutes;
  };
  // Short estimates are raised to 15 minutes. A missing, zero or negative estimate counts as none
  // and gives an hour.
  for (const auto& c : {Length{10, 15}, Length{15, 15}, Length{90, 90}, Length{std::nullopt, 60},
                        Length{0, 60}, Length{-5, 60}}) {
    auto item = task("t", std::nullopt);
    item->estimateMinutes = c.estimate;
    EXPECT_EQ(TaskBlock::lengthFor(*item), c.minutes) << c.estimate.value_or(-99);
  }
  const DateTime day = DateTime::local(2025, 3, 5, 16, 40);
  struct Drop {
    int length;
    double fraction;
    int hour, minute;
  };
  // The fraction is a part of the day: 0.4375 * 1440 = 630, or 10:30. The start is then held back
  // so that the block ends by midnight: 50 minutes dropped at the bottom start at 1440 - 50 =
  // 1390, or 23:10, with no further rounding. A length of more than a day and a fraction below 0
  // both start at midnight.
  for (const auto& c : {Drop{60, 0.5, 12, 0}, Drop{60, 0.999, 23, 0}, Drop{50, 1.0, 23, 10},
                        Drop{1500, 0.7, 0, 0}, Drop{60, -0.2, 0, 0}, Drop{30, 0.4375, 10, 30}}) {
    EXPECT_EQ(TaskBlock::startForDrop(day, c.length, c.fraction),
              DateTime::local(2025, 3, 5, c.hour, c.minute))
        << c.length << " at " << c.fraction;
  }
}

TEST(TaskBlock, SchedulableTasksOfADay) {
  const DateTime now = DateTime::local(2025, 3, 5, 12);
  const DateTime day = DateTime::local(2025, 3, 5);
  auto done = task("done", DateTime::local(2025, 3, 5, 9));
  done->completed = true;
  auto deleted = task("deleted", DateTime::local(2025, 3, 5, 9));
  deleted->deletedAt = now;
  // The input is out of order on purpose. Overdue comes first, then importance, then the due time,
  // then the id: critical at 16:00 stands before high at 14:00, and "a" before "b" at the same
  // 15:00.
  const std::vector<TaskRecord> tasks = {
      task("high", DateTime::local(2025, 3, 5, 14), TaskImportance::high),
      task("critical", DateTime::local(2025, 3, 5, 16), TaskImportance::critical),
      task("b", DateTime::local(2025, 3, 5, 15)),
      task("a", DateTime::local(2025, 3, 5, 15)),
      task("early", DateTime::local(2025, 3, 5, 13)),
      task("overdue", DateTime::local(2025, 3, 4, 9)),
      task("tomorrow", DateTime::local(2025, 3, 6, 9)),
      task("undated", std::nullopt),
      task("placed", DateTime::local(2025, 3, 5, 15)),
      done,
      deleted,
  };
  std::vector<std::string> ids;
  // The first argument holds the ids of tasks that already have a block; these are skipped even
  // when they are due on the day.
  for (const auto& t : TaskBlock::schedulableFor({"placed"}, day, tasks, now)) {
    ids.push_back(t->id);
  }
  EXPECT_THAT(ids, ElementsAre("overdue", "critical", "high", "early", "a", "b"));
}

}  // namespace
}  // namespace quorvel::testing
