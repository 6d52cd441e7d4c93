#pragma once

// Inside the day phrases, for this folder only: the day rules in their fixed order, the search a
// rule reads, and the guards the rules share.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/natural_date/pattern.h"
#include "app/common/natural_date/phrases.h"

namespace quorvel::natural_date::detail {

// Checks of the words in front of a match. They look back over any run of white space, so they
// are written by hand: searching the whole text before every match for a pattern anchored at its
// end would cost time in proportion to the square of the title's length.
struct WordsBefore {
  std::vector<std::string> words;
  // White space between the word and the match may be absent (a '#3' or 'p.5').
  bool spaceOptional = false;
  // One of these marks may follow the word ('ch. 3'); white space may stand before a ':'
  // ('score : 2-1').
  std::u16string_view marks = {};
  // A digit also counts, as in '3 luni'.
  bool digitCounts = false;

  bool matches(std::u16string_view before) const;
};

// The words around a match that make it no day.
struct Guards {
  Guards();

  WordsBefore backwardWord;
  Pattern backwardWordAfter;
  WordsBefore countingWord;
  // Words before a range or a score: 'aged 6-12', 'final score 2-1' (with a dash only).
  WordsBefore rangeWord;
  // Each interface language's word for 'on' a day: 'Pay rent on 5-3', 'Zahnarzt am 15-3'.
  std::vector<std::pair<std::string_view, WordsBefore>> dayPreposition;
  WordsBefore germanMorningNoun;
  WordsBefore spanishMorningNoun;
  WordsBefore countedMonths;
  Pattern monthsOfDays;
  Pattern endsPhrase;
  Pattern gras;
};

const Guards& guards();

// One search: the text, the day it starts from, and where the time candidate sits.
struct Search {
  std::u16string_view text;
  std::u16string_view typed;
  int64_t today;
  Language language;
  std::optional<size_t> timeStart;
  const PatternMatch* match;

  std::u16string_view before() const { return text.substr(0, match->start()); }
  std::u16string_view after() const { return text.substr(match->end()); }
  std::u16string_view typedMatch() const {
    return typed.substr(match->start(), match->end() - match->start());
  }
  std::string word(int group) const { return asciiLower(match->text(text, group)); }
  int number(int group) const {
    int value = 0;
    for (char16_t unit : match->text(text, group)) value = value * 10 + (unit - u'0');
    return value;
  }
  // The time phrase begins right after the match, with only white space between.
  bool isRightBefore() const {
    if (!timeStart || *timeStart < match->end()) return false;
    for (size_t at = match->end(); at < *timeStart; ++at) {
      if (!isPatternSpace(text[at])) return false;
    }
    return true;
  }
  bool followsBackwardWord() const { return guards().backwardWord.matches(before()); }
  bool precedesBackwardWord() const { return guards().backwardWordAfter.matches(after()); }
  bool followsCountingWord() const { return guards().countingWord.matches(before()); }
  bool followsDayPreposition() const {
    for (const auto& [of, words] : guards().dayPreposition) {
      if (of == language) return words.matches(before());
    }
    return false;
  }
};

using Resolver = std::function<std::optional<int64_t>(const Search&)>;

struct DayRule {
  std::unique_ptr<Pattern> pattern;
  Resolver resolve;
  // Every match contains one of these (lower-case); blanking never adds one, so a rule whose
  // words are all absent from the title is skipped for every time candidate.
  std::vector<std::string> needles;
  // The needles stand in every match as whole words (a month or weekday, not the 'mar' of
  // 'Marta').
  bool wholeWords = false;
};

// Every day rule, in the order they are tried; built once.
const std::vector<DayRule>& dayRules();

}  // namespace quorvel::natural_date::detail
