#include "app/common/natural_date/natural_date.h"

#include <vector>

#include "app/common/natural_date/pattern.h"
#include "app/common/natural_date/phrases.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"
#include "app/common/time/civil.h"

namespace quorvel {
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

void blank(std::u16string& text, size_t start, size_t end) {
  for (size_t at = start; at < end && at < text.size(); ++at) text[at] = u' ';
}

// The time sits right next to the day, with nothing but white space and commas between.
bool attaches(std::u16string_view search, const TimeMatch& time,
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

// Collapses white space, closes it up before punctuation, and drops up to three dangling
// prepositions ('Pay rent on' -> 'Pay rent'); capitals ('LA', 'DE') are kept.
std::u16string tidy(std::u16string_view blanked, std::string_view language) {
  std::u16string text;
  text.reserve(blanked.size());
  for (size_t at = 0; at < blanked.size(); ++at) {
    char16_t unit = blanked[at];
    if (!isPatternSpace(unit)) {
      text += unit;
      continue;
    }
    while (at + 1 < blanked.size() && isPatternSpace(blanked[at + 1])) ++at;
    char16_t next = at + 1 < blanked.size() ? blanked[at + 1] : 0;
    if (next != u',' && next != u'.' && next != u'!' && next != u'?') text += u' ';
  }
  text = std::u16string(trimmed(text));
  PatternMatch match;
  for (int round = 0; round < 3; ++round) {
    const Pattern* local = localDanglingWords(language);
    if (!generalDanglingWords().search(text, match) && !(local && local->search(text, match))) {
      break;
    }
    std::u16string_view word = match.text(text, 1);
    if (word.size() > 1 && writtenInCapitals(word)) break;
    text = std::u16string(trimmed(std::u16string_view(text).substr(0, match.start())));
  }
  return text;
}

struct Located {
  std::optional<TimeMatch> time;
  std::optional<DayMatch> day;
  bool found = false;
};

Located locate(std::u16string_view typed, const std::string& language, int64_t today) {
  Located out;
  std::u16string folded = natural_date::fold(typed);
  std::vector<TimeMatch> times = natural_date::findTimes(folded, typed, language);
  natural_date::PossibleDayRules possible(folded);
  for (size_t entry = 0; entry <= times.size(); ++entry) {
    const TimeMatch* time = entry < times.size() ? &times[entry] : nullptr;
    std::u16string search = folded;
    if (time) blank(search, time->start, time->end);
    std::optional<DayMatch> day =
        natural_date::findDay(search, typed, today, language,
                              time ? std::optional<size_t>(time->start) : std::nullopt, possible);
    if (time && time->needsDay && !attaches(search, *time, day)) continue;
    if (!time && !day) return out;
    if (time) out.time = *time;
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

  std::u16string blanked = typed;
  std::string timeText;
  if (found.time) {
    const TimeMatch& time = *found.time;
    size_t cutStart = time.cutsLead ? time.start : time.numberStart;
    timeText = fromUtf16(trimmed(std::u16string_view(typed).substr(cutStart, time.end - cutStart)));
    blank(blanked, cutStart, time.end);
  }
  std::string dayText;
  if (found.day) {
    dayText = fromUtf16(found.day->text);
    blank(blanked, found.day->start, found.day->end);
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
  result.text = fromUtf16(tidy(blanked, language));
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
