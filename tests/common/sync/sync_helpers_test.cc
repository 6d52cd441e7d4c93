/*
 * Fixes the rules by which sync decides what is still to be sent and which side wins: times count
 * in whole milliseconds, markers are held to the local clock, and versions are compared before
 * timestamps. Later tests cover how JSON values are read and how day texts, which carry no zone,
 * turn into local dates. Where the expected result depends on local time, ZoneGuard sets the
 * device zone; the marker test runs on a fake clock.
 */
#include "app/common/sync/sync_helpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/common/sync/sync_cancelled_exception.h"
#include "app/common/sync/sync_module.h"
#include "app/common/time/time_zone.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// Sets the device zone for one scope, and the destructor also runs when an ASSERT leaves the test
// early. It does not remember the zone that was set before, so guards must follow one another and
// not be nested.
class ZoneGuard {
 public:
  explicit ZoneGuard(const std::string& zone) { EXPECT_TRUE(setDeviceTimeZoneForTesting(zone)); }
  ~ZoneGuard() { setDeviceTimeZoneForTesting(""); }
};

// Fixes the date and uses UTC, so cases differ only in the time of day.
DateTime at(int hour, int minute, int second, int millisecond, int microsecond) {
  return DateTime::utc(2024, 5, 1, hour, minute, second, millisecond, microsecond);
}

TEST(SyncHelpersTest, PendingIsDecidedAtWholeMilliseconds) {
  struct Case {
    DateTime updatedAt;
    std::optional<DateTime> syncedAt;
    bool pending;
  };
  // Both times are cut before they are compared. 123.400 and 123.999 both become 123, so nothing
  // is pending, but 122.999 becomes 122 and the change still has to go out. Without a sync time
  // the change is pending.
  const std::vector<Case> cases = {
      {at(10, 0, 0, 123, 400), at(10, 0, 0, 123, 999), false},
      {at(10, 0, 0, 123, 400), at(10, 0, 0, 122, 999), true},
      {at(10, 0, 0, 123, 0), at(10, 0, 0, 123, 0), false},
      {at(10, 0, 0, 122, 0), at(10, 0, 0, 123, 0), false},
      {at(10, 0, 0, 0, 0), std::nullopt, true},
      // The same instant in another zone is the same moment.
      {at(10, 0, 0, 500, 0).toLocal(), at(10, 0, 0, 500, 0), false},
      // Cut toward zero before the epoch: -0.9 ms and -0.1 ms are the same millisecond.
      {DateTime::fromMicrosecondsSinceEpoch(-100, true),
       DateTime::fromMicrosecondsSinceEpoch(-900, true), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hasPendingSync(c.updatedAt, c.syncedAt), c.pending)
        << c.updatedAt << " / " << (c.syncedAt ? c.syncedAt->toIso8601String() : "none");
  }
  EXPECT_EQ(toSyncPrecision(at(10, 0, 0, 123, 999)), at(10, 0, 0, 123, 0));
  // Cutting keeps the kind of date-time: a local one stays local.
  EXPECT_FALSE(toSyncPrecision(at(1, 0, 0, 1, 1).toLocal()).isUtc());
  // -1.5 ms becomes -1 ms; rounding down would give -2 ms.
  EXPECT_EQ(toSyncPrecision(DateTime::fromMicrosecondsSinceEpoch(-1500, true)),
            DateTime::fromMicrosecondsSinceEpoch(-1000, true));
}

TEST(SyncHelpersTest, MarkerNeverPassesTheLocalClock) {
  ScopedFakeTime time;  // 2024-01-01T00:00Z
  // Read once and compared exactly below, which only works while the fake clock stands still.
  const DateTime now = DateTime::now();
  const DateTime ahead = now.add(2min).toUtc();
  const DateTime behind = now.subtract(1ms).toUtc();
  // A marker two minutes ahead is pulled back to now. If it stayed ahead, edits made in those two
  // minutes would be older than the marker and hasPendingSync would pass over them.
  EXPECT_EQ(clampSyncMarker(ahead), now);
  EXPECT_EQ(clampSyncMarker(behind), behind);
  // The same upper limit, but given by the caller.
  EXPECT_EQ(capAtSyncMarker(ahead, now), now);
  EXPECT_EQ(capAtSyncMarker(behind, now), behind);

  // A file to upload again: one millisecond after the marker while the clock is behind it,
  // else now.
  EXPECT_EQ(updatedAtForReupload(
                DateTime::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() + 1'700, true)),
            now.add(2ms));
  // In the case above, the marker 1.7 ms ahead is cut to 1 ms before the extra millisecond is
  // added, hence 2 ms. A marker behind the clock needs no such step.
  EXPECT_EQ(updatedAtForReupload(behind), now);
  // This is what the extra millisecond is for: against a marker that is ahead, the plain current
  // time would not count as pending and the file would not be sent.
  EXPECT_TRUE(hasPendingSync(updatedAtForReupload(ahead), ahead));
}

TEST(SyncHelpersTest, LocalChangeWinsOnlyWithAnOlderRow) {
  const DateTime earlier = at(9, 0, 0, 0, 0);
  // One millisecond is the smallest difference that counts. The 700 microseconds added in one row
  // below vanish, which makes a tie.
  const DateTime later = at(9, 0, 0, 1, 0);
  struct Case {
    int64_t localVersion;
    DateTime localUpdatedAt;
    int64_t rowVersion;
    DateTime rowUpdatedAt;
    bool localWins;
  };
  // Timestamps matter only between equal versions: local 3 loses to row 4 although its time is
  // later, and beats row 2 although its time is earlier.
  const std::vector<Case> cases = {
      {3, later, 4, earlier, false},  // a higher version always wins
      {3, later, 3, earlier, true},
      {3, earlier, 3, later, false},
      {3, later, 3, at(9, 0, 0, 1, 700), false},  // same millisecond: the row
      {3, earlier, 2, later, true},               // a lower version never wins
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        localChangeWinsOverRow(c.localVersion, c.localUpdatedAt, c.rowVersion, c.rowUpdatedAt),
        c.localWins)
        << c.localVersion << " " << c.localUpdatedAt << " vs " << c.rowVersion << " "
        << c.rowUpdatedAt;
  }
}

TEST(SyncHelpersTest, CancellationTimeLimitsAndModules) {
  // An empty callback means that nobody can cancel, and is not an error.
  EXPECT_NO_THROW(ensureSyncNotCancelled({}));
  EXPECT_NO_THROW(ensureSyncNotCancelled([] { return false; }));
  EXPECT_THROW(ensureSyncNotCancelled([] { return true; }), SyncCancelledException);
  // spawn() treats it as a cancellation, not a failure.
  EXPECT_THROW(ensureSyncNotCancelled([] { return true; }), OperationCancelled);

  EXPECT_EQ(syncRequestTimeout(true), 120s);
  EXPECT_EQ(syncRequestTimeout(false), 30s);

  std::vector<std::string_view> names;
  // Compares the names in table order, so moving a module fails here just as renaming one does.
  for (const SyncModule& module : kSyncModules) names.push_back(module.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"profile", "tasks", "notes", "documents",
                                                  "events", "scratchpad", "calendar_links"}));
  // The path has a hyphen where the name has an underscore, so one cannot be built from the other.
  EXPECT_EQ(kCalendarLinksSyncModule.path, "api/sync/calendar-links");
}

TEST(SyncHelpersTest, StringListsTakeTheTextOfEveryItem) {
  // Items that are not strings are kept as their JSON text, null included, and spaces are not
  // trimmed.
  EXPECT_EQ(readStringList(OrderedJson::parse(R"(["a", null, 1, true, 2.5, " b "])")),
            (std::vector<std::string>{"a", "null", "1", "true", "2.5", " b "}));
  // A value that is not an array gives an empty list: text is not split at commas, and nothing is
  // thrown.
  EXPECT_TRUE(readStringList("a,b").empty());
  EXPECT_TRUE(readStringList(OrderedJson::object()).empty());
}

TEST(SyncHelpersTest, DayTextsNameRealDates) {
  ZoneGuard zone("America/New_York");
  struct Case {
    OrderedJson value;
    std::optional<std::string> day;
  };
  // White space around the text is dropped, but the rest must be four, two and two digits naming a
  // day that exists, so 29 February passes for 2024 and not for 2023. Values that are not text
  // give no day instead of an error.
  const std::vector<Case> cases = {
      {"2024-02-29", "2024-02-29"},     {" 2024-02-29\t", "2024-02-29"},
      {"2023-02-29", std::nullopt},     {"2024-13-01", std::nullopt},
      {"2024-00-10", std::nullopt},     {"2024-04-31", std::nullopt},
      {"2024-4-5", std::nullopt},       {"2024-04-05T00:00:00", std::nullopt},
      {"２０２４-04-05", std::nullopt},  // digits other than ASCII
      {20240405, std::nullopt},         {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readDayString(c.value), c.day) << c.value.dump();
  }
  auto leapDay = parseDayString("2024-02-29");
  ASSERT_TRUE(leapDay);
  // A day text stands for the start of that day in the device zone, not in UTC.
  EXPECT_EQ(*leapDay, DateTime::local(2024, 2, 29));
  EXPECT_FALSE(leapDay->isUtc());
}

TEST(SyncHelpersTest, DayTextsAcrossTimeZones) {
  // 23:30 in New York is already the next day in UTC: each date-time keeps its own zone's day.
  const DateTime instant = DateTime::utc(2024, 3, 10, 3, 30);
  {
    ZoneGuard zone("America/New_York");
    EXPECT_EQ(toDayString(instant.toLocal()), "2024-03-09");
    EXPECT_EQ(toDayString(instant), "2024-03-10");
  }
  {
    ZoneGuard zone("Asia/Tokyo");
    EXPECT_EQ(toDayString(instant.toLocal()), "2024-03-10");
    // Tokyo is nine hours ahead of UTC, so its midnight falls at 15:00 UTC on the day before.
    EXPECT_EQ(parseDayString("2024-03-10")->toUtc(), DateTime::utc(2024, 3, 9, 15));
  }
  {
    // Chile skips the hour after midnight when summer time starts: the day still reads as itself.
    ZoneGuard zone("America/Santiago");
    // Local midnight does not exist on this date, so the checks ask for the day and not for a time
    // of 00:00.
    auto day = parseDayString("2022-09-11");
    ASSERT_TRUE(day);
    EXPECT_EQ(day->toDayString(), "2022-09-11");
    EXPECT_EQ(readDayString("2022-09-11"), "2022-09-11");
  }
}

TEST(SyncHelpersTest, NearestLocalMidnightRespectsShortAndLongDays) {
  ZoneGuard zone("Europe/Berlin");
  struct Case {
    DateTime time;
    DateTime midnight;
  };
  const DateTime may1 = DateTime::local(2024, 5, 1);
  const DateTime may2 = DateTime::local(2024, 5, 2);
  // The choice goes by elapsed time to the midnights on either side: 12:01 is 12 h 1 min after one
  // and 11 h 59 min before the next. On the 23-hour day the middle comes after 11.5 h, which reads
  // 12:30 because an hour was skipped; on the 25-hour day it comes after 12.5 h and reads 11:30.
  // In the last row 22:30 UTC is already 00:30 on 2 May in Berlin.
  const std::vector<Case> cases = {
      {DateTime::local(2024, 5, 1, 11, 59), may1},
      {DateTime::local(2024, 5, 1, 12, 1), may2},
      {DateTime::local(2024, 5, 1, 12), may1},  // a tie keeps the day
      {DateTime::local(2024, 5, 1, 23, 59), may2},
      {DateTime::local(2024, 5, 1, 0, 0, 0, 0, 1), may1},
      // 31 March has 23 hours: its middle is 12:30 on the clock.
      {DateTime::local(2024, 3, 31, 12, 15), DateTime::local(2024, 3, 31)},
      {DateTime::local(2024, 3, 31, 12, 45), DateTime::local(2024, 4, 1)},
      // 27 October has 25 hours: its middle is 11:30 on the clock.
      {DateTime::local(2024, 10, 27, 11, 15), DateTime::local(2024, 10, 27)},
      {DateTime::local(2024, 10, 27, 11, 45), DateTime::local(2024, 10, 28)},
      // A UTC time is taken in local time.
      {DateTime::utc(2024, 5, 1, 22, 30), may2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nearestLocalMidnight(c.time), c.midnight) << c.time;
  }
}

}  // namespace
}  // namespace quorvel::testing
