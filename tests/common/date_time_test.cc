/*
 * Checks the date and time type: turning fields into instants, calendar days, ISO text in both
 * directions, comparison, range limits, and the replaceable clock and zone. The parameterized
 * LocalTimeTest runs the same tests in three zones and takes its expected values from a ZoneCase.
 * The device zone is shared state, so a ZoneGuard sets it for a while and gives the old one back
 * when destroyed; expectations about local time hold only while that guard lives. Tests that use
 * UTC values alone need no guard.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "app/common/async/fake_timer_service.h"
#include "app/common/time/date_time.h"
#include "app/common/time/time_zone.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// Local fields as "YYYY-MM-DD hh:mm:ss.uuuuuu" for readable failures.
std::string localText(const DateTime& value) {
  // fields() gives the parts in the value's own form, local or UTC, so nothing is converted here.
  // Milliseconds and microseconds are separate fields and are joined for the six digits: 999 and
  // 999 give 999999.
  DateTimeFields f = value.fields();
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%06d", f.year, f.month, f.day,
                f.hour, f.minute, f.second, f.millisecond * 1000 + f.microsecond);
  return buffer;
}

// One zone with local times around its changes of offset and the results expected there. A zone
// without daylight saving fills the same members with ordinary times and 24-hour days, so the
// tests need no special branch for it.
struct ZoneCase {
  std::string zone;
  // A local time inside the spring gap and the instant it maps to (moved forward by the gap).
  DateTimeFields inGap;
  std::string gapInstant;
  std::string gapLocal;
  // A local time inside the autumn overlap and its earlier instant.
  DateTimeFields inOverlap;
  std::string overlapInstant;
  // Noon on the day before the spring change, and the length of the next calendar day.
  DateTimeFields beforeSpring;
  std::chrono::hours springDay;
  DateTimeFields beforeAutumn;
  std::chrono::hours autumnDay;
};

class LocalTimeTest : public ::testing::TestWithParam<ZoneCase> {
 protected:
  // The zone must be set before the test body builds a local value, since the conversions in the
  // body depend on it.
  void SetUp() override { guard_.emplace(GetParam().zone); }
  void TearDown() override { guard_.reset(); }

 private:
  // Optional because the zone name comes from GetParam() in SetUp. Resetting it ends the guard, so
  // the next case does not inherit this zone.
  std::optional<ZoneGuard> guard_;
};

// Reads the fields as local time, as the false argument asks. The result is dereferenced
// unchecked, so the fields must lie within the supported range.
DateTime localOf(const DateTimeFields& f) { return *DateTime::tryFromFields(f, false); }

TEST_P(LocalTimeTest, FieldsOverflowIntoTheNextLargerField) {
  struct Row {
    DateTimeFields given;
    const char* expected;
  };
  // Fields outside their usual range carry upwards or borrow downwards. Month 0 is December of the
  // year before, so month -11 of 2024 is January 2023. Day 0 is the last day of the month before,
  // which gives 29 February in 2024 and 28 February in 2023. In the row with 61 seconds and 1500
  // milliseconds the sum is 62.5 seconds, hence 00:01:02.5.
  const Row rows[] = {
      {{2024, 1, 32}, "2024-02-01 00:00:00.000000"},
      {{2024, 13, 1}, "2025-01-01 00:00:00.000000"},
      {{2024, 0, 1}, "2023-12-01 00:00:00.000000"},
      {{2024, 3, 0}, "2024-02-29 00:00:00.000000"},
      {{2023, 3, 0}, "2023-02-28 00:00:00.000000"},
      {{2024, 2, 29}, "2024-02-29 00:00:00.000000"},
      {{2023, 2, 29}, "2023-03-01 00:00:00.000000"},
      {{2024, 12, 31, 24}, "2025-01-01 00:00:00.000000"},
      {{2024, 1, 1, 0, 90}, "2024-01-01 01:30:00.000000"},
      {{2024, 1, 1, 0, 0, 0, 0, -1}, "2023-12-31 23:59:59.999999"},
      {{2024, 1, 1, 0, 0, 61, 1500}, "2024-01-01 00:01:02.500000"},
      {{2024, -11, 1}, "2023-01-01 00:00:00.000000"},
  };
  for (const Row& row : rows) {
    DateTime local = localOf(row.given);
    EXPECT_EQ(localText(local), row.expected) << "local, zone " << GetParam().zone;
    // The same row must give the same text in UTC, which works because none of these results falls
    // on a change of offset in the tested zones.
    DateTime utc = *DateTime::tryFromFields(row.given, true);
    EXPECT_EQ(localText(utc), row.expected) << "utc, zone " << GetParam().zone;
    EXPECT_FALSE(local.isUtc());
    EXPECT_TRUE(utc.isUtc());
  }
}

TEST_P(LocalTimeTest, GapMovesForwardAndOverlapTakesTheEarlierInstant) {
  const ZoneCase& c = GetParam();
  // In Bucharest, 03:30 on 31 March 2024 does not exist. Read with the offset before the change,
  // +02:00, it is 01:30 UTC, which the clock after the change, at +03:00, shows as 04:30.
  DateTime gap = localOf(c.inGap);
  EXPECT_EQ(gap.toUtc().toIso8601String(), c.gapInstant);
  EXPECT_EQ(localText(gap), c.gapLocal);
  // Bucharest passes 03:30 on 27 October twice, at 00:30 UTC with +03:00 and at 01:30 UTC with
  // +02:00. The earlier instant is expected, and it still reads 03:30 locally.
  DateTime overlap = localOf(c.inOverlap);
  EXPECT_EQ(overlap.toUtc().toIso8601String(), c.overlapInstant);
  EXPECT_EQ(overlap.hour(), c.inOverlap.hour);
  EXPECT_EQ(overlap.minute(), c.inOverlap.minute);
}

TEST_P(LocalTimeTest, CalendarDaysKeepTheWallClockAcrossDaylightSaving) {
  const ZoneCase& c = GetParam();
  DateTime spring = localOf(c.beforeSpring);
  DateTime next = spring.addCalendarDays(1);
  EXPECT_EQ(next.hour(), 12);
  // Adding one to the day is enough here because no case starts on the last day of a month.
  EXPECT_EQ(next.day(), c.beforeSpring.day + 1);
  // Noon to noon is 23 hours where the clock skips an hour in between, and 24 hours in UTC.
  EXPECT_EQ(next.difference(spring), c.springDay);
  EXPECT_EQ(next.addCalendarDays(-1), spring);

  DateTime autumn = localOf(c.beforeAutumn);
  EXPECT_EQ(autumn.addCalendarDays(1).difference(autumn), c.autumnDay);
  EXPECT_EQ(autumn.addCalendarDays(1).hour(), 12);
  // Exact durations do not keep the wall clock.
  EXPECT_EQ(spring.add(24h).difference(spring), 24h);
}

TEST_P(LocalTimeTest, DaylightSavingRulesContinueAfterTheZoneTable) {
  // Zone data may list single changes only up to some year, after which a rule has to supply them.
  // These later years must show the same July and January offsets as 2024.
  for (int year : {2038, 2050, 2099}) {
    EXPECT_EQ(DateTime::utc(year, 7, 1, 12).toLocal().timeZoneOffset(),
              DateTime::utc(2024, 7, 1, 12).toLocal().timeZoneOffset())
        << year;
    EXPECT_EQ(DateTime::utc(year, 1, 1, 12).toLocal().timeZoneOffset(),
              DateTime::utc(2024, 1, 1, 12).toLocal().timeZoneOffset())
        << year;
  }
  // Spring 2050 still skips an hour where the zone observes daylight-saving time.
  DateTime beforeSpring = DateTime::local(2050, 3, 1, 12);
  // From 1 March, 61 days lead to 1 May, past the spring change in both daylight-saving zones.
  // Sixty days of 24 hours plus the short one make 1463 hours; in UTC the sum is 1464.
  EXPECT_EQ(beforeSpring.addCalendarDays(61).difference(beforeSpring),
            GetParam().springDay + std::chrono::hours(24 * 60));
}

TEST_P(LocalTimeTest, IsoTextRoundTripsInBothForms) {
  for (DateTime value : {DateTime::local(2024, 2, 29, 23, 59, 59, 999, 250),
                         DateTime::utc(1969, 12, 31, 23, 59, 59, 999),
                         localOf(GetParam().inOverlap), DateTime::local(2024, 7, 1)}) {
    std::string text = value.toIso8601String();
    // Equality also covers the UTC mark, so a local text must come back as a local value. The
    // overlap time survives although its text carries no offset, because parsing picks the earlier
    // instant, the same one localOf chose.
    EXPECT_EQ(DateTime::tryParse(text), value) << text;
    EXPECT_EQ(DateTime::tryParse(value.toUtc().toIso8601String()), value.toUtc()) << text;
  }
  // A local text without a zone reads as local time.
  EXPECT_EQ(DateTime::parse("2024-07-01T10:00:00"), DateTime::local(2024, 7, 1, 10));
  // A local value is written without a zone suffix, which is what lets the parser tell the two
  // forms apart.
  EXPECT_EQ(DateTime::local(2024, 7, 1, 10).toIso8601String(), "2024-07-01T10:00:00.000");
}

TEST_P(LocalTimeTest, DayStringsAreLocalMidnights) {
  std::optional<DateTime> leap = DateTime::tryParseDayString("2024-02-29");
  ASSERT_TRUE(leap.has_value());
  EXPECT_EQ(localText(*leap), "2024-02-29 00:00:00.000000");
  EXPECT_EQ(leap->toDayString(), "2024-02-29");
  // The time of day is dropped, not rounded: one minute before midnight still names the 31st.
  EXPECT_EQ(DateTime::local(2024, 3, 31, 23, 59).toDayString(), "2024-03-31");
}

// New York covers offsets west of UTC: 02:30 in the gap, read with -05:00, is 07:30 UTC and shows
// as 03:30. UTC has neither gap nor overlap, so both times stay as given and the days last 24
// hours.
INSTANTIATE_TEST_SUITE_P(Zones, LocalTimeTest,
                         ::testing::Values(ZoneCase{"Europe/Bucharest",
                                                    {2024, 3, 31, 3, 30},
                                                    "2024-03-31T01:30:00.000Z",
                                                    "2024-03-31 04:30:00.000000",
                                                    {2024, 10, 27, 3, 30},
                                                    "2024-10-27T00:30:00.000Z",
                                                    {2024, 3, 30, 12},
                                                    23h,
                                                    {2024, 10, 26, 12},
                                                    25h},
                                           ZoneCase{"America/New_York",
                                                    {2024, 3, 10, 2, 30},
                                                    "2024-03-10T07:30:00.000Z",
                                                    "2024-03-10 03:30:00.000000",
                                                    {2024, 11, 3, 1, 30},
                                                    "2024-11-03T05:30:00.000Z",
                                                    {2024, 3, 9, 12},
                                                    23h,
                                                    {2024, 11, 2, 12},
                                                    25h},
                                           ZoneCase{"UTC",
                                                    {2024, 3, 31, 3, 30},
                                                    "2024-03-31T03:30:00.000Z",
                                                    "2024-03-31 03:30:00.000000",
                                                    {2024, 10, 27, 3, 30},
                                                    "2024-10-27T03:30:00.000Z",
                                                    {2024, 3, 30, 12},
                                                    24h,
                                                    {2024, 10, 26, 12},
                                                    24h}),
                         [](const ::testing::TestParamInfo<ZoneCase>& info) {
                           // GoogleTest wants only letters, digits and underscores in these names,
                           // so Europe/Bucharest becomes Europe_Bucharest.
                           std::string name = info.param.zone;
                           for (char& c : name) {
                             if (c == '/') c = '_';
                           }
                           return name;
                         });

TEST(DateTimeTest, IsoTextOutMatchesTheWireForm) {
  // The fraction has three digits while the microseconds are zero and six otherwise: 250
  // microseconds are written as .000250.
  EXPECT_EQ(DateTime::utc(2025, 3, 4, 8, 30).toIso8601String(), "2025-03-04T08:30:00.000Z");
  EXPECT_EQ(DateTime::utc(2025, 3, 4, 8, 30, 0, 0, 250).toIso8601String(),
            "2025-03-04T08:30:00.000250Z");
  EXPECT_EQ(DateTime::utc(2025, 3, 4, 8, 30, 0, 7, 0).toIso8601String(),
            "2025-03-04T08:30:00.007Z");
  // Years of up to four digits are padded to four. Longer ones are padded to six and carry a sign
  // even when positive.
  EXPECT_EQ(DateTime::utc(0, 1, 1).toIso8601String(), "0000-01-01T00:00:00.000Z");
  EXPECT_EQ(DateTime::utc(-1, 1, 1).toIso8601String(), "-0001-01-01T00:00:00.000Z");
  EXPECT_EQ(DateTime::utc(10000, 1, 1).toIso8601String(), "+010000-01-01T00:00:00.000Z");
  EXPECT_EQ(DateTime::utc(-10000, 1, 1).toIso8601String(), "-010000-01-01T00:00:00.000Z");
}

TEST(DateTimeTest, ParserAcceptsTheIsoGrammarAndNothingElse) {
  // The zone is fixed because rows without an offset are read as local time: midnight in New York
  // on 4 March is 05:00 UTC.
  ZoneGuard zone("America/New_York");
  struct Row {
    const char* text;
    const char* utcInstant;  // nullptr: rejected
  };
  // An offset is subtracted to reach UTC: 08:30 at -05:30 gives 14:00. Fraction digits after the
  // sixth are cut, not rounded, and a day past the end of its month carries on, so 30 February
  // 2025 becomes 2 March. The rejected rows show what stays strict, such as two-digit fields, no
  // surrounding blanks and no zone on a bare date.
  const Row rows[] = {
      {"2025-03-04T08:30:00.000Z", "2025-03-04T08:30:00.000Z"},
      {"2025-03-04T08:30:00.000z", "2025-03-04T08:30:00.000Z"},
      {"2025-03-04", "2025-03-04T05:00:00.000Z"},  // local midnight
      {"20250304", "2025-03-04T05:00:00.000Z"},
      {"20250304T083000Z", "2025-03-04T08:30:00.000Z"},
      {"2025-03-04 08:30+02:00", "2025-03-04T06:30:00.000Z"},
      {"2025-03-04T08:30:00 -0530", "2025-03-04T14:00:00.000Z"},
      {"2025-03-04T08+01", "2025-03-04T07:00:00.000Z"},
      {"2025-03-04T08:30:00,5Z", "2025-03-04T08:30:00.500Z"},
      {"2025-03-04T08:30:00.1234567Z", "2025-03-04T08:30:00.123456Z"},
      {"+002025-03-04T00:00:00Z", "2025-03-04T00:00:00.000Z"},
      {"-0001-12-31T00:00:00Z", "-0001-12-31T00:00:00.000Z"},
      {"2025-02-30T00:00:00Z", "2025-03-02T00:00:00.000Z"},  // fields overflow
      {"2025-03-04T24:00Z", "2025-03-05T00:00:00.000Z"},
      {"2025-03-04Z", nullptr},
      {"2025-03-04T08:30:00.000Z:x", nullptr},
      {" 2025-03-04T08:30:00.000Z", nullptr},
      {"2025-03-04T08:30:00.000Z ", nullptr},
      {"tomorrow", nullptr},
      {"", nullptr},
      {"2025-3-04", nullptr},
      {"2025-03-04T8:30", nullptr},
      {"2025-03-04T08:3", nullptr},
      {"2025-03-04T08:30:00.", nullptr},
      {"2025-03-04t08:30", nullptr},
      {"2025-03-04T08:30+2", nullptr},
      {"125-03-04", nullptr},
      {"1234567-03-04", nullptr},
      {"2025-03-04T08:30:00.000Z\xEF\xBC\x90", nullptr},
  };
  for (const Row& row : rows) {
    std::optional<DateTime> parsed = DateTime::tryParse(row.text);
    if (row.utcInstant == nullptr) {
      EXPECT_FALSE(parsed.has_value()) << row.text;
    } else {
      // Has to be an ASSERT, since the next line dereferences the result.
      ASSERT_TRUE(parsed.has_value()) << row.text;
      EXPECT_EQ(parsed->toUtc().toIso8601String(), row.utcInstant) << row.text;
    }
  }
  EXPECT_TRUE(DateTime::parse("2025-03-04T08:30Z").isUtc());
  EXPECT_FALSE(DateTime::parse("2025-03-04T08:30").isUtc());
  // parse throws for text on which tryParse returns an empty optional.
  EXPECT_THROW(DateTime::parse("2025-03-04Z"), std::invalid_argument);
}

TEST(DateTimeTest, DayStringsMustNameARealDate) {
  // Stricter than tryParse, which carries 2025-02-30 over into March: a day string with an
  // impossible date is refused, and so is one with a time part.
  for (const char* bad : {"2023-02-29", "2024-13-01", "2024-00-10", "2024-04-31", "2024-1-05",
                          " 2024-01-05", "2024-01-05T00:00", "２０２４-01-05", "2024/01/05"}) {
    EXPECT_FALSE(DateTime::tryParseDayString(bad).has_value()) << bad;
  }
  EXPECT_TRUE(DateTime::tryParseDayString("2024-12-31").has_value());
  EXPECT_EQ(DateTime::utc(987, 6, 5, 23).toDayString(), "0987-06-05");
}

TEST(DateTimeTest, WeekdayStartsOnMonday) {
  EXPECT_EQ(DateTime::utc(2024, 1, 1).weekday(), 1);
  EXPECT_EQ(DateTime::utc(2024, 1, 7).weekday(), 7);
  // Days before 1970 have a negative count from the epoch, where a plain C++ remainder can turn
  // negative. Both dates here are Wednesdays.
  EXPECT_EQ(DateTime::utc(1969, 12, 31).weekday(), 3);
  EXPECT_EQ(DateTime::utc(1600, 3, 1).weekday(), 3);
}

TEST(DateTimeTest, ComparesByInstantAtMicroAndMilliPrecision) {
  DateTime a = DateTime::utc(2024, 5, 1, 10, 0, 0, 123, 400);
  DateTime b = DateTime::utc(2024, 5, 1, 10, 0, 0, 123, 999);
  DateTime c = DateTime::utc(2024, 5, 1, 10, 0, 0, 122, 999);
  EXPECT_EQ(a.compareTo(b), -1);
  // Both values are cut to whole milliseconds first, so 123.400 and 123.999 count as equal.
  EXPECT_EQ(a.compareMillisecondsTo(b), 0);
  EXPECT_TRUE(a.isAtSameMillisecondAs(b));
  // These are only 401 microseconds apart, yet they differ after the cut: 123 against 122.
  EXPECT_EQ(a.compareMillisecondsTo(c), 1);
  EXPECT_TRUE(a.isAtSameMomentAs(a.toLocal()));
  // The instant is the same, but == also compares the UTC mark, which compareTo ignores.
  EXPECT_NE(a, a.toLocal());
  EXPECT_EQ(a.toLocal().compareTo(a), 0);
  // Rounds down, not towards zero: one microsecond before the epoch lies in millisecond -1.
  EXPECT_EQ(DateTime::fromMicrosecondsSinceEpoch(-1).millisecondsSinceEpoch(), -1);
}

TEST(DateTimeTest, RangeIsEnforced) {
  EXPECT_THROW(DateTime::utc(300'000, 1, 1), std::range_error);
  // Values this large do not fit 64-bit arithmetic in smaller units; the result must be the
  // exception, not a wrapped instant.
  EXPECT_THROW(DateTime::local(INT64_MAX, INT64_MAX), std::range_error);
  EXPECT_FALSE(DateTime::tryParse("+300000-01-01").has_value());
  DateTime last = DateTime::fromMicrosecondsSinceEpoch(DateTime::kMaxMicroseconds, true);
  EXPECT_EQ(last.toIso8601String(), "+275760-09-13T00:00:00.000Z");
  EXPECT_THROW(last.add(1us), std::range_error);
  // INT64_MIN has no positive counterpart in 64 bits, so subtracting cannot simply mean adding the
  // negated duration.
  EXPECT_THROW(last.subtract(std::chrono::microseconds(INT64_MIN)), std::range_error);
  EXPECT_EQ(DateTime::tryParse(last.toIso8601String()), last);
}

TEST(DateTimeTest, NowComesFromTheInstalledClock) {
  // The start is given in microseconds since the epoch. The exact comparisons depend on the clock
  // standing still until advance, where 90 seconds add 90'000'000.
  ScopedFakeTime time(1'700'000'000'123'456);
  EXPECT_EQ(DateTime::now().microsecondsSinceEpoch(), 1'700'000'000'123'456);
  EXPECT_FALSE(DateTime::now().isUtc());
  time.advance(90s);
  EXPECT_EQ(DateTime::now().microsecondsSinceEpoch(), 1'700'000'090'123'456);
}

TEST(DateTimeTest, UnknownZoneIsRefusedAndDetectionComesBack) {
  EXPECT_FALSE(setDeviceTimeZoneForTesting("Mars/Olympus_Mons"));
  // Remembered before the guard takes over. The name depends on the machine, so the test compares
  // with this value and not with a fixed one.
  std::string detected = deviceTimeZoneName();
  {
    ZoneGuard zone("Asia/Kolkata");
    EXPECT_EQ(deviceTimeZoneName(), "Asia/Kolkata");
    EXPECT_EQ(DateTime::utc(2024, 1, 1).toLocal().timeZoneOffset(), std::chrono::minutes(330));
  }
  EXPECT_EQ(deviceTimeZoneName(), detected);
}

}  // namespace
}  // namespace quorvel::testing
