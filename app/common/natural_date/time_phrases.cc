/*
 * Finds clock times in a folded title and turns each into a candidate with a 24-hour time and the
 * range it covers. findTimes runs one pattern for English and Romanian, then one form each for
 * French, German, Italian and Spanish, and sorts the joined list; overlapping candidates all stay
 * in it. The patterns match broadly, and the code after them rejects, shortens or marks a match by
 * language, lead word and what follows. The typed title is read at the same offsets where accents
 * or capitals decide, so both texts must line up unit for unit.
 */
#include <algorithm>
#include <optional>

#include "app/common/natural_date/pattern.h"
#include "app/common/natural_date/phrases.h"

namespace quorvel::natural_date {
namespace {

enum class DayPart { kMorning, kAfternoon, kEvening };

// Compares whole strings, so `words` must be folded, lower-case, with single spaces and a plain
// apostrophe, as normalized gives them. Keep the table in step with the dayPart groups in
// localTimeForms: a phrase matched there but absent here gives none, and findLocalTimes then hands
// the words back to the title.
std::optional<DayPart> dayPartOf(const std::string& words) {
  static constexpr struct {
    const char* words;
    DayPart part;
  } kParts[] = {
      {"du matin", DayPart::kMorning},
      {"morgens", DayPart::kMorning},
      {"fruh", DayPart::kMorning},
      {"vormittags", DayPart::kMorning},
      {"di mattina", DayPart::kMorning},
      {"del mattino", DayPart::kMorning},
      {"della mattina", DayPart::kMorning},
      {"de la manana", DayPart::kMorning},
      {"de la madrugada", DayPart::kMorning},
      {"de l'apres-midi", DayPart::kAfternoon},
      {"de l'apres midi", DayPart::kAfternoon},
      {"nachmittags", DayPart::kAfternoon},
      {"di pomeriggio", DayPart::kAfternoon},
      {"del pomeriggio", DayPart::kAfternoon},
      {"de la tarde", DayPart::kAfternoon},
      {"du soir", DayPart::kEvening},
      {"abends", DayPart::kEvening},
      {"di sera", DayPart::kEvening},
      {"della sera", DayPart::kEvening},
      {"de la noche", DayPart::kEvening},
  };
  for (const auto& entry : kParts) {
    if (words == entry.words) return entry.part;
  }
  return std::nullopt;
}

// Expects digits only. The patterns here capture at most two, so the value stays below 100.
int numberOf(std::u16string_view digits) {
  int value = 0;
  for (char16_t unit : digits) value = value * 10 + (unit - u'0');
  return value;
}

// The new end of a match that gives up a trailing `suffix` (lower-case): before the suffix's last
// occurrence in the match, and before the white space in front of it.
size_t endsBefore(std::u16string_view folded, size_t start, size_t end, const std::string& suffix) {
  // For '15 am' at offset 0 the suffix is found at 3 and the space before it is dropped too, so
  // the new end is 2, right after the number.
  std::string text = asciiLower(folded.substr(start, end - start));
  size_t at = text.rfind(suffix);
  if (at == std::string::npos) return end;
  size_t cut = start + at;
  while (cut > start && isPatternSpace(folded[cut - 1])) --cut;
  return cut;
}

// True for text that is at its end or goes on, after optional white space, with a punctuation
// mark: 'at 5' and 'at 5, call' pass, 'at 5 people' does not.
const Pattern& endsPhrase() {
  static const Pattern pattern(uR"(^\s*(?:[,.!?;:)]|$))", false);
  return pattern;
}

bool endsPhraseAt(std::u16string_view folded, size_t end) {
  return endsPhrase().matches(folded.substr(end));
}

// 'Tisch für 4 am Samstag': the 'am' that a German day phrase begins with is the preposition, not
// a.m. In a German interface so is an 'am' before a date in numbers ('Seite 3 am 15.01.'), which
// is no phrase of one language; elsewhere 'Call 9 am 12/04' keeps its time.
bool leadsDay(std::u16string_view folded, Span am, Language language, PossibleDayRules& days) {
  if (days.beginsDay(am.start)) return true;
  if (language != "de") return false;
  // The white space is required, and the date must begin exactly at the digit after it.
  size_t next = am.end;
  while (next < folded.size() && isPatternSpace(folded[next])) ++next;
  return next > am.end && next < folded.size() && folded[next] >= u'0' && folded[next] <= u'9' &&
         days.beginsDay(next);
}

// Appends the times written with at, la, ora or orele, with am or pm, or with minutes after a
// colon. A number with none of these is skipped.
void findEnglishAndRomanian(std::u16string_view folded, std::u16string_view typed,
                            Language language, PossibleDayRules& days,
                            std::vector<TimeMatch>& out) {
  // Without am or pm, the `\s*` can still take the space before a following word, so the match for
  // '9:30 di' ends at 'di', not at the last digit.
  static const Pattern pattern(
      uR"(\b(?:(at|la\s+orele|la\s+ora|la|orele|ora)\s+)?(\d{1,2})(?::(\d{2}))?\s*(am|pm)?\b)");
  PatternMatch m;
  // A match holds at least one digit, so m.end() moves forward and the loop ends.
  for (size_t from = 0; pattern.search(folded, from, m); from = m.end()) {
    std::optional<std::string> lead;
    if (m[1].matched()) lead = asciiLower(m.text(folded, 1));
    int hour = numberOf(m.text(folded, 2));
    bool hasMinutes = m[3].matched();
    int minute = hasMinutes ? numberOf(m.text(folded, 3)) : 0;
    std::optional<std::string> suffix;
    if (m[4].matched()) suffix = asciiLower(m.text(folded, 4));
    size_t end = m.end();

    // An impossible or misread suffix is given up, not the whole match: '14:30 pm' stays as 14:30
    // and ends before ' pm'. What remains must then stand by itself, so '15 pm' becomes a bare
    // number and is skipped below. Digits come before group 4, so reading the unit in front of it
    // stays in range.
    if (suffix && (hour < 1 || hour > 12 ||
                   (*suffix == "am" && isPatternSpace(folded[m[4].start - 1]) &&
                    leadsDay(folded, m[4], language, days)))) {
      end = endsBefore(folded, m.start(), end, *suffix);
      suffix.reset();
    }
    bool bare = !suffix && !hasMinutes;
    if (bare && !lead) continue;
    bool romanianLead = lead && *lead != "at" && *lead != "la";
    // 'ora' and 'orele' alone count only in a Romanian interface, even with minutes; 'la ora' and
    // 'la orele' count in all.
    if (romanianLead && language != "ro" && !lead->starts_with("la")) continue;
    // After a plain 'at' or 'la', a lone number must close the phrase ('at 5 people' is no time).
    if (bare && !romanianLead && !endsPhraseAt(folded, end)) continue;

    // 12 pm stays 12 and 12 am becomes 0. With no suffix, 1 to 6 are taken as afternoon: 'at 5' is
    // 17:00, 'at 7' is 07:00.
    if (suffix == "pm" && hour >= 1 && hour <= 11) {
      hour += 12;
    } else if (suffix == "am" && hour == 12) {
      hour = 0;
    } else if (!suffix && hour >= 1 && hour <= 6) {
      hour += 12;
    }
    // Checked after the conversion, and needed because the pattern accepts any two digits: 'at 25'
    // and 'at 9:75' end here.
    if (hour > 23 || minute > 59) continue;

    TimeMatch match;
    match.hour = hour;
    match.minute = minute;
    match.start = m.start();
    match.end = end;
    match.numberStart = m[2].start;
    // A lone number after 'la' is too weak by itself, even at the end of a phrase.
    match.needsDay = bare && lead == "la";
    // 'LA 6pm' is the city: the capitals stay in the title.
    match.cutsLead = !(lead && typed.substr(m[1].start, m[1].end - m[1].start) == u"LA");
    out.push_back(match);
  }
}

// One language's pattern with its group numbers looked up once. A group the pattern lacks is -1,
// for which PatternMatch::group gives an unset Span, so findLocalTimes can treat the four
// languages alike.
struct LocalForm {
  Language language;
  Pattern pattern;
  int lead, half, hour, sep, minute, unit, unitMinute, dayPart;

  LocalForm(Language code, std::u16string_view source) : language(code), pattern(source) {
    auto number = [&](const char16_t* name, std::u16string_view token) {
      // Looks for the name in the source first, because Pattern::group throws when it is missing.
      return source.find(token) == std::u16string_view::npos ? -1 : pattern.group(name);
    };
    lead = number(u"lead", u"<lead>");
    half = number(u"half", u"<half>");
    hour = number(u"hour", u"<hour>");
    sep = number(u"sep", u"<sep>");
    minute = number(u"minute", u"<minute>");
    unit = number(u"unit", u"<unit>");
    unitMinute = number(u"unitMinute", u"<unitMinute>");
    dayPart = number(u"dayPart", u"<dayPart>");
  }
};

// The forms are built on the first call and live until the program ends, so the pointers stay
// valid; Pattern cannot be copied, hence pointers.
const std::vector<const LocalForm*>& localTimeForms() {
  // In all four patterns `(?![.:]?\d)` refuses a number that runs on into more digits, so no part
  // of '15.01.2025' is read as a time. The leads and day parts are spelled without accents because
  // they meet the folded title: 'à' arrives as 'a'.
  static const LocalForm french(
      "fr",
      uR"(\b(?:(?<lead>a)\s+)?(?<hour>\d{1,2})(?::(?<minute>\d{2})|\s?(?<unit>heures?|h)(?:\s?(?<unitMinute>\d{2}))?)?\b(?![.:]?\d)(?:\s+(?<dayPart>du\s+matin|du\s+soir|de\s+l['’]apres[-\s]midi)\b)?)");
  // '17 Uhr 30' and '9 Uhr 5' give their minutes after the unit, unless they came before it
  // ('17.30 Uhr').
  static const LocalForm german(
      "de",
      uR"(\b(?:(?<lead>um)\s+)?(?:(?<half>halb)\s+)?(?<hour>\d{1,2})(?:(?<sep>[:.])(?<minute>\d{2}))?\b(?![.:]?\d)(?:\s*(?<unit>uhr)\b(?(<minute>)|(?:\s+(?<unitMinute>[0-5]?\d)\b(?![.:]?\d))?))?(?:\s+(?<dayPart>morgens|fruh|vormittags|nachmittags|abends)\b)?)");
  static const LocalForm italian(
      "it",
      uR"(\b(?:(?<lead>alle\s+ore|alle|ore)\s+)?(?<hour>\d{1,2})(?:(?<sep>[:.])(?<minute>\d{2}))?\b(?![.:]?\d)(?:\s+(?<dayPart>di\s+mattina|del\s+mattino|della\s+mattina|di\s+pomeriggio|del\s+pomeriggio|di\s+sera|della\s+sera)\b)?)");
  static const LocalForm spanish(
      "es",
      uR"(\b(?:(?<lead>a\s+las)\s+)?(?<hour>\d{1,2})(?:(?<sep>[:.])(?<minute>\d{2}))?\b(?![.:]?\d)(?:\s+(?<dayPart>de\s+la\s+manana|de\s+la\s+madrugada|de\s+la\s+tarde|de\s+la\s+noche)\b)?)");
  static const std::vector<const LocalForm*> forms = {&french, &german, &italian, &spanish};
  return forms;
}

// A word with a capital letter follows after white space.
bool beforeCapitalised(std::u16string_view folded, size_t end) {
  size_t at = end;
  while (at < folded.size() && isPatternSpace(folded[at])) ++at;
  return at > end && at < folded.size() && folded[at] >= u'A' && folded[at] <= u'Z';
}

// Tested from the end of the match. In 'à 3 h du matin' the day part is already inside the match,
// so its 'du' is not taken for a distance.
const Pattern& distanceAfter() {
  static const Pattern pattern(uR"(^\s+d(?:e|u|es)\b|^\s+d['’])");
  return pattern;
}

// Appends the times of one form. The form's own interface language admits weaker evidence; in the
// others a time generally needs a clearer lead, a unit or a day part. Words given up along the way
// only move `end`; the search still goes on from the end of the full match.
void findLocalTimes(const LocalForm& form, std::u16string_view folded, std::u16string_view typed,
                    Language language, std::vector<TimeMatch>& out) {
  const bool own = language == form.language;
  PatternMatch m;
  for (size_t from = 0; form.pattern.search(folded, from, m); from = m.end()) {
    Span leadSpan = m.group(form.lead);
    std::string lead = leadSpan.matched() ? normalized(m.text(folded, form.lead)) : "";
    bool leadCounts = leadSpan.matched();
    int hour = numberOf(m.text(folded, form.hour));
    bool hasMinutes = m.group(form.minute).matched() || m.group(form.unitMinute).matched();
    // Minutes come from before the unit ('17.30 Uhr') or after it ('17 Uhr 30', '17h30').
    int minute = m.group(form.minute).matched()       ? numberOf(m.text(folded, form.minute))
                 : m.group(form.unitMinute).matched() ? numberOf(m.text(folded, form.unitMinute))
                                                      : 0;
    bool hasUnit = m.group(form.unit).matched();
    bool half = m.group(form.half).matched();
    Span dayPartSpan = m.group(form.dayPart);
    size_t end = m.end();
    // '9 Uhr 5 Leute': one digit before a noun counts the noun.
    if (Span unitMinute = m.group(form.unitMinute);
        unitMinute.matched() && unitMinute.end - unitMinute.start == 1 && !dayPartSpan.matched() &&
        beforeCapitalised(folded, end)) {
      hasMinutes = false;
      minute = 0;
      end = m.group(form.unit).end;
    }

    // Outside a French interface only a written 'à' is the lead; a plain 'a' is an ordinary word.
    if (form.language == "fr" && !own && leadCounts &&
        (typed[m.start()] == u'a' || typed[m.start()] == u'A')) {
      leadCounts = false;
    }
    // 'halb' names the half hour before the number: 'um halb 8' is 7:30 and 'um halb 1' is 12:30.
    // This runs before the day part, which then works on the lowered hour: 'um halb 8 abends' goes
    // from 7:30 to 19:30.
    if (half) {
      if (!own || lead != "um" || hour < 1 || hour > 12) continue;
      hour = hour == 1 ? 12 : hour - 1;
      minute = 30;
    }
    bool hasDayPart = false;
    if (dayPartSpan.matched()) {
      std::optional<DayPart> part = dayPartOf(normalized(m.text(folded, form.dayPart)));
      // A day part only goes with a 12-hour number. '20 Uhr abends' keeps 20:00 from its unit and
      // ends before ' abends'.
      if (!part || hour < 1 || hour > 12) {
        end = endsBefore(folded, m.start(), end, asciiLower(m.text(folded, form.dayPart)));
      } else {
        hasDayPart = true;
        // Twelve differs by part: 0 in the morning, 12 in the afternoon, and 0 again in the
        // evening, where it means midnight. Other evening hours gain 12, so 8 becomes 20.
        if (*part == DayPart::kMorning) {
          if (hour == 12) hour = 0;
        } else if (*part == DayPart::kAfternoon) {
          if (hour != 12) hour += 12;
        } else {
          hour = hour == 12 ? 0 : hour + 12;
        }
      }
    }
    // Only an hour that nothing else pins down moves to the afternoon: 'um 5' is 17:00, while '5
    // Uhr' and 'um halb 5' (4:30) stay in the morning.
    if (!hasDayPart && !hasUnit && !half && hour >= 1 && hour <= 6) hour += 12;
    bool marker = hasMinutes || hasUnit || hasDayPart || half;
    // Minutes alone are left to the English pattern ('17:30').
    if (!leadCounts && !hasUnit && !hasDayPart) continue;
    Span sep = m.group(form.sep);
    // A dot also separates dates and decimals, so without a unit it counts only in the form's own
    // language: 'alle 17.30' needs an Italian interface, '17.30 Uhr' does not need a German one.
    if (sep.matched() && folded[sep.start] == u'.' && !hasUnit && !own) continue;

    bool needsDay = false;
    if (form.language == "fr") {
      // '17h' without a lead counts only in a French interface and beside a day, and 'à 5' also
      // needs a day; 'à 17h' stands by itself.
      if (hasUnit && !leadCounts) {
        if (!own) continue;
        needsDay = true;
      } else if (leadCounts && !marker) {
        needsDay = true;
      }
      // 'à 2 h de Paris' is a distance.
      if (leadCounts && distanceAfter().matches(folded.substr(end))) continue;
    } else if (form.language == "de") {
      // 'um 5' or '5' with a counted lead needs both a German interface and a day; a unit,
      // minutes, 'halb' or a day part lifts both conditions.
      if (!marker) {
        if (!own) continue;
        needsDay = true;
      }
    } else if (form.language == "it") {
      if (!marker) {
        // 'alle ore 5' counts in every interface. 'alle 5' and 'ore 5' need an Italian one, and
        // 'alle 5' also needs a day unless the phrase ends there, since a noun may follow.
        if (lead != "alle ore" && !own) continue;
        needsDay = lead == "alle" && !endsPhraseAt(folded, end);
      }
    } else if (!marker) {
      // Spanish 'a las 5' follows the same end-of-phrase rule, whatever the interface language.
      needsDay = !endsPhraseAt(folded, end);
    }
    if (hour > 23 || minute > 59) continue;

    TimeMatch match;
    match.hour = hour;
    match.minute = minute;
    match.numberStart = half ? m.group(form.half).start : m.group(form.hour).start;
    // A lead that does not count stays in the title, so the range begins at the number.
    match.start = leadCounts ? m.start() : match.numberStart;
    match.end = end;
    match.needsDay = needsDay;
    match.cutsLead = true;
    out.push_back(match);
  }
}

}  // namespace

std::vector<TimeMatch> findTimes(std::u16string_view folded, std::u16string_view typed,
                                 Language language, PossibleDayRules& days) {
  std::vector<TimeMatch> out;
  findEnglishAndRomanian(folded, typed, language, days, out);
  for (const LocalForm* form : localTimeForms())
    findLocalTimes(*form, folded, typed, language, out);
  sortTimes(out);
  return out;
}

// The longer candidate goes first because it has read more: in '9:30 di sera' the Italian 21:30
// covers [0, 12) and precedes the English 9:30 at [0, 5). The sort must stay stable, so that equal
// ranges keep the order in which findTimes ran the patterns.
void sortTimes(std::vector<TimeMatch>& times) {
  std::stable_sort(times.begin(), times.end(), [](const TimeMatch& a, const TimeMatch& b) {
    return a.start != b.start ? a.start < b.start : a.end > b.end;
  });
}

}  // namespace quorvel::natural_date
