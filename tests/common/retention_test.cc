/*
 * Pins the retention rule for deleted data in three layers: calendar month arithmetic, the cutoff
 * that lies six months before now, and the decision that a tombstone may go, which needs it to be
 * synced as well as past that cutoff. The fixture sets a fixed device time zone before each test,
 * because the local DateTime values and the clock changes they cross depend on it. The current
 * time is passed in as an argument, so results do not vary with the day of the run.
 */
#include "app/common/retention.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "app/common/time/time_zone.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// Berlin changes to summer time on 31 March 2024 and back on 27 October 2024.
class RetentionTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running in some other zone, where the rows
  // around the clock change would mislead.
  void SetUp() override { ASSERT_TRUE(setDeviceTimeZoneForTesting("Europe/Berlin")); }
  void TearDown() override { setDeviceTimeZoneForTesting(""); }
};

TEST_F(RetentionTest, CalendarMonthsClampTheDayAndKeepTheWallClock) {
  struct Row {
    DateTime from;
    int64_t months;
    DateTime expected;
  };
  // Positive counts go back, negative ones forward, and the day is clamped to the length of the
  // target month: 31 August 2024 less 6 is 29 February, but less -6 is 28 February 2025. The row
  // from year 2 crosses year 0: March of year 2 is month 2 * 12 + 2 = 26, and 26 - 30 = -4 is
  // September of year -1. Division that rounds toward zero would give year 0.
  const Row rows[] = {
      {DateTime::local(2024, 8, 31, 10), 6, DateTime::local(2024, 2, 29, 10)},
      {DateTime::local(2023, 8, 31, 10), 6, DateTime::local(2023, 2, 28, 10)},
      {DateTime::local(2024, 8, 31, 10), -6, DateTime::local(2025, 2, 28, 10)},
      {DateTime::local(2024, 3, 15), 6, DateTime::local(2023, 9, 15)},
      {DateTime::local(2024, 1, 31, 23, 59, 59, 999, 999), 1,
       DateTime::local(2023, 12, 31, 23, 59, 59, 999, 999)},
      {DateTime::local(2024, 5, 31), 1, DateTime::local(2024, 4, 30)},
      {DateTime::local(2024, 2, 29), 12, DateTime::local(2023, 2, 28)},
      {DateTime::local(2024, 2, 29), -48, DateTime::local(2028, 2, 29)},
      {DateTime::local(2024, 7, 4, 1, 2, 3, 4, 5), 0, DateTime::local(2024, 7, 4, 1, 2, 3, 4, 5)},
      {DateTime::local(2024, 12, 31), -2, DateTime::local(2025, 2, 28)},
      {DateTime::local(2, 3, 31), 30, DateTime::local(-1, 9, 30)},
      // 02:30 does not exist on 31 March in Berlin: the clock moves on by the gap.
      {DateTime::local(2024, 10, 31, 2, 30), 7, DateTime::local(2024, 3, 31, 3, 30)},
  };
  for (const Row& row : rows) {
    const DateTime result = subtractCalendarMonths(row.from, row.months);
    EXPECT_EQ(result, row.expected) << row.from.toIso8601String() << " - " << row.months << " gave "
                                    << result.toIso8601String();
  }
  // Across the change to summer time six months are not a whole number of 24-hour days.
  const DateTime september = DateTime::local(2024, 9, 15, 10);
  const DateTime march = subtractCalendarMonths(september, 6);
  EXPECT_EQ(march.hour(), 10);
  // 15 March to 15 September is 184 calendar days, but the clock went forward once, so an hour is
  // missing and the remainder is 23 hours.
  EXPECT_EQ(september.difference(march) % 24h, 23h);
}

TEST_F(RetentionTest, UtcDateTimesStayInUtc) {
  // In Berlin this instant is already 1 September, 01:30. Month arithmetic on the local calendar
  // would therefore start from another month and end on 1 March.
  const DateTime result = subtractCalendarMonths(DateTime::utc(2024, 8, 31, 23, 30), 6);
  EXPECT_TRUE(result.isUtc());
  EXPECT_EQ(result, DateTime::utc(2024, 2, 29, 23, 30));
  // No count is given: the result shows that the default is six months.
  EXPECT_EQ(addCalendarMonths(DateTime::utc(2024, 8, 31, 0, 15)),
            DateTime::utc(2025, 2, 28, 0, 15));
}

TEST_F(RetentionTest, MonthsBeyondTheRangeFailClearly) {
  const DateTime now = DateTime::local(2024, 8, 31);
  EXPECT_THROW(subtractCalendarMonths(now, 12 * 400'000), std::range_error);
  EXPECT_THROW(subtractCalendarMonths(now, -12 * 400'000), std::range_error);
  // The smallest int64_t has no positive counterpart, so negating the count before checking its
  // range would overflow.
  EXPECT_THROW(subtractCalendarMonths(now, std::numeric_limits<int64_t>::min()), std::range_error);
  EXPECT_THROW(subtractCalendarMonths(now, std::numeric_limits<int64_t>::max()), std::range_error);
}

TEST_F(RetentionTest, CutOffIsSixCalendarMonthsAndEqualCountsAsPast) {
  const DateTime now = DateTime::local(2024, 8, 31, 10);
  const DateTime cutoff = deletedDataRetentionCutoff(now);
  // Clamping makes 29, 30 and 31 August at 10:00 share this one cutoff.
  EXPECT_EQ(cutoff, DateTime::local(2024, 2, 29, 10));
  EXPECT_EQ(addCalendarMonths(DateTime::local(2024, 8, 31, 10)), DateTime::local(2025, 2, 28, 10));

  EXPECT_TRUE(isPastDeletedDataRetention(cutoff, now));
  EXPECT_TRUE(isPastDeletedDataRetention(cutoff.subtract(1us), now));
  EXPECT_TRUE(isPastDeletedDataRetention(cutoff.toUtc(), now));  // the instant counts, not the zone
  EXPECT_FALSE(isPastDeletedDataRetention(cutoff.add(1us), now));
  // Without a deletion time there is nothing to expire.
  EXPECT_FALSE(isPastDeletedDataRetention(std::nullopt, now));
  // Not 180 days: on 31 August that would reach back to 3 March.
  EXPECT_FALSE(isPastDeletedDataRetention(now.addCalendarDays(-180), now));
}

TEST_F(RetentionTest, OnlySyncedTombstonesPastRetentionMayGo) {
  const DateTime now = DateTime::local(2024, 8, 31, 10);
  const DateTime old = DateTime::local(2023, 1, 1);
  const DateTime recent = DateTime::local(2024, 8, 1);
  const std::optional<DateTime> none;
  struct Row {
    std::optional<DateTime> deletedAt;
    std::optional<DateTime> syncedAt;
    bool synced;
    bool purgeable;
  };
  // Synced means the last sync is not earlier than the deletion; one microsecond earlier and the
  // deletion itself has not been synced. The recent row is synced but lies after the cutoff of 29
  // February, so it stays. A missing time on either side blocks both answers.
  const Row rows[] = {
      {old, old, true, true},  // equal counts as synced
      {old, old.add(1ms), true, true}, {old, old.subtract(1us), false, false},
      {old, none, false, false},       {recent, recent, true, false},
      {none, old, false, false},       {none, none, false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(isTombstoneSynced(row.deletedAt, row.syncedAt), row.synced);
    EXPECT_EQ(isPurgeableTombstone(row.deletedAt, row.syncedAt, now), row.purgeable);
  }
}

}  // namespace
}  // namespace quorvel::testing
