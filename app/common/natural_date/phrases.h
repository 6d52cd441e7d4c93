#pragma once

// The inner steps of NaturalDate: folding, the time phrases and the day phrases. All offsets are
// UTF-16 units and address the same characters in the folded and in the typed title.

#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::natural_date {

// The interface language: two lower-case letters, or empty for none.
using Language = std::string_view;

// A time of day found in a title.
struct TimeMatch {
  int hour = 0;
  int minute = 0;
  size_t start = 0;
  size_t end = 0;
  // Where the hour digits (or a German "halb") begin.
  size_t numberStart = 0;
  // Used only right next to a day phrase.
  bool needsDay = false;
  // The cut starts at `start` (the lead word); otherwise at `numberStart`.
  bool cutsLead = true;
};

// A day found in a title; `day` counts days since 1970-01-01.
struct DayMatch {
  int64_t day = 0;
  std::u16string text;
  size_t start = 0;
  size_t end = 0;
};

// Replaces each accented letter of the folding table by its base letter (one unit for one).
std::u16string fold(std::u16string_view text);
// True for the accented letters of the folding table.
bool isDiacritic(char16_t unit);

// What the day rules find in one title, worked out the first time a rule is reached and kept for
// the other time candidates: which rules can match anywhere in the folded title (or in it with
// any range blanked), where their words occur, and where they accept a day with nothing blanked.
class PossibleDayRules {
 public:
  // The texts are kept by reference: they must outlive this.
  PossibleDayRules(std::u16string_view folded, std::u16string_view typed, int64_t today,
                   Language language);
  bool operator()(size_t rule);
  // One of the rule's words begins in [from, to).
  bool hasWordIn(size_t rule, size_t from, size_t to);
  // Where the rule's accepted matches begin in the folded title, in order.
  const std::vector<size_t>& acceptedStarts(size_t rule);
  // Some rule accepts a day phrase that begins at `at`.
  bool beginsDay(size_t at);

 private:
  void indexWholeWords();

  std::u16string_view folded_;
  std::u16string_view typed_;
  int64_t today_;
  Language language_;
  std::string lowered_;
  // Which pairs of adjacent (ASCII) units occur: most words are ruled out without a search.
  std::bitset<128 * 128> pairs_;
  std::vector<signed char> known_;
  bool wholeWordsIndexed_ = false;
  std::vector<std::optional<std::vector<size_t>>> wordStarts_;
  std::vector<std::optional<std::vector<size_t>>> accepted_;
};

// Every time candidate of the folded title, by start and, at equal starts, the longer first.
// `days` is built on the same title: an 'am' that begins a day phrase is no time suffix.
std::vector<TimeMatch> findTimes(std::u16string_view folded, std::u16string_view typed,
                                 Language language, PossibleDayRules& days);
// Puts time candidates in that order; equal ones keep theirs.
void sortTimes(std::vector<TimeMatch>& times);

// The first day phrase that a day rule accepts in `search` (the folded title, a time candidate
// blanked), or none. `today` counts days since 1970-01-01; `possible` is built on
// the unblanked title, which is `search` itself when there is no time.
std::optional<DayMatch> findDay(std::u16string_view search, std::u16string_view typed,
                                int64_t today, Language language, std::optional<size_t> timeStart,
                                PossibleDayRules& possible);

// For a time at [timeStart, timeEnd) that counts only next to a day: what findDay gives when that
// day lies near the time, and none when it lies farther away (so it cannot sit next to the time)
// or there is none. Reads only a bounded stretch around the time: many such times in a long title
// cost time in proportion to the title, not to its square.
std::optional<DayMatch> findDayNear(std::u16string_view search, std::u16string_view typed,
                                    int64_t today, Language language, size_t timeStart,
                                    size_t timeEnd, PossibleDayRules& possible);

// Whether the time sits right next to the day, with nothing but white space and commas between.
bool timeBesideDay(std::u16string_view search, const TimeMatch& time,
                   const std::optional<DayMatch>& day);

// ECMAScript white space and case helpers for captured words (ASCII lower-case; runs of white space
// made one space; the typographic apostrophe made plain).
std::string normalized(std::u16string_view text);
std::string asciiLower(std::u16string_view text);

}  // namespace quorvel::natural_date
