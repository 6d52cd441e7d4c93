/*
 * Checks the texts shown for file sizes, compact and medium dates, and due dates. What they say
 * depends on process-wide state: ICU's default locale for the decimal sign, the local time zone,
 * and the current time. Each test therefore pins what it needs first, with
 * icu::Locale::setDefault, ZoneGuard or ScopedFakeTime, while the language of a date is passed as
 * an argument.
 */
#include "app/common/locale/display_texts.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <cstdint>
#include <string>

#include "app/common/async/fake_timer_service.h"
#include "app/common/locale/date_skeleton.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

TEST(DisplayTexts, FileSizes) {
  // The default locale is shared by the whole process, so it is kept here and put back at the end
  // for the tests that follow.
  const icu::Locale previous = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("en"), status);
  // Unit and decimals are chosen before rounding. 102'349 bytes are 99.95 KB, below 100, so the
  // decimal stays and the text is "100.0 KB", while exactly 100 KB loses it. Likewise 1'048'575
  // bytes are still under one MB and round to "1024 KB".
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1280, "1.3 KB"},  // 1.25: a tie rounds up
      {1'331, "1.3 KB"},
      {102'348, "99.9 KB"},
      {102'349, "100.0 KB"},  // 99.950…: rounds up to four digits, still with its decimal
      {102'400, "100 KB"},
      {1'048'575, "1024 KB"},
      {1'048'576, "1.0 MB"},
      {3'221'225'472, "3.0 GB"},
      {5'497'558'138'880, "5120 GB"},  // 5 TiB: no unit above GB
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatFileBytes(bytes), text) << bytes;
  icu::Locale::setDefault(icu::Locale("de"), status);
  EXPECT_EQ(formatFileBytes(1536), "1,5 KB");
  icu::Locale::setDefault(previous, status);
}

TEST(DisplayTexts, CompactDates) {
  ZoneGuard zone("Europe/Bucharest");
  ScopedFakeTime time(DateTime::local(2026, 6, 15, 10).microsecondsSinceEpoch());
  struct Case {
    DateTime at;
    const char* language;
    const char* text;
  };
  // A moment on today's local date shows its time, another day of this year shows day and month in
  // the language's form, and another year shows day.month.year in figures, the same in English and
  // French. Bucharest is three hours ahead of UTC in June, so 22:30 UTC is 01:30 on the next day.
  const Case cases[] = {
      {DateTime::local(2026, 6, 15, 8, 5), "en", "08:05"},
      {DateTime::local(2026, 6, 15, 23, 59), "de", "23:59"},
      // Still today here, the day before in UTC.
      {DateTime::utc(2026, 6, 14, 22, 30), "en", "01:30"},
      {DateTime::local(2026, 6, 14, 23, 59), "en", "Jun 14"},
      {DateTime::local(2026, 1, 3), "de", "3. Jan."},
      {DateTime::local(2025, 12, 31, 18), "en", "31.12.25"},
      {DateTime::local(2031, 2, 7), "fr", "07.02.31"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatCompactDate(c.at, c.language), c.text) << c.at.toIso8601String();
  }
}

TEST(DisplayTexts, MediumDatesUseTheLocalDayInTheLanguagesPattern) {
  ZoneGuard zone("America/New_York");
  // Early on the 3rd in UTC is still the 2nd here.
  const DateTime at = DateTime::utc(2027, 1, 3, 2, 30);
  EXPECT_EQ(formatMediumDate(at, "en"), "Jan 2, 2027");
  EXPECT_EQ(formatMediumDate(at, "de"), "02.01.2027");
  EXPECT_EQ(formatMediumDate(at, "fr"), "2 janv. 2027");
}

TEST(DisplayTexts, DueLabelsCountCalendarDaysAcrossClockChanges) {
  ZoneGuard zone("Europe/Bucharest");
  struct Case {
    DateTime now;
    DateTime due;
    const char* text;
  };
  // Today and the six days after it are named by weekday: seen from 12 May, the 18th is "Monday"
  // and the 19th is "May 19". Past days get a date, and the year is added when it is not the
  // current one. A due time of exactly midnight counts as a day without a time, so no "00:00"
  // appears.
  const Case cases[] = {
      // The Part's cases, on an ordinary week.
      {DateTime::local(2026, 5, 12, 15), DateTime::local(2026, 5, 11), "May 11"},
      {DateTime::local(2026, 5, 12, 15), DateTime::local(2026, 5, 15, 9, 5), "Friday 09:05"},
      {DateTime::local(2026, 5, 12, 15), DateTime::local(2026, 5, 12), "Tuesday"},
      {DateTime::local(2026, 5, 12, 15), DateTime::local(2026, 5, 18, 23, 30), "Monday 23:30"},
      {DateTime::local(2026, 5, 12, 15), DateTime::local(2026, 5, 19), "May 19"},
      {DateTime::local(2026, 5, 12, 15), DateTime::local(2027, 1, 2, 7), "Jan 2, 2027 07:00"},
      {DateTime::local(2026, 5, 12, 15), DateTime::local(2025, 12, 30), "Dec 30, 2025"},
      // Clocks go forward on 29 March: the week to that Sunday has only 167 hours.
      {DateTime::local(2026, 3, 22, 10), DateTime::local(2026, 3, 29), "Mar 29"},
      {DateTime::local(2026, 3, 22, 10), DateTime::local(2026, 3, 28, 20), "Saturday 20:00"},
      {DateTime::local(2026, 3, 30, 10), DateTime::local(2026, 3, 29), "Mar 29"},
      {DateTime::local(2026, 3, 29, 1), DateTime::local(2026, 3, 29, 4, 30), "Sunday 04:30"},
      // Clocks go back on 25 October: that day has 25 hours.
      {DateTime::local(2026, 10, 18, 12), DateTime::local(2026, 10, 25), "Oct 25"},
      {DateTime::local(2026, 10, 18, 12), DateTime::local(2026, 10, 24), "Saturday"},
      {DateTime::local(2026, 10, 26, 10), DateTime::local(2026, 10, 25), "Oct 25"},
      {DateTime::local(2026, 10, 25, 1), DateTime::utc(2026, 10, 25, 1, 30), "Sunday 03:30"},
  };
  for (const Case& c : cases) {
    // The fake time lives for one pass of the loop, so each row is judged by its own "now".
    ScopedFakeTime time(c.now.microsecondsSinceEpoch());
    EXPECT_EQ(formatDueDateLabel(c.due, "en"), c.text)
        << c.now.toIso8601String() << " -> " << c.due.toIso8601String();
  }
  ScopedFakeTime time(DateTime::local(2026, 5, 12, 15).microsecondsSinceEpoch());
  EXPECT_EQ(formatDueDateLabel(DateTime::local(2026, 5, 14), "de"), "Donnerstag");
  EXPECT_EQ(formatDueDateLabel(DateTime::local(2026, 5, 30, 8, 15), "de"), "30. Mai 08:15");
}

}  // namespace
}  // namespace quorvel::testing
