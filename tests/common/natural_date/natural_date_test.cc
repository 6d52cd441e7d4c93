/*
 * Covers what a row of text, date, title and label can't express: the hasTime flag, time zone
 * offsets, the ranges from locate() and the handling of language codes. These tests call parseAt()
 * directly, which installs a fresh fake clock before each parse, with an empty `now` meaning the
 * fixture's default. A closing table then runs single day phrases through check().
 */
#include "tests/common/natural_date/natural_date_cases.h"

#include <chrono>

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// The base class is parameterized, but TEST_F supplies no row, so GetParam() must not be called in
// these tests.
class NaturalDateTest : public NaturalDateTable {};

TEST_F(NaturalDateTest, BlankOrDatelessInputComesBackTrimmedAndUntouched) {
  EXPECT_EQ(parseAt("", "", "en"), ParsedDate{});
  // The no-break space and the byte order mark count as blanks too, so nothing is left after
  // trimming.
  EXPECT_EQ(parseAt("", " \t\u00a0\ufeff ", "en"), ParsedDate{});
  ParsedDate plain = parseAt("", "  Buy   milk ,  eggs \n", "fr");
  // Only the ends are trimmed: without a date to cut, the inner runs of spaces and the gap before
  // the comma stay as typed.
  EXPECT_EQ(plain.text, "Buy   milk ,  eggs");
  EXPECT_FALSE(plain.date);
  EXPECT_FALSE(plain.label);
  EXPECT_FALSE(plain.hasTime);
}

TEST_F(NaturalDateTest, HasTimeOnlyWhenATimePhraseWasUsed) {
  EXPECT_TRUE(parseAt("", "Call mom tomorrow at 5", "en").hasTime);
  EXPECT_TRUE(parseAt("", "at 5pm", "en").hasTime);
  EXPECT_FALSE(parseAt("", "Call mom tomorrow", "en").hasTime);
  // An unused time stays in the title and does not count.
  ParsedDate unused = parseAt("", "a las 5 con Ana mañana", "en");
  // 'mañana' is still taken as the day, so the title loses that word alone and the date falls at
  // midnight.
  EXPECT_FALSE(unused.hasTime);
  EXPECT_EQ(unused.text, "a las 5 con Ana");
}

TEST_F(NaturalDateTest, OnlyTheFirstTwoLettersOfTheLanguageCodeCount) {
  for (const char* code : {"fr", "FR", "fr_CA", "fr-BE.UTF-8"}) {
    // A bare '14h30' is a time only in a French interface, so it shows which language was chosen.
    // The label puts the day first, whatever the order in the text.
    EXPECT_EQ(parseAt("", "14h30 demain", code).label.value_or(""), "demain 14h30") << code;
  }
  for (const char* code : {"", "f", "en_US", "xx"}) {
    // A code that is empty, too short or unknown turns off the French time rule, but 'demain' is
    // still found as a day.
    EXPECT_EQ(parseAt("", "14h30 demain", code).label.value_or(""), "demain") << code;
  }
}

TEST_F(NaturalDateTest, DayAndTimeKeepTheWallClockAcrossDaylightSavingChanges) {
  // Berlin moves to summer time at 02:00 on Sunday 29 March 2026 and back on 25 October.
  ParsedDate spring = parseAt("2026-03-28 10:00", "tomorrow at 9", "en");
  ASSERT_TRUE(spring.date);
  // Nine elapsed hours after midnight would read 10:00 on this 23-hour day, so the hour has to be
  // set on the wall clock.
  EXPECT_EQ(minuteText(*spring.date), "2026-03-29 09:00");
  EXPECT_EQ(spring.date->timeZoneOffset(), 2h);

  ParsedDate bareTime = parseAt("2026-10-24 22:00", "at 9:15", "en");
  ASSERT_TRUE(bareTime.date);
  // 09:15 is past at 22:00, so the time moves to the next day, which has 25 hours; adding 9 h 15
  // min to its midnight would give 08:15.
  EXPECT_EQ(minuteText(*bareTime.date), "2026-10-25 09:15");
  EXPECT_EQ(bareTime.date->timeZoneOffset(), 1h);

  // 02:30 does not exist on the spring day: it moves forward by the gap.
  ParsedDate gap = parseAt("2026-03-28 10:00", "tomorrow at 2:30am", "en");
  ASSERT_TRUE(gap.date);
  EXPECT_EQ(minuteText(*gap.date), "2026-03-29 03:30");
}

TEST_F(NaturalDateTest, DaysAreCalendarStepsAcrossMonthAndYearEnds) {
  EXPECT_EQ(minuteText(*parseAt("2026-12-31 10:00", "tomorrow", "en").date), "2027-01-01 00:00");
  // 2028 is a leap year, so the two steps are 29 February and 1 March.
  EXPECT_EQ(minuteText(*parseAt("2028-02-28 10:00", "in 2 days", "en").date), "2028-03-01 00:00");
  EXPECT_EQ(minuteText(*parseAt("2026-12-30 10:00", "next week", "en").date), "2027-01-06 00:00");
}

TEST_F(NaturalDateTest, CutsSurvivePairsAndAccentsAroundThePhrase) {
  ParsedDate parsed = parseAt("", "🎉 Fête mâine la 5, 🎂", "ro");
  // The comma closes up to 'Fête' once the phrase is gone. The emoji and accented letters take
  // several bytes each, so a cut at a miscounted offset would split or lose one.
  EXPECT_EQ(parsed.text, "🎉 Fête, 🎂");
  EXPECT_EQ(parsed.label.value_or(""), "mâine la 5");
  EXPECT_EQ(minuteText(*parsed.date), "2026-03-06 17:00");
}

TEST_F(NaturalDateTest, LocateReportsTheRangesThatParseCuts) {
  // Called for its side effect: parseAt() leaves the fake clock at the default time, and it stays
  // in place for the locate() call below.
  parseAt("", "", "en");
  NaturalDate::Found found = NaturalDate::locate("  Call mom tomorrow at 5 ", "en");
  ASSERT_TRUE(found.day && found.time);
  // Offsets count from the trimmed text, so the two leading spaces are not included, and the end
  // is exclusive: 'tomorrow' takes 9 to 16 and 'at 5' takes 18 to 21.
  EXPECT_EQ(found.day->start, 9u);
  EXPECT_EQ(found.day->end, 17u);
  EXPECT_EQ(found.time->start, 18u);
  EXPECT_EQ(found.time->end, 22u);
}

// Each day rule on its own, so none is left unreachable.
const DateCase kEveryDayRule[] = {
    {"azi", "2026-03-05 00:00", "", "azi", "ro"},
    {"astăzi", "2026-03-05 00:00", "", "astăzi", "en"},
    {"next week", "2026-03-12 00:00", "", "next week", "en"},
    {"in 2 weeks", "2026-03-19 00:00", "", "in 2 weeks", "en"},
    {"in 3 zile", "2026-03-08 00:00", "", "in 3 zile", "ro"},
    {"peste 2 săptămâni", "2026-03-19 00:00", "", "peste 2 săptămâni", "ro"},
    {"peste o săptămână", "2026-03-12 00:00", "", "peste o săptămână", "ro"},
    {"aujourd'hui", "2026-03-05 00:00", "", "aujourd'hui", "fr"},
    {"heute", "2026-03-05 00:00", "", "heute", "de"},
    {"oggi", "2026-03-05 00:00", "", "oggi", "it"},
    {"hoy", "2026-03-05 00:00", "", "hoy", "es"},
    {"dopo domani", "2026-03-07 00:00", "", "dopo domani", "it"},
    {"uebermorgen", "2026-03-07 00:00", "", "uebermorgen", "de"},
    {"la semaine prochaine", "2026-03-12 00:00", "", "la semaine prochaine", "fr"},
    {"prossima settimana", "2026-03-12 00:00", "", "prossima settimana", "it"},
    {"semana que viene", "2026-03-12 00:00", "", "semana que viene", "es"},
    {"in der nächsten Woche", "2026-03-12 00:00", "", "in der nächsten Woche", "de"},
    {"dans 3 jours", "2026-03-08 00:00", "", "dans 3 jours", "fr"},
    {"en 3 días", "2026-03-08 00:00", "", "en 3 días", "es"},
    {"fra 3 giorni", "2026-03-08 00:00", "", "fra 3 giorni", "it"},
    {"dans 2 semaines", "2026-03-19 00:00", "", "dans 2 semaines", "fr"},
    {"in 2 Wochen", "2026-03-19 00:00", "", "in 2 Wochen", "de"},
    {"dans une semaine", "2026-03-12 00:00", "", "dans une semaine", "fr"},
    {"in einer Woche", "2026-03-12 00:00", "", "in einer Woche", "de"},
    {"tra una settimana", "2026-03-12 00:00", "", "tra una settimana", "it"},
    {"en una semana", "2026-03-12 00:00", "", "en una semana", "es"},
    {"May 5", "2026-05-05 00:00", "", "May 5", "en"},
    {"3rd April", "2026-04-03 00:00", "", "3rd April", "en"},
    {"12-04-2027", "2027-04-12 00:00", "", "12-04-2027", "en"},
    {"this sunday", "2026-03-08 00:00", "", "this sunday", "en"},
    {"thursday", "2026-03-12 00:00", "", "thursday", "en"},
    {"pe joi", "2026-03-12 00:00", "", "pe joi", "ro"},
    {"ab Montag", "2026-03-09 00:00", "", "ab Montag", "de"},
    {"questo sabato", "2026-03-07 00:00", "", "questo sabato", "it"},
    {"este domingo", "2026-03-08 00:00", "", "este domingo", "es"},
    {"ce samedi", "2026-03-07 00:00", "", "ce samedi", "fr"},
    {"el 5 de abril", "2026-04-05 00:00", "", "el 5 de abril", "es"},
    {"il 2 giugno", "2026-06-02 00:00", "", "il 2 giugno", "it"},
};

// Each row holds one phrase and nothing else, so the title must come back empty and the label must
// equal the text. 'thursday' and 'pe joi' fall on the current weekday and give the 12th, and
// '12-04-2027' is read day first even in English.
class EveryDayRule : public NaturalDateTable {};
TEST_P(EveryDayRule, Parse) { check(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Table, EveryDayRule, ::testing::ValuesIn(kEveryDayRule));

}  // namespace
}  // namespace quorvel::testing
