/*
 * Compares findDayNear, which looks for a day around a time, with findDay over the whole title, on
 * 6000 random titles. For each time from findTimes that has needsDay set, both searches run and
 * timeBesideDay judges their results. The verdicts must agree; the days themselves need to match
 * only when the time is used, since a day far from it may be seen by one search alone.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/common/natural_date/pattern.h"
#include "app/common/natural_date/phrases.h"
#include "app/common/text/utf16.h"

namespace quorvel::natural_date {
namespace {

// The bounded search for a time that counts only next to a day decides as the search over the
// whole title does: on titles made of day words, refused look-alikes and such times, short and
// long, in every interface language.
TEST(DayBesideTime, TheBoundedSearchDecidesAsTheWholeTitleDoes) {
  const char* const kWords[] = {
      "la 5",    "um 5",     "a las 6",  "à 7",  "alle 5", "mâine",    "morgen",   "mañana",
      "friday",  "fri",      "vineri",   "luni", "3",      "5/3",      "page",     "12 iunie",
      "2028",    "el",       "de",       "last", "am",     "guten",    "Morgen",   "lundi",
      "le",      "prochain", ",",        "x",    "Ana",    "con",      "mit",      "15 gennaio",
      "in 2",    "days",     "Dienstag", "Fr",   "5pm",    "at 5",     "tomorrow", "la",
      "5",       "esta",     "sam",      "  ",   "trecut", "viitoare", "domani",   "entro",
      "venerdì", "mai",      "5 mai",    "aged", "6-12",   "06-12"};
  const char* const kLanguages[] = {"en", "ro", "fr", "de", "it", "es"};
  constexpr int64_t kToday = 20'000;
  // The fixed seed yields the same titles on each run, so a failure can be repeated.
  std::mt19937 random(7);
  int compared = 0;
  for (int round = 0; round < 6000; ++round) {
    std::string title;
    // Odd rounds make titles of 2 to 13 words, even rounds of 2 to 61.
    const int words = 2 + static_cast<int>(random() % (round % 2 ? 12 : 60));
    for (int word = 0; word < words; ++word) {
      if (word > 0) title += ' ';
      title += kWords[random() % std::size(kWords)];
    }
    const std::string language = kLanguages[random() % std::size(kLanguages)];
    const std::u16string typed = toUtf16(title);
    const std::u16string folded = fold(typed);
    PossibleDayRules shared(folded, typed, kToday, language);
    for (const TimeMatch& time : findTimes(folded, typed, language, shared)) {
      if (!time.needsDay) continue;
      std::u16string search = folded;
      // The time is overwritten with blanks, not cut out: offsets in search keep matching typed,
      // and the time's own digits cannot be taken for a day.
      for (size_t at = time.start; at < time.end; ++at) search[at] = u' ';
      // The whole-title search gets rules of its own, so nothing that findTimes or findDayNear may
      // have left in shared can influence the reference result.
      PossibleDayRules fresh(folded, typed, kToday, language);
      std::optional<DayMatch> whole = findDay(search, typed, kToday, language, time.start, fresh);
      std::optional<DayMatch> near =
          findDayNear(search, typed, kToday, language, time.start, time.end, shared);
      const bool used = timeBesideDay(search, time, whole);
      ASSERT_EQ(timeBesideDay(search, time, near), used) << title << " [" << language << "]";
      if (used) {
        EXPECT_EQ(near->start, whole->start) << title;
        EXPECT_EQ(near->end, whole->end) << title;
        EXPECT_EQ(near->day, whole->day) << title;
      }
      ++compared;
    }
  }
  // Without this, a change that stopped findTimes from reporting such times would leave the loop
  // with nothing to compare and the test would still pass.
  EXPECT_GT(compared, 1000);
}

}  // namespace
}  // namespace quorvel::natural_date
