#include "tests/common/natural_date/natural_date_cases.h"

#include <chrono>

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

class NaturalDateTest : public NaturalDateTable {};

TEST_F(NaturalDateTest, BlankOrDatelessInputComesBackTrimmedAndUntouched) {
  EXPECT_EQ(parseAt("", "", "en"), ParsedDate{});
  EXPECT_EQ(parseAt("", " \t\u00a0\ufeff ", "en"), ParsedDate{});
  ParsedDate plain = parseAt("", "  Buy   milk ,  eggs \n", "fr");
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
  EXPECT_FALSE(unused.hasTime);
  EXPECT_EQ(unused.text, "a las 5 con Ana");
}

TEST_F(NaturalDateTest, OnlyTheFirstTwoLettersOfTheLanguageCodeCount) {
  for (const char* code : {"fr", "FR", "fr_CA", "fr-BE.UTF-8"}) {
    EXPECT_EQ(parseAt("", "14h30 demain", code).label.value_or(""), "demain 14h30") << code;
  }
  for (const char* code : {"", "f", "en_US", "xx"}) {
    EXPECT_EQ(parseAt("", "14h30 demain", code).label.value_or(""), "demain") << code;
  }
}

TEST_F(NaturalDateTest, DayAndTimeKeepTheWallClockAcrossDaylightSavingChanges) {
  // Berlin moves to summer time at 02:00 on Sunday 29 March 2026 and back on 25 October.
  ParsedDate spring = parseAt("2026-03-28 10:00", "tomorrow at 9", "en");
  ASSERT_TRUE(spring.date);
  EXPECT_EQ(minuteText(*spring.date), "2026-03-29 09:00");
  EXPECT_EQ(spring.date->timeZoneOffset(), 2h);

  ParsedDate bareTime = parseAt("2026-10-24 22:00", "at 9:15", "en");
  ASSERT_TRUE(bareTime.date);
  EXPECT_EQ(minuteText(*bareTime.date), "2026-10-25 09:15");
  EXPECT_EQ(bareTime.date->timeZoneOffset(), 1h);

  // 02:30 does not exist on the spring day: it moves forward by the gap.
  ParsedDate gap = parseAt("2026-03-28 10:00", "tomorrow at 2:30am", "en");
  ASSERT_TRUE(gap.date);
  EXPECT_EQ(minuteText(*gap.date), "2026-03-29 03:30");
}

TEST_F(NaturalDateTest, DaysAreCalendarStepsAcrossMonthAndYearEnds) {
  EXPECT_EQ(minuteText(*parseAt("2026-12-31 10:00", "tomorrow", "en").date), "2027-01-01 00:00");
  EXPECT_EQ(minuteText(*parseAt("2028-02-28 10:00", "in 2 days", "en").date), "2028-03-01 00:00");
  EXPECT_EQ(minuteText(*parseAt("2026-12-30 10:00", "next week", "en").date), "2027-01-06 00:00");
}

TEST_F(NaturalDateTest, CutsSurvivePairsAndAccentsAroundThePhrase) {
  ParsedDate parsed = parseAt("", "🎉 Fête mâine la 5, 🎂", "ro");
  EXPECT_EQ(parsed.text, "🎉 Fête, 🎂");
  EXPECT_EQ(parsed.label.value_or(""), "mâine la 5");
  EXPECT_EQ(minuteText(*parsed.date), "2026-03-06 17:00");
}

TEST_F(NaturalDateTest, LocateReportsTheRangesThatParseCuts) {
  parseAt("", "", "en");
  NaturalDate::Found found = NaturalDate::locate("  Call mom tomorrow at 5 ", "en");
  ASSERT_TRUE(found.day && found.time);
  EXPECT_EQ(found.day->start, 9u);
  EXPECT_EQ(found.day->end, 17u);
  EXPECT_EQ(found.time->start, 18u);
  EXPECT_EQ(found.time->end, 22u);
}

}  // namespace
}  // namespace quorvel::testing
