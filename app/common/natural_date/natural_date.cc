#include "app/common/natural_date/natural_date.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/common/natural_date/pattern.h"
#include "app/common/natural_date/phrases.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"
#include "app/common/time/civil.h"

namespace quorvel {
namespace natural_date {

bool timeBesideDay(std::u16string_view search, const TimeMatch& time,
                   const std::optional<DayMatch>& day) {
  if (!day) return false;
  std::u16string_view gap;
  if (time.start >= day->end) {
    gap = search.substr(day->end, time.start - day->end);
  } else if (day->start < time.end) {
    return false;
  } else {
    gap = search.substr(time.end, day->start - time.end);
  }
  for (char16_t unit : gap) {
    if (unit != u',' && !isPatternSpace(unit)) return false;
  }
  return true;
}

}  // namespace natural_date

namespace {

using natural_date::DayMatch;
using natural_date::isPatternSpace;
using natural_date::Pattern;
using natural_date::PatternMatch;
using natural_date::TimeMatch;

std::string languageOf(std::string_view code) {
  std::u16string units = toUtf16(code);
  if (units.size() < 2) return "";
  return natural_date::asciiLower(std::u16string_view(units).substr(0, 2));
}

std::u16string_view trimmed(std::u16string_view text) {
  while (!text.empty() && isUnicodeWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isUnicodeWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

struct Range {
  size_t start = 0;
  size_t end = 0;
};

void blank(std::u16string& text, size_t start, size_t end) {
  for (size_t at = start; at < end && at < text.size(); ++at) text[at] = u' ';
}

bool isRangeJoiner(char16_t unit) { return unit == u'-' || unit == u'\u2013' || unit == u'\u2014'; }

// Marks that lose their meaning when the words on one side of them are cut away.
bool isEndMark(char16_t unit) {
  return isRangeJoiner(unit) || unit == u',' || unit == u';' || unit == u':' || unit == u'/' ||
         unit == u'|';
}
bool isLeadMark(char16_t unit) { return isEndMark(unit) || unit == u'.'; }

const Pattern& generalDanglingWords() {
  static const Pattern pattern(uR"((?:^|\s)(on|by|at|due|pe|la|de|p[âÂaA]n[ăĂaA])$)");
  return pattern;
}

// Case is matched by hand for accented letters: only ASCII letters pair up on their own.
const Pattern* localDanglingWords(std::string_view language) {
  static const Pattern french(uR"((?:^|\s)(le|[àÀ]|pour|avant|jusqu['’][àÀ]|d['’]ici|d[èÈ]s)$)");
  static const Pattern german(uR"((?:^|\s)(am|um|bis|ab|zum|vom)$)");
  static const Pattern italian(uR"((?:^|\s)(il|l['’]|entro|per|alle|di|da)$)");
  static const Pattern spanish(uR"((?:^|\s)(el|para|hasta|del)$)");
  if (language == "fr") return &french;
  if (language == "de") return &german;
  if (language == "it") return &italian;
  if (language == "es") return &spanish;
  return nullptr;
}

bool writtenInCapitals(std::u16string_view word) {
  std::string text = fromUtf16(word);
  return toUpperCase(text) == text && toLowerCase(text) != text;
}

// Where a dangling preposition ends `text` ('Pay rent on'), to be cut with the phrase it led;
// none when there is none or it is written in capitals ('LA', 'DE').
std::optional<size_t> danglingWordAt(std::u16string_view text, std::string_view language) {
  PatternMatch match;
  const Pattern* local = localDanglingWords(language);
  if (!generalDanglingWords().search(text, match) && !(local && local->search(text, match))) {
    return std::nullopt;
  }
  std::u16string_view word = match.text(text, 1);
  if (word.size() > 1 && writtenInCapitals(word)) return std::nullopt;
  return match.start();
}

// Blanks the marks (of `isMark`) at the start of [from, to) up to the first word, when the cut
// lies among them ('Tomorrow: send report').
template <typename IsMark>
void blankLeadingMarks(std::u16string& text, const std::vector<bool>& cut, size_t from, size_t to,
                       IsMark isMark) {
  size_t at = from;
  bool wasCut = false;
  for (; at < to && (isPatternSpace(text[at]) || isMark(text[at])); ++at) wasCut |= cut[at];
  if (!wasCut) return;
  for (size_t mark = from; mark < at; ++mark) text[mark] = u' ';
}

// The same at the end of [from, to) ('Dienstag, 10 Uhr'); returns where the marks begin.
size_t blankTrailingMarks(std::u16string& text, const std::vector<bool>& cut, size_t from,
                          size_t to) {
  size_t at = to;
  bool wasCut = false;
  for (; at > from && (isPatternSpace(text[at - 1]) || isEndMark(text[at - 1])); --at) {
    wasCut |= cut[at - 1];
  }
  if (!wasCut) return to;
  for (size_t mark = at; mark < to; ++mark) text[mark] = u' ';
  return at;
}

bool isBracket(char16_t unit) {
  return unit == u'(' || unit == u')' || unit == u'[' || unit == u']';
}

// The brackets a phrase stood in: the inside is tidied like a title of its own ('(due Jan 15)'
// loses its 'due'), and brackets left empty go. Returns where the opening bracket stands; `done`,
// brackets already tidied for the other phrase.
std::optional<size_t> tidyBrackets(std::u16string& text, const std::vector<bool>& cut, Range range,
                                   std::optional<size_t> done, std::string_view language) {
  // Both ways at once: a phrase near an end of a long title without brackets costs little.
  size_t open = range.start;
  size_t close = range.end;
  bool opened = false;
  bool closed = false;
  while (!opened || !closed) {
    if (!opened) {
      if (open == 0) return std::nullopt;
      if (isBracket(text[open - 1])) {
        opened = true;
      } else {
        --open;
      }
    }
    if (!closed) {
      if (close == text.size()) return std::nullopt;
      if (isBracket(text[close])) {
        closed = true;
      } else {
        ++close;
      }
    }
  }
  --open;
  if (!((text[open] == u'(' && text[close] == u')') ||
        (text[open] == u'[' && text[close] == u']'))) {
    return std::nullopt;
  }
  // The day and the time in the same brackets.
  if (open == done) return open;
  blankLeadingMarks(text, cut, open + 1, close, isLeadMark);
  size_t end = blankTrailingMarks(text, cut, open + 1, close);
  if (end < close) {
    // The cut closed the brackets: a preposition in front of it went with it.
    for (int round = 0; round < 3; ++round) {
      std::u16string_view inside = std::u16string_view(text).substr(open + 1, end - open - 1);
      std::optional<size_t> word = danglingWordAt(inside, language);
      if (!word) break;
      size_t from = open + 1 + *word;
      for (size_t at = from; at < end; ++at) text[at] = u' ';
      end = from;
      while (end > open + 1 && (isPatternSpace(text[end - 1]) || isEndMark(text[end - 1]))) {
        text[--end] = u' ';
      }
    }
  }
  bool emptied = true;
  for (size_t at = open + 1; at < close && emptied; ++at) emptied = isPatternSpace(text[at]);
  if (emptied) {
    text[open] = u' ';
    text[close] = u' ';
  }
  return open;
}

// Blanks the punctuation that the cut left without its words: a range joiner with the cut on one
// side and a word on the other ('friday-sunday' without 'friday'), what brackets held of the
// phrase, the second of two marks that stood on either side of the phrase ('Dinner — Friday — with
// Sam'), and marks at the start of the title ('Tomorrow: send report') or at its end ('Dienstag, 10
// Uhr'). The user's words all stay. Only the ends of the title and what lies around the cuts are
// read again: this runs on every keystroke.
void blankOrphanedMarks(std::u16string& text, const std::vector<bool>& cut,
                        std::initializer_list<Range> cuts, std::string_view language) {
  const size_t size = text.size();
  for (size_t at = 1; at + 1 < size; ++at) {
    if (!isRangeJoiner(text[at])) continue;
    bool wordBefore = !cut[at - 1] && !isPatternSpace(text[at - 1]);
    bool wordAfter = !cut[at + 1] && !isPatternSpace(text[at + 1]);
    if ((cut[at - 1] && wordAfter) || (wordBefore && cut[at + 1])) text[at] = u' ';
  }
  std::optional<size_t> bracket;
  for (Range range : cuts) {
    if (range.start < range.end) bracket = tidyBrackets(text, cut, range, bracket, language);
  }
  // The day and the time may stand together: the marks around both are looked at once.
  std::optional<size_t> lastBefore;
  for (Range range : cuts) {
    if (range.start >= range.end) continue;
    size_t before = range.start;
    while (before > 0 && isPatternSpace(text[before - 1])) --before;
    size_t after = range.end;
    while (after < size && isPatternSpace(text[after])) ++after;
    if (before == lastBefore) continue;
    lastBefore = before;
    if (before > 0 && after < size && isEndMark(text[before - 1]) && isEndMark(text[after])) {
      text[after] = u' ';
    }
  }
  blankLeadingMarks(text, cut, 0, size, isLeadMark);
  blankTrailingMarks(text, cut, 0, size);
}

std::u16string withoutEndMarks(std::u16string_view text) {
  while (!text.empty() && (isEndMark(text.back()) || isPatternSpace(text.back()))) {
    text.remove_suffix(1);
  }
  return std::u16string(text);
}

// Cuts the phrases out, drops the punctuation they orphan, collapses white space, closes it up
// before punctuation, and drops up to three dangling prepositions ('Pay rent on' -> 'Pay rent');
// capitals ('LA', 'DE') are kept.
std::u16string tidy(std::u16string_view typed, std::initializer_list<Range> cuts,
                    std::string_view language) {
  std::u16string blanked(typed);
  std::vector<bool> cut(typed.size(), false);
  for (Range range : cuts) {
    blank(blanked, range.start, range.end);
    for (size_t at = range.start; at < range.end && at < cut.size(); ++at) cut[at] = true;
  }
  blankOrphanedMarks(blanked, cut, cuts, language);

  std::u16string text;
  text.reserve(blanked.size());
  for (size_t at = 0; at < blanked.size(); ++at) {
    char16_t unit = blanked[at];
    if (!isPatternSpace(unit)) {
      text += unit;
      continue;
    }
    bool wasCut = cut[at];
    while (at + 1 < blanked.size() && isPatternSpace(blanked[at + 1])) wasCut |= cut[++at];
    char16_t next = at + 1 < blanked.size() ? blanked[at + 1] : 0;
    if (next == u',' || next == u'.' || next == u'!' || next == u'?') continue;
    // The cut leaves no space inside a bracket: '(Jan 15: draft)' gives '(draft)'.
    char16_t previous = text.empty() ? 0 : text.back();
    if (wasCut && (previous == u'(' || previous == u'[' || next == u')' || next == u']')) continue;
    text += u' ';
  }
  text = std::u16string(trimmed(text));
  for (int round = 0; round < 3; ++round) {
    std::optional<size_t> word = danglingWordAt(text, language);
    if (!word) break;
    // The word went with the phrase: a mark before it is orphaned too ('Meeting, on').
    text = withoutEndMarks(trimmed(std::u16string_view(text).substr(0, *word)));
  }
  return text;
}

struct Located {
  std::optional<TimeMatch> time;
  std::optional<DayMatch> day;
  bool found = false;
};

bool isDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

bool isBis(std::u16string_view folded, size_t at) {
  return at + 3 <= folded.size() && natural_date::asciiLower(folded.substr(at, 3)) == "bis";
}

// The joiner of a time range after a time that ends at `at`: a dash, or 'bis' between white
// space ('10 bis 12 Uhr'). Returns where the next time would begin.
std::optional<size_t> joinerAfter(std::u16string_view folded, size_t at) {
  const size_t from = at;
  while (at < folded.size() && isPatternSpace(folded[at])) ++at;
  if (at < folded.size() && isRangeJoiner(folded[at])) {
    ++at;
  } else if (at > from && isBis(folded, at) && at + 3 < folded.size() &&
             isPatternSpace(folded[at + 3])) {
    at += 3;
  } else {
    return std::nullopt;
  }
  while (at < folded.size() && isPatternSpace(folded[at])) ++at;
  return at;
}

// The same before a time that begins at `at`: where the time before the joiner would end.
std::optional<size_t> joinerBefore(std::u16string_view folded, size_t at) {
  const size_t from = at;
  while (at > 0 && isPatternSpace(folded[at - 1])) --at;
  if (at > 0 && isRangeJoiner(folded[at - 1])) {
    --at;
  } else if (at < from && at >= 4 && isBis(folded, at - 3) && isPatternSpace(folded[at - 4])) {
    at -= 3;
  } else {
    return std::nullopt;
  }
  while (at > 0 && isPatternSpace(folded[at - 1])) --at;
  return at;
}

int numberAt(std::u16string_view folded, size_t at) {
  int value = 0;
  for (size_t end = std::min(folded.size(), at + 2); at < end && isDigit(folded[at]); ++at) {
    value = value * 10 + (folded[at] - u'0');
  }
  return value;
}

// '2-3pm', '10 bis 12 Uhr', '14h-15h': a time range whose am/pm or unit stands only at its end.
// The end's candidate becomes the whole range, at the time of its start. A start that is a time
// of its own keeps it ('10pm-1am'); a bare one takes the end's am/pm or unit ('2-3pm' is 14:00),
// but does not start after the end ('11-1pm' is 11:00).
void joinRangeStarts(std::u16string_view folded, std::vector<TimeMatch>& times) {
  // The candidates as found, by where they end: made at the first range, as most titles have none.
  std::vector<TimeMatch> found;
  std::unordered_map<size_t, size_t> endingAt;
  bool joined = false;
  for (TimeMatch& time : times) {
    if (time.start != time.numberStart || !isDigit(folded[time.numberStart])) continue;
    std::optional<size_t> startEnd = joinerBefore(folded, time.start);
    if (!startEnd) continue;
    if (found.empty()) {
      found = times;
      for (size_t index = 0; index < found.size(); ++index)
        endingAt.emplace(found[index].end, index);
    }
    auto other = endingAt.find(*startEnd);
    const TimeMatch* start = other == endingAt.end() ? nullptr : &found[other->second];
    size_t digits = *startEnd;
    if (start) {
      digits = start->numberStart;
      if (!isDigit(folded[digits])) continue;
    } else {
      while (digits > 0 && *startEnd - digits < 2 && isDigit(folded[digits - 1])) --digits;
      // A number of its own: not the end of '15.3', '2027' or 'x3'.
      if (digits == *startEnd || (digits > 0 && !isPatternSpace(folded[digits - 1]) &&
                                  folded[digits - 1] != u'(' && folded[digits - 1] != u'[')) {
        continue;
      }
    }
    int hour = start ? start->hour : 0;
    int minute = start ? start->minute : 0;
    if (!start || start->needsDay) {
      const int number = numberAt(folded, digits);
      hour = number + time.hour - numberAt(folded, time.numberStart);
      if (hour < 0 || hour > 23 || hour > time.hour) hour = number;
      if (hour > 23) continue;
    }
    time.start = start ? start->start : digits;
    time.numberStart = digits;
    time.cutsLead = !start || start->cutsLead;
    time.hour = hour;
    time.minute = minute;
    joined = true;
  }
  if (joined) natural_date::sortTimes(times);
}

// '2pm-3pm', '14:00 – 15:00', '2pm-3': the end of a time range goes with the time, whose start
// gives the hour; otherwise the cut would leave '-3pm' behind. Returns the cut's new end.
size_t rangeEnd(std::u16string_view folded, const TimeMatch& time,
                const std::vector<TimeMatch>& times, const std::optional<DayMatch>& day) {
  std::optional<size_t> next = joinerAfter(folded, time.end);
  if (!next) return time.end;
  const size_t at = *next;
  size_t end = time.end;
  for (const TimeMatch& other : times) {
    if (other.start == at) end = std::max(end, other.end);
  }
  if (end == time.end) {
    // A bare hour closing the phrase: the range borrows the start's am/pm or unit.
    static const Pattern bareHour(uR"(^\d{1,2}(?::\d{2})?\b(?=\s*(?:[,.!?;:)]|$)))", false);
    PatternMatch match;
    if (bareHour.search(folded.substr(at), match)) end = at + match.end();
  }
  if (day && day->start < end && day->end > time.end) return time.end;
  return end;
}

Located locate(std::u16string_view typed, const std::string& language, int64_t today) {
  Located out;
  std::u16string folded = natural_date::fold(typed);
  natural_date::PossibleDayRules possible(folded, typed, today, language);
  std::vector<TimeMatch> times = natural_date::findTimes(folded, typed, language, possible);
  joinRangeStarts(folded, times);
  // One copy, blanked and restored per candidate: a copy each would cost the title's length
  // times the number of candidates.
  std::u16string search = folded;
  for (size_t entry = 0; entry <= times.size(); ++entry) {
    const TimeMatch* time = entry < times.size() ? &times[entry] : nullptr;
    std::optional<DayMatch> day;
    if (!time) {
      day = natural_date::findDay(folded, typed, today, language, std::nullopt, possible);
      if (!day) return out;
    } else {
      blank(search, time->start, time->end);
      if (time->needsDay) {
        day = natural_date::findDayNear(search, typed, today, language, time->start, time->end,
                                        possible);
      } else {
        day = natural_date::findDay(search, typed, today, language, time->start, possible);
      }
      bool used = !time->needsDay || natural_date::timeBesideDay(search, *time, day);
      std::copy(folded.begin() + time->start, folded.begin() + time->end,
                search.begin() + time->start);
      if (!used) continue;
      out.time = *time;
      out.time->end = rangeEnd(folded, *time, times, day);
    }
    out.day = std::move(day);
    out.found = true;
    return out;
  }
  return out;
}

int64_t daysOf(const DateTimeFields& fields) {
  return civil::daysFromCivil(fields.year, fields.month, fields.day);
}

}  // namespace

ParsedDate NaturalDate::parse(std::string_view input, std::string_view languageCode) {
  const DateTime now = DateTime::now();
  const DateTimeFields nowFields = now.fields();
  std::string_view text = trimUnicode(input);
  ParsedDate result;
  result.text = std::string(text);
  if (text.empty()) return result;

  const std::string language = languageOf(languageCode);
  const std::u16string typed = toUtf16(text);
  Located found = quorvel::locate(typed, language, daysOf(nowFields));
  if (!found.found) return result;

  Range timeCut;
  std::string timeText;
  if (found.time) {
    const TimeMatch& time = *found.time;
    timeCut = {time.cutsLead ? time.start : time.numberStart, time.end};
    timeText = fromUtf16(
        trimmed(std::u16string_view(typed).substr(timeCut.start, timeCut.end - timeCut.start)));
  }
  Range dayCut;
  std::string dayText;
  if (found.day) {
    dayText = fromUtf16(found.day->text);
    dayCut = {found.day->start, found.day->end};
  }

  const int hour = found.time ? found.time->hour : 0;
  const int minute = found.time ? found.time->minute : 0;
  if (found.day) {
    civil::Date day = civil::civilFromDays(found.day->day);
    result.date = DateTime::local(day.year, day.month, day.day, hour, minute);
  } else {
    // A bare time that has passed today means tomorrow, at the same wall-clock time.
    DateTime at = DateTime::local(nowFields.year, nowFields.month, nowFields.day, hour, minute);
    if (!at.isAfter(now)) {
      at = DateTime::local(nowFields.year, nowFields.month, nowFields.day + 1, hour, minute);
    }
    result.date = at;
  }
  result.text = fromUtf16(tidy(typed, {timeCut, dayCut}, language));
  if (!dayText.empty() && !timeText.empty()) {
    result.label = dayText + " " + timeText;
  } else {
    result.label = dayText.empty() ? timeText : dayText;
  }
  result.hasTime = found.time.has_value();
  return result;
}

NaturalDate::Found NaturalDate::locate(std::string_view input, std::string_view languageCode) {
  Found out;
  std::string_view text = trimUnicode(input);
  if (text.empty()) return out;
  const DateTimeFields nowFields = DateTime::now().fields();
  Located found = quorvel::locate(toUtf16(text), languageOf(languageCode), daysOf(nowFields));
  if (found.time) {
    size_t start = found.time->cutsLead ? found.time->start : found.time->numberStart;
    out.time = Cut{start, found.time->end};
  }
  if (found.day) out.day = Cut{found.day->start, found.day->end};
  return out;
}

}  // namespace quorvel
