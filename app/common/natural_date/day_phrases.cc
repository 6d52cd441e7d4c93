#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/common/natural_date/day_phrases_rules.h"
#include "app/common/natural_date/pattern.h"
#include "app/common/natural_date/phrases.h"

namespace quorvel::natural_date {
namespace {

// For each word that is a needle of a rule with whole-word needles: those rules, one bit each.
const std::unordered_map<std::string, uint64_t>& rulesOfWholeWords() {
  static const std::unordered_map<std::string, uint64_t> words = [] {
    std::unordered_map<std::string, uint64_t> out;
    const std::vector<detail::DayRule>& rules = detail::dayRules();
    for (size_t index = 0; index < rules.size(); ++index) {
      if (!rules[index].wholeWords) continue;
      for (const std::string& needle : rules[index].needles) out[needle] |= uint64_t{1} << index;
    }
    return out;
  }();
  return words;
}

bool isWordByte(char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '_';
}

}  // namespace

PossibleDayRules::PossibleDayRules(std::u16string_view folded, std::u16string_view typed,
                                   int64_t today, Language language)
    : folded_(folded),
      typed_(typed),
      today_(today),
      language_(language),
      lowered_(asciiLower(folded)),
      known_(detail::dayRules().size(), -1),
      wordStarts_(detail::dayRules().size()),
      accepted_(detail::dayRules().size()) {
  for (size_t at = 1; at < lowered_.size(); ++at) {
    pairs_.set(static_cast<unsigned char>(lowered_[at - 1]) * 128 +
               static_cast<unsigned char>(lowered_[at]));
  }
}

void PossibleDayRules::indexWholeWords() {
  // One pass over the words of the title serves every rule whose needles are whole words.
  const std::vector<detail::DayRule>& rules = detail::dayRules();
  for (size_t index = 0; index < rules.size(); ++index) {
    if (rules[index].wholeWords) wordStarts_[index].emplace();
  }
  const auto& words = rulesOfWholeWords();
  for (size_t at = 0; at < lowered_.size();) {
    if (!isWordByte(lowered_[at])) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < lowered_.size() && isWordByte(lowered_[end])) ++end;
    if (end - at <= 10) {
      auto found = words.find(lowered_.substr(at, end - at));
      if (found != words.end()) {
        for (size_t index = 0; index < rules.size(); ++index) {
          if (found->second & (uint64_t{1} << index)) wordStarts_[index]->push_back(at);
        }
      }
    }
    at = end;
  }
  wholeWordsIndexed_ = true;
}

bool PossibleDayRules::operator()(size_t rule) {
  if (known_[rule] < 0 && detail::dayRules()[rule].wholeWords) {
    if (!wholeWordsIndexed_) indexWholeWords();
    known_[rule] = wordStarts_[rule]->empty() ? 0 : 1;
  }
  if (known_[rule] < 0) {
    known_[rule] = 0;
    for (const std::string& needle : detail::dayRules()[rule].needles) {
      if (needle.size() >= 2 && !pairs_.test(static_cast<unsigned char>(needle[0]) * 128 +
                                             static_cast<unsigned char>(needle[1]))) {
        continue;
      }
      if (lowered_.find(needle) != std::string::npos) {
        known_[rule] = 1;
        break;
      }
    }
  }
  return known_[rule] == 1;
}

bool PossibleDayRules::hasWordIn(size_t rule, size_t from, size_t to) {
  if (detail::dayRules()[rule].wholeWords && !wholeWordsIndexed_) indexWholeWords();
  if (!wordStarts_[rule]) {
    std::vector<size_t> starts;
    for (const std::string& needle : detail::dayRules()[rule].needles) {
      for (size_t at = lowered_.find(needle); at != std::string::npos;
           at = lowered_.find(needle, at + 1)) {
        starts.push_back(at);
      }
    }
    std::sort(starts.begin(), starts.end());
    wordStarts_[rule] = std::move(starts);
  }
  auto first = std::lower_bound(wordStarts_[rule]->begin(), wordStarts_[rule]->end(), from);
  return first != wordStarts_[rule]->end() && *first < to;
}

const std::vector<size_t>& PossibleDayRules::acceptedStarts(size_t rule) {
  if (!accepted_[rule]) {
    std::vector<size_t> starts;
    PatternMatch match;
    detail::Search s{folded_, typed_, today_, language_, std::nullopt, &match};
    const detail::DayRule& dayRule = detail::dayRules()[rule];
    for (size_t from = 0; dayRule.pattern->search(folded_, from, match); from = match.end()) {
      if (dayRule.resolve(s)) starts.push_back(match.start());
    }
    accepted_[rule] = std::move(starts);
  }
  return *accepted_[rule];
}

bool PossibleDayRules::beginsDay(size_t at) {
  for (size_t rule = 0; rule < accepted_.size(); ++rule) {
    if (!(*this)(rule)) continue;
    const std::vector<size_t>& starts = acceptedStarts(rule);
    if (std::binary_search(starts.begin(), starts.end(), at)) return true;
  }
  return false;
}

namespace {

DayMatch dayMatchOf(const detail::Search& s, int64_t day) {
  std::u16string_view text = s.typedMatch();
  while (!text.empty() && isPatternSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isPatternSpace(text.back())) text.remove_suffix(1);
  return DayMatch{day, std::u16string(text), s.match->start(), s.match->end()};
}

bool isGapUnit(char16_t unit) { return unit == u',' || isPatternSpace(unit); }

}  // namespace

std::optional<DayMatch> findDay(std::u16string_view search, std::u16string_view typed,
                                int64_t today, Language language, std::optional<size_t> timeStart,
                                PossibleDayRules& possible) {
  PatternMatch match;
  detail::Search s{search, typed, today, language, timeStart, &match};
  const std::vector<detail::DayRule>& rules = detail::dayRules();
  for (size_t index = 0; index < rules.size(); ++index) {
    if (!possible(index)) continue;
    const detail::DayRule& rule = rules[index];
    if (!timeStart) {
      // Nothing blanked: where the rule accepts a day is known once for the whole title.
      const std::vector<size_t>& accepted = possible.acceptedStarts(index);
      if (accepted.empty() || !rule.pattern->search(search, accepted.front(), match)) continue;
      if (std::optional<int64_t> day = rule.resolve(s)) return dayMatchOf(s, *day);
      continue;
    }
    for (size_t from = 0; rule.pattern->search(search, from, match); from = match.end()) {
      if (std::optional<int64_t> day = rule.resolve(s)) return dayMatchOf(s, *day);
    }
  }
  return std::nullopt;
}

std::optional<DayMatch> findDayNear(std::u16string_view search, std::u16string_view typed,
                                    int64_t today, Language language, size_t timeStart,
                                    size_t timeEnd, PossibleDayRules& possible) {
  // Longer than any day phrase ('a partir de mercredi prochain', 'el 12 de septiembre del
  // 2028'), and than the words the rules' checks read after one.
  constexpr size_t kReach = 48;
  // A day next to the time ends where the white space and commas before it begin, or begins
  // where those after it end; days are searched for only from a phrase's length before the one
  // to the other. The rest of the title is the same as without the time blanked, so what the
  // rules accept there is known already.
  size_t before = timeStart;
  while (before > 0 && isGapUnit(search[before - 1])) --before;
  size_t after = timeEnd;
  while (after < search.size() && isGapUnit(search[after])) ++after;
  size_t from = before > kReach ? before - kReach : 0;
  while (from > 0 && isPatternSpace(search[from - 1])) --from;
  size_t limit = std::min(search.size(), after + kReach);
  while (limit < search.size() && isPatternSpace(search[limit])) ++limit;
  std::u16string_view near = search.substr(0, limit);

  PatternMatch match;
  detail::Search s{near, typed, today, language, timeStart, &match};
  const std::vector<detail::DayRule>& rules = detail::dayRules();
  for (size_t index = 0; index < rules.size(); ++index) {
    if (!possible(index)) continue;
    const std::vector<size_t>& accepted = possible.acceptedStarts(index);
    // This rule's first day lies before the stretch: it is the day, and not next to the time.
    if (!accepted.empty() && accepted.front() < from) return std::nullopt;
    if (possible.hasWordIn(index, from, limit)) {
      const detail::DayRule& rule = rules[index];
      for (size_t at = from; rule.pattern->search(near, at, match) && match.start() <= after;
           at = match.end()) {
        if (std::optional<int64_t> day = rule.resolve(s)) return dayMatchOf(s, *day);
      }
    }
    if (!accepted.empty() && accepted.back() > after) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace quorvel::natural_date
