/*
 * Tests how recurrence rule text becomes a list of instants. The tests hand expand a rule, a
 * DTSTART and a window in UTC seconds, then compare the result with expected wall-clock strings or
 * sizes. An optional without a value means the rule was refused, while an empty list means it was
 * accepted but gives nothing in the window, so the optional is checked before the list is read.
 * Later tests add a pivot, which moves the kept part of a long list, and an Outcome, which tells
 * why a list is short or empty.
 */
#include "app/common/ical/ical_recurrence.h"

#include <gtest/gtest.h>

#include "app/common/ical/ical_time_zones.h"
#include "app/common/time/time_zone.h"
#include "tests/common/ical/ical_test_support.h"

namespace quorvel {
namespace {

using testing_ical::wall;
using testing_ical::wallSeconds;
using testing_ical::zonedAt;

// The pointer goes unchecked into zonedAt, which calls through it, so these tests need a zone
// database that knows this name.
const IcalZone* newYork() { return IcalTimeZones::databaseLocation("America/New_York"); }

// Cuts fields out at fixed positions, so the text must have exactly the layout shown below, with
// no zone suffix, dashes or colons.
IcalTime nyStart(std::string_view text) {
  // "19970902T090000"
  auto n = [&](size_t at, size_t len) { return std::stoi(std::string(text.substr(at, len))); };
  // Position 8 holds the "T", so the hour starts at 9. std::stoi works in base 10 here, so "09"
  // gives 9 and the leading zero does not make it octal.
  return zonedAt(newYork(), n(0, 4), n(4, 2), n(6, 2), n(9, 2), n(11, 2), n(13, 2));
}

// Stops at the limit or at the end of the list, whichever comes first. A list that is too short
// therefore shows up as a shorter vector in the comparison instead of an access past the end.
std::vector<std::string> walls(const std::vector<IcalTime>& times, size_t limit) {
  std::vector<std::string> out;
  for (size_t i = 0; i < times.size() && i < limit; ++i) out.push_back(wall(times[i]));
  return out;
}

// One row of the table below. The rule and the start are plain text so that a row can be held
// against the standard's example directly.
struct RfcCase {
  const char* title;
  const char* dtstart;
  const char* rule;
  std::vector<std::string> first;  // the first occurrences, New York wall clock
  // Zero means that the size is not checked. Rows without COUNT or UNTIL leave it out, because
  // their size would depend only on the window the test happens to use.
  size_t total = 0;                // when the whole set is bounded: its size
};

// The examples of RFC 5545 section 3.8.5.3, all with DTSTART in America/New_York.
TEST(IcalRecurrenceTest, RfcExamples) {
  // Some rows hinge on one detail. UNTIL=19971224T000000Z is 19:00 on Dec 23 in New York, so Dec
  // 23 at 09:00 is the last day: 29 + 31 + 30 + 23 = 113. In the WKST pair, DTSTART is Tuesday,
  // Aug 5. With weeks from Monday, Sunday the 10th is still in the first week. With weeks from
  // Sunday, that week's Sunday was Aug 3, before DTSTART, so the next one comes two weeks later,
  // on Aug 17.
  const std::vector<RfcCase> cases = {
      {"daily, 10 times",
       "19970902T090000",
       "FREQ=DAILY;COUNT=10",
       {"19970902T0900", "19970903T0900", "19970904T0900", "19970905T0900", "19970906T0900",
        "19970907T0900", "19970908T0900", "19970909T0900", "19970910T0900", "19970911T0900"},
       10},
      {"daily until Dec 24, UTC UNTIL",
       "19970902T090000",
       "FREQ=DAILY;UNTIL=19971224T000000Z",
       {"19970902T0900", "19970903T0900"},
       113},
      {"every other day",
       "19970902T090000",
       "FREQ=DAILY;INTERVAL=2",
       {"19970902T0900", "19970904T0900", "19970906T0900"}},
      {"every 10 days, 5 times",
       "19970902T090000",
       "FREQ=DAILY;INTERVAL=10;COUNT=5",
       {"19970902T0900", "19970912T0900", "19970922T0900", "19971002T0900", "19971012T0900"},
       5},
      {"every day in January, yearly",
       "19980101T090000",
       "FREQ=YEARLY;UNTIL=20000131T140000Z;BYMONTH=1;BYDAY=SU,MO,TU,WE,TH,FR,SA",
       {"19980101T0900", "19980102T0900"},
       93},
      {"every day in January, daily",
       "19980101T090000",
       "FREQ=DAILY;UNTIL=20000131T140000Z;BYMONTH=1",
       {"19980101T0900"},
       93},
      {"weekly, 10 times across the DST change",
       "19970902T090000",
       "FREQ=WEEKLY;COUNT=10",
       {"19970902T0900", "19970909T0900", "19970916T0900", "19970923T0900", "19970930T0900",
        "19971007T0900", "19971014T0900", "19971021T0900", "19971028T0900", "19971104T0900"},
       10},
      {"Tuesday and Thursday for five weeks",
       "19970902T090000",
       "FREQ=WEEKLY;UNTIL=19971007T000000Z;WKST=SU;BYDAY=TU,TH",
       {"19970902T0900", "19970904T0900", "19970909T0900", "19970911T0900", "19970916T0900",
        "19970918T0900", "19970923T0900", "19970925T0900", "19970930T0900", "19971002T0900"},
       10},
      {"every other week MO,WE,FR",
       "19970901T090000",
       "FREQ=WEEKLY;INTERVAL=2;UNTIL=19971224T000000Z;WKST=SU;BYDAY=MO,WE,FR",
       {"19970901T0900", "19970903T0900", "19970905T0900", "19970915T0900", "19970917T0900",
        "19970919T0900", "19970929T0900", "19971001T0900"},
       25},
      {"first Friday",
       "19970905T090000",
       "FREQ=MONTHLY;COUNT=10;BYDAY=1FR",
       {"19970905T0900", "19971003T0900", "19971107T0900", "19971205T0900", "19980102T0900",
        "19980206T0900", "19980306T0900", "19980403T0900", "19980501T0900", "19980605T0900"},
       10},
      {"first and last Sunday, every other month",
       "19970907T090000",
       "FREQ=MONTHLY;INTERVAL=2;COUNT=10;BYDAY=1SU,-1SU",
       {"19970907T0900", "19970928T0900", "19971102T0900", "19971130T0900", "19980104T0900",
        "19980125T0900", "19980301T0900", "19980329T0900", "19980503T0900", "19980531T0900"},
       10},
      {"second-to-last Monday",
       "19970922T090000",
       "FREQ=MONTHLY;COUNT=6;BYDAY=-2MO",
       {"19970922T0900", "19971020T0900", "19971117T0900", "19971222T0900", "19980119T0900",
        "19980216T0900"},
       6},
      {"third-to-last day",
       "19970928T090000",
       "FREQ=MONTHLY;BYMONTHDAY=-3",
       {"19970928T0900", "19971029T0900", "19971128T0900", "19971229T0900", "19980129T0900",
        "19980226T0900"}},
      {"2nd and 15th",
       "19970902T090000",
       "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=2,15",
       {"19970902T0900", "19970915T0900", "19971002T0900", "19971015T0900", "19971102T0900",
        "19971115T0900", "19971202T0900", "19971215T0900", "19980102T0900", "19980115T0900"},
       10},
      {"first and last day",
       "19970930T090000",
       "FREQ=MONTHLY;COUNT=10;BYMONTHDAY=1,-1",
       {"19970930T0900", "19971001T0900", "19971031T0900", "19971101T0900", "19971130T0900",
        "19971201T0900", "19971231T0900", "19980101T0900", "19980131T0900", "19980201T0900"},
       10},
      {"every 18 months, 10th to 15th",
       "19970910T090000",
       "FREQ=MONTHLY;INTERVAL=18;COUNT=10;BYMONTHDAY=10,11,12,13,14,15",
       {"19970910T0900", "19970911T0900", "19970912T0900", "19970913T0900", "19970914T0900",
        "19970915T0900", "19990310T0900", "19990311T0900", "19990312T0900", "19990313T0900"},
       10},
      {"every Tuesday, every other month",
       "19970902T090000",
       "FREQ=MONTHLY;INTERVAL=2;BYDAY=TU",
       {"19970902T0900", "19970909T0900", "19970916T0900", "19970923T0900", "19970930T0900",
        "19971104T0900", "19971111T0900", "19971118T0900", "19971125T0900", "19980106T0900"}},
      {"June and July",
       "19970610T090000",
       "FREQ=YEARLY;COUNT=10;BYMONTH=6,7",
       {"19970610T0900", "19970710T0900", "19980610T0900", "19980710T0900", "19990610T0900",
        "19990710T0900", "20000610T0900", "20000710T0900", "20010610T0900", "20010710T0900"},
       10},
      {"Jan to March every other year",
       "19970310T090000",
       "FREQ=YEARLY;INTERVAL=2;COUNT=10;BYMONTH=1,2,3",
       {"19970310T0900", "19990110T0900", "19990210T0900", "19990310T0900", "20010110T0900",
        "20010210T0900", "20010310T0900", "20030110T0900", "20030210T0900", "20030310T0900"},
       10},
      {"days 1, 100, 200 every third year",
       "19970101T090000",
       "FREQ=YEARLY;INTERVAL=3;COUNT=10;BYYEARDAY=1,100,200",
       {"19970101T0900", "19970410T0900", "19970719T0900", "20000101T0900", "20000409T0900",
        "20000718T0900", "20030101T0900", "20030410T0900", "20030719T0900", "20060101T0900"},
       10},
      {"20th Monday",
       "19970519T090000",
       "FREQ=YEARLY;BYDAY=20MO",
       {"19970519T0900", "19980518T0900", "19990517T0900"}},
      {"Thursdays in March",
       "19970313T090000",
       "FREQ=YEARLY;BYMONTH=3;BYDAY=TH",
       {"19970313T0900", "19970320T0900", "19970327T0900", "19980305T0900", "19980312T0900",
        "19980319T0900", "19980326T0900", "19990304T0900"}},
      {"Thursdays in summer",
       "19970605T090000",
       "FREQ=YEARLY;BYDAY=TH;BYMONTH=6,7,8",
       {"19970605T0900", "19970612T0900", "19970619T0900", "19970626T0900", "19970703T0900",
        "19970710T0900", "19970717T0900", "19970724T0900", "19970731T0900", "19970807T0900",
        "19970814T0900", "19970821T0900", "19970828T0900", "19980604T0900"}},
      {"Friday the 13th (DTSTART always counts)",
       "19970902T090000",
       "FREQ=MONTHLY;BYDAY=FR;BYMONTHDAY=13",
       {"19970902T0900", "19980213T0900", "19980313T0900", "19981113T0900", "19990813T0900",
        "20001013T0900"}},
      {"Saturday after the first Sunday",
       "19970913T090000",
       "FREQ=MONTHLY;BYDAY=SA;BYMONTHDAY=7,8,9,10,11,12,13",
       {"19970913T0900", "19971011T0900", "19971108T0900", "19971213T0900", "19980110T0900",
        "19980207T0900", "19980307T0900", "19980411T0900", "19980509T0900", "19980613T0900"}},
      {"US election day",
       "19961105T090000",
       "FREQ=YEARLY;INTERVAL=4;BYMONTH=11;BYDAY=TU;BYMONTHDAY=2,3,4,5,6,7,8",
       {"19961105T0900", "20001107T0900", "20041102T0900"}},
      {"third of TU,WE,TH",
       "19970904T090000",
       "FREQ=MONTHLY;COUNT=3;BYDAY=TU,WE,TH;BYSETPOS=3",
       {"19970904T0900", "19971007T0900", "19971106T0900"},
       3},
      {"second-to-last weekday",
       "19970929T090000",
       "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-2",
       {"19970929T0900", "19971030T0900", "19971127T0900", "19971230T0900", "19980129T0900",
        "19980226T0900", "19980330T0900"}},
      {"every 3 hours",
       "19970902T090000",
       "FREQ=HOURLY;INTERVAL=3;UNTIL=19970902T210000Z",
       {"19970902T0900", "19970902T1200", "19970902T1500"},
       3},
      {"every 20 minutes, 9:00 to 16:40",
       "19970902T090000",
       "FREQ=DAILY;BYHOUR=9,10,11,12,13,14,15,16;BYMINUTE=0,20,40",
       {"19970902T0900", "19970902T0920", "19970902T0940", "19970902T1000"}},
      {"WKST=MO",
       "19970805T090000",
       "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=MO",
       {"19970805T0900", "19970810T0900", "19970819T0900", "19970824T0900"},
       4},
      {"WKST=SU",
       "19970805T090000",
       "FREQ=WEEKLY;INTERVAL=2;COUNT=4;BYDAY=TU,SU;WKST=SU",
       {"19970805T0900", "19970817T0900", "19970819T0900", "19970831T0900"},
       4},
      {"invalid dates are skipped",
       "20070115T090000",
       "FREQ=MONTHLY;BYMONTHDAY=15,30;COUNT=5",
       {"20070115T0900", "20070130T0900", "20070215T0900", "20070315T0900", "20070330T0900"},
       5},
  };
  // All rows share one loop, so a new example needs only a new row. An ASSERT that fails in here
  // ends the whole test, and the rows after it do not run.
  for (const RfcCase& c : cases) {
    // Adds the row's title to failure messages, which would otherwise point at the same line for
    // every row.
    SCOPED_TRACE(c.title);
    const IcalTime start = nyStart(c.dtstart);
    // The window opens at DTSTART itself, so the first occurrence is inside it. Twelve years are
    // enough for the slowest row, which counts ten days at three-year steps from 1997 to Jan 1,
    // 2006.
    const auto result =
        IcalRecurrence::expand(c.rule, start, start.seconds, start.seconds + 12LL * 366 * 86'400);
    // The list is dereferenced next, so a refused rule has to stop the test here.
    ASSERT_TRUE(result.has_value());
    // Compares only as many occurrences as the row lists, so an endless rule can be tested by its
    // beginning. Wall-clock text also proves that 09:00 stays 09:00 across a DST change: the
    // weekly row goes from Oct 21 to Oct 28, 1997, while New York moves from UTC-4 to UTC-5.
    EXPECT_EQ(walls(*result, c.first.size()), c.first);
    if (c.total != 0) {
      // Catches surplus occurrences after the listed ones, which the prefix comparison cannot see.
      EXPECT_EQ(result->size(), c.total);
    }
  }
}

// The table above checks how sets begin and how large they are. This checks the last element,
// where an UNTIL in UTC has to be compared with a start on New York time.
TEST(IcalRecurrenceTest, LastOccurrenceOfBoundedSets) {
  const IcalTime start = nyStart("19970902T090000");
  // The 400 days reach well past December, so it is UNTIL that ends the list and not the window.
  const auto daily = IcalRecurrence::expand("FREQ=DAILY;UNTIL=19971224T000000Z", start,
                                            start.seconds, start.seconds + 400 * 86'400);
  ASSERT_TRUE(daily);
  // Dec 24 at 09:00 in New York is 14:00 UTC, fourteen hours after UNTIL, so the day before is the
  // last.
  EXPECT_EQ(wall(daily->back()), "19971223T0900");
  // The window still opens at the 1997 start, months before this rule's own DTSTART, which adds no
  // occurrences. Its five years run into 2002, past UNTIL.
  const auto january = IcalRecurrence::expand("FREQ=DAILY;UNTIL=20000131T140000Z;BYMONTH=1",
                                              nyStart("19980101T090000"), start.seconds,
                                              start.seconds + 5 * 366 * 86'400);
  ASSERT_TRUE(january);
  // UNTIL is inclusive: 14:00 UTC is exactly 09:00 in New York in winter, and that occurrence is
  // kept.
  EXPECT_EQ(wall(january->back()), "20000131T0900");
}

// A date that does not exist is dropped, not moved to the last day of the month, and it does not
// use up COUNT.
TEST(IcalRecurrenceTest, ShortMonthsAndLeapDaysAreSkipped) {
  const IcalZone* utc = IcalTimeZones::databaseLocation("Etc/UTC");
  const IcalTime jan31 = zonedAt(utc, 2024, 1, 31, 10);
  // Without a BYMONTHDAY the day comes from DTSTART. February, April and June have no 31st, so
  // four occurrences stretch to the end of July, which the 400 days cover.
  const auto monthly = IcalRecurrence::expand("FREQ=MONTHLY;COUNT=4", jan31, jan31.seconds,
                                              jan31.seconds + 400 * 86'400);
  ASSERT_TRUE(monthly);
  EXPECT_EQ(walls(*monthly, 4), (std::vector<std::string>{"20240131T1000", "20240331T1000",
                                                          "20240531T1000", "20240731T1000"}));
  const IcalTime leap = zonedAt(utc, 2024, 2, 29, 10);
  // Only leap years have the date, so three occurrences take eight years, from 2024 to 2032.
  const auto yearly = IcalRecurrence::expand("FREQ=YEARLY;COUNT=3", leap, leap.seconds,
                                             leap.seconds + 20LL * 366 * 86'400);
  ASSERT_TRUE(yearly);
  EXPECT_EQ(walls(*yearly, 3),
            (std::vector<std::string>{"20240229T1000", "20280229T1000", "20320229T1000"}));
}

// A refused rule gives no value at all, which callers can tell from an empty list. The rows cover
// a missing FREQ, frequencies and parts that are not taken, and values out of range, such as
// BYHOUR=24 or a 54th Monday when a year has at most 53.
TEST(IcalRecurrenceTest, RefusedRulesGiveNoList) {
  const IcalTime start = nyStart("20240101T090000");
  for (const char* rule :
       {"FREQ=WEEKLY;BYWEEKNO=20", "FREQ=SECONDLY", "FREQ=MINUTELY;INTERVAL=15", "INTERVAL=2",
        "FREQ=DAILY;INTERVAL=0", "FREQ=WEEKLY;WKST=XX", "FREQ=MONTHLY;BYMONTHDAY=0",
        "FREQ=DAILY;BYHOUR=24", "FREQ=MONTHLY;BYDAY=0MO", "FREQ=MONTHLY;BYDAY=54MO",
        "FREQ=DAILY;UNTIL=tomorrow", "FREQ=YEARLY;INTERVAL=1001", "FREQ=DAILY;BYSECOND=0",
        "FREQ=MONTHLY;BYDAY=M"}) {
    SCOPED_TRACE(rule);
    // Thirty days from DTSTART would hold occurrences of a plain daily rule, so an empty window
    // cannot be mistaken for the refusal.
    EXPECT_FALSE(IcalRecurrence::expand(rule, start, start.seconds, start.seconds + 86'400 * 30));
  }
}

// Counterpart to the refused rules: unreadable numbers in COUNT and INTERVAL, stray separators and
// unknown parts are passed over, and the rest of the rule still applies.
TEST(IcalRecurrenceTest, LenientPartsAndCounts) {
  const IcalTime start = nyStart("20240101T090000");
  // The end is exclusive and falls on Jan 31 at 09:00, so an unlimited daily rule gives Jan 1 to
  // 30, which is 30 occurrences.
  const int64_t end = start.seconds + 86'400 * 30;
  // Turns a refusal into -1, so that it cannot pass for an accepted rule with 0 occurrences.
  auto count = [&](const char* rule) {
    const auto result = IcalRecurrence::expand(rule, start, start.seconds, end);
    return result ? static_cast<int>(result->size()) : -1;
  };
  EXPECT_EQ(count("FREQ=DAILY;COUNT=3"), 3);
  // A COUNT of zero or less is a valid limit that leaves nothing, not even DTSTART.
  EXPECT_EQ(count("FREQ=DAILY;COUNT=0"), 0);
  EXPECT_EQ(count("FREQ=DAILY;COUNT=-2"), 0);
  // An unreadable COUNT sets no limit, and an unreadable INTERVAL acts as 1, so both fill the
  // window. INTERVAL=0 is different: it is refused, as tested above.
  EXPECT_EQ(count("FREQ=DAILY;COUNT=abc"), 30);
  EXPECT_EQ(count("FREQ=DAILY;INTERVAL=abc"), 30);
  // Names and values are taken in any case and with spaces around them, and the empty BYDAY entry
  // is skipped. Jan 1, 2024 is a Monday, so the window holds Mondays 1, 8, 15, 22, 29 and Tuesdays
  // 2, 9, 16, 23, 30.
  EXPECT_EQ(count(" freq=weekly ; byday=MO,,TU ; garbage ; =x"), 10);
  // A later part of the same name replaces the earlier one.
  EXPECT_EQ(count("FREQ=DAILY;COUNT=2;COUNT=4"), 4);
  // UNTIL before DTSTART.
  EXPECT_EQ(count("FREQ=DAILY;UNTIL=20231231T000000Z"), 0);
}

TEST(IcalRecurrenceTest, DateUntilEndsWithTheDayOnTheFloatingClock) {
  // Has to come before localToUtcSeconds, which converts with the device zone. A floating time
  // carries no zone of its own, hence the nullptr below.
  ASSERT_TRUE(setDeviceTimeZoneForTesting("Europe/Berlin"));
  const int64_t startLocal = wallSeconds(2024, 1, 29, 23, 59, 59);
  const IcalTime start{localToUtcSeconds(startLocal), IcalTime::Kind::kFloating, nullptr};
  // The window goes on for five days, to Feb 3, so only the date in UNTIL can end the list
  // earlier.
  const auto result = IcalRecurrence::expand("FREQ=HOURLY;INTERVAL=1;UNTIL=20240131", start,
                                             start.seconds, start.seconds + 86'400 * 5);
  ASSERT_TRUE(result);
  // 23:59:59 each hour: the one on Jan 31 at 23:59:59 counts, Feb 1 00:59:59 does not.
  EXPECT_EQ(wall(result->back()), "20240131T2359");
  // From Jan 29 to Jan 31 at the same time of day are 48 hourly steps, and DTSTART itself makes
  // 49.
  EXPECT_EQ(result->size(), 49U);
  // The device zone outlives this test, so it is set again for the tests that follow.
  setDeviceTimeZoneForTesting("");
}

// BYMINUTE replaces only the minute; the second still comes from DTSTART.
TEST(IcalRecurrenceTest, HourlyWithMinutesKeepsTheSecond) {
  const IcalZone* utc = IcalTimeZones::databaseLocation("Etc/UTC");
  const IcalTime start = zonedAt(utc, 2024, 3, 1, 10, 0, 7);
  const auto result = IcalRecurrence::expand("FREQ=HOURLY;BYMINUTE=0,15,30,45", start,
                                             start.seconds, start.seconds + 2 * 3600);
  ASSERT_TRUE(result);
  // The window runs from 10:00:07 to 12:00:07 and leaves out its end, so two hours with four
  // quarters each give 8.
  ASSERT_EQ(result->size(), 8U);
  for (const IcalTime& t : *result) EXPECT_EQ((t.seconds % 60), 7);
}

// The limit applies to the candidates that one period of the rule can produce, however short the
// window is.
TEST(IcalRecurrenceTest, CandidateLimitPerPeriod) {
  const IcalZone* utc = IcalTimeZones::databaseLocation("Etc/UTC");
  const IcalTime start = zonedAt(utc, 2024, 1, 1);
  const char* allHours = "BYHOUR=0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23";
  std::string minutes = "BYMINUTE=0";
  for (int m = 1; m < 60; ++m) minutes += "," + std::to_string(m);
  // One year of this rule means 366 * 24 * 2 = 17,568 candidates in 2024, and the rule is refused
  // although the window is a single day.
  const std::string yearly =
      std::string("FREQ=YEARLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;") + allHours + ";BYMINUTE=0,30";
  EXPECT_FALSE(IcalRecurrence::expand(yearly, start, start.seconds, start.seconds + 86'400));
  // One week with every minute gives 7 * 24 * 60 = 10,080 candidates, which is still accepted.
  const std::string weekly =
      std::string("FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR,SA,SU;") + allHours + ";" + minutes;
  const auto result = IcalRecurrence::expand(weekly, start, start.seconds, start.seconds + 3600);
  ASSERT_TRUE(result);
  // The window is the first hour of the Monday on which DTSTART falls, so one occurrence per
  // minute remains.
  EXPECT_EQ(result->size(), 60U);
}

// A list is cut at 2,000 occurrences. The pivot decides which ones stay: up to 500 before it and
// the rest from it onwards.
TEST(IcalRecurrenceTest, PivotKeepsTheNearestOccurrences) {
  const IcalZone* utc = IcalTimeZones::databaseLocation("Etc/UTC");
  const IcalTime start = zonedAt(utc, 1990, 1, 1, 8);
  // The zone is UTC, so wall-clock seconds can serve as the window's instants without conversion.
  // The ten years hold 3,653 days, more than the cap, so something has to be left out.
  const int64_t windowStart = wallSeconds(2015, 1, 1);
  const int64_t windowEnd = wallSeconds(2025, 1, 1);
  const int64_t pivot = wallSeconds(2020, 1, 1);
  const auto around = IcalRecurrence::expand("FREQ=DAILY", start, windowStart, windowEnd, pivot);
  ASSERT_TRUE(around);
  ASSERT_EQ(around->size(), 2000U);
  // The pivot is midnight and the occurrences are at 08:00, so the first one at or after it is on
  // the same day. It sits at index 500, right behind the 500 earlier ones.
  EXPECT_EQ(wall((*around)[500]), "20200101T0800");
  EXPECT_EQ(wall((*around)[499]), "20191231T0800");
  // 500 days before Jan 1, 2020.
  EXPECT_EQ(wall(around->front()), "20180819T0800");
  // Without a pivot the list is filled from the start of the window, so the cut falls on its late
  // end.
  const auto fromStart = IcalRecurrence::expand("FREQ=DAILY", start, windowStart, windowEnd);
  ASSERT_TRUE(fromStart);
  ASSERT_EQ(fromStart->size(), 2000U);
  EXPECT_EQ(wall(fromStart->front()), "20150101T0800");
}

TEST(IcalRecurrenceTest, WindowIsHalfOpen) {
  const IcalZone* utc = IcalTimeZones::databaseLocation("Etc/UTC");
  const IcalTime start = zonedAt(utc, 2024, 1, 1, 9);
  const int64_t day = 86'400;
  const auto result =
      IcalRecurrence::expand("FREQ=DAILY", start, start.seconds + day, start.seconds + 3 * day);
  ASSERT_TRUE(result);
  EXPECT_EQ(walls(*result, 5), (std::vector<std::string>{"20240102T0900", "20240103T0900"}));
}

// Periods that give nothing still use up the budget. When it runs out, the occurrences found so
// far are returned, and stepsRanOut is the sign that the list may be incomplete.
TEST(IcalRecurrenceTest, BudgetTruncatesInsteadOfFailing) {
  const IcalZone* utc = IcalTimeZones::databaseLocation("Etc/UTC");
  const IcalTime start = zonedAt(utc, 2000, 1, 1);
  IcalRecurrence::Outcome outcome;
  // The window reaches to 2030, so leap days from 2012 on are missing because of the budget, not
  // because of the window. The empty braces fill the pivot's place to reach the outcome argument.
  const auto result = IcalRecurrence::expand("FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=29", start,
                                             start.seconds, wallSeconds(2030, 1, 1), {}, &outcome);
  ASSERT_TRUE(result);
  // 100,000 hourly periods reach into 2011: leap days of 2000, 2004 and 2008 only.
  EXPECT_EQ(wall(result->back()), "20080229T2300");
  EXPECT_TRUE(outcome.stepsRanOut);
  EXPECT_FALSE(outcome.neverOccurs);

  // Rules that can never give an occurrence, and one that simply ends before the window.
  for (const char* rule :
       {"FREQ=DAILY;COUNT=0", "FREQ=DAILY;UNTIL=19991231T000000Z", "FREQ=DAILY;COUNT=2"}) {
    SCOPED_TRACE(rule);
    // A new Outcome for each rule, so no flag carries over from the round before.
    IcalRecurrence::Outcome never;
    const auto none = IcalRecurrence::expand(rule, start, wallSeconds(2001, 1, 1),
                                             wallSeconds(2002, 1, 1), {}, &never);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    // COUNT=2 occurs on Jan 1 and 2, 2000, so it does occur, only before the window. The
    // string_view makes this a comparison of text; two char pointers would be compared by address.
    EXPECT_EQ(never.neverOccurs, std::string_view(rule) != "FREQ=DAILY;COUNT=2");
    EXPECT_FALSE(never.stepsRanOut);
  }
}

}  // namespace
}  // namespace quorvel
