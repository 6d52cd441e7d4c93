/*
 * Builds the ordered list of rules that find a day in a title: each pairs a pattern with a
 * resolver that turns a match into a day number or refuses it with nullopt. Patterns and word
 * tables are written without accents because they run on folded text, while the text as typed is
 * consulted only to see whether an accent was there. A resolver reads the matched words, filters
 * out spellings that mean something else, then computes the day from today's number. Every rule
 * also carries needles, attached by position at the end of the build, so the order in which rules
 * are pushed matters. The list is built once, on the first call, and shared from then on.
 */
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/natural_date/day_phrases_rules.h"
#include "app/common/natural_date/pattern.h"
#include "app/common/natural_date/phrases.h"
#include "app/common/time/civil.h"

namespace quorvel::natural_date::detail {
namespace {

// One spelling and its number: 1 for Monday to 7 for Sunday, or 1 to 12 for months. The text must
// be lower-case ASCII without accents, since lookUp compares it exactly and alternatives puts it
// into a pattern unescaped.
struct Word {
  const char* text;
  int number;
};
using Table = std::vector<Word>;

// The short forms sit beside the full names here; the English rule tells them apart by length. The
// languages handled by localWeekdayRule keep theirs in a second table.
const Table kEnglishWeekdays = {
    {"monday", 1}, {"mon", 1},      {"tuesday", 2}, {"tue", 2},    {"tues", 2},  {"wednesday", 3},
    {"wed", 3},    {"thursday", 4}, {"thu", 4},     {"thur", 4},   {"thurs", 4}, {"friday", 5},
    {"fri", 5},    {"saturday", 6}, {"sat", 6},     {"sunday", 7}, {"sun", 7}};
const Table kRomanianWeekdays = {
    {"luni", 1}, {"lunea", 1}, {"marti", 2},  {"martea", 2},  {"miercuri", 3}, {"miercurea", 3},
    {"joi", 4},  {"joia", 4},  {"vineri", 5}, {"vinerea", 5}, {"sambata", 6},  {"duminica", 7}};
const Table kFrenchWeekdays = {{"lundi", 1},    {"mardi", 2},  {"mercredi", 3}, {"jeudi", 4},
                               {"vendredi", 5}, {"samedi", 6}, {"dimanche", 7}};
const Table kFrenchWeekdayAbbreviations = {{"lun", 1}, {"mar", 2}, {"mer", 3}, {"jeu", 4},
                                           {"ven", 5}, {"sam", 6}, {"dim", 7}};
const Table kGermanWeekdays = {{"montag", 1},  {"dienstag", 2}, {"mittwoch", 3},  {"donnerstag", 4},
                               {"freitag", 5}, {"samstag", 6},  {"sonnabend", 6}, {"sonntag", 7}};
// Sunday has no short form here, so 'so' stays an ordinary word.
const Table kGermanWeekdayAbbreviations = {{"mo", 1}, {"di", 2}, {"mi", 3},
                                           {"do", 4}, {"fr", 5}, {"sa", 6}};
const Table kItalianWeekdays = {{"lunedi", 1},  {"martedi", 2}, {"mercoledi", 3}, {"giovedi", 4},
                                {"venerdi", 5}, {"sabato", 6},  {"domenica", 7}};
const Table kItalianWeekdayAbbreviations = {{"lun", 1}, {"mar", 2}, {"mer", 3}, {"gio", 4},
                                            {"ven", 5}, {"sab", 6}, {"dom", 7}};
const Table kSpanishWeekdays = {{"lunes", 1},   {"martes", 2}, {"miercoles", 3}, {"jueves", 4},
                                {"viernes", 5}, {"sabado", 6}, {"domingo", 7}};
// 'mar' is absent: among the Spanish tables it belongs to March alone, in kSpanishMonths.
const Table kSpanishWeekdayAbbreviations = {{"lun", 1}, {"mie", 3}, {"jue", 4},
                                            {"vie", 5}, {"sab", 6}, {"dom", 7}};

const Table kEnglishMonths = {{"january", 1},   {"jan", 1},    {"february", 2},  {"feb", 2},
                              {"march", 3},     {"mar", 3},    {"april", 4},     {"apr", 4},
                              {"may", 5},       {"june", 6},   {"jun", 6},       {"july", 7},
                              {"jul", 7},       {"august", 8}, {"aug", 8},       {"september", 9},
                              {"sep", 9},       {"sept", 9},   {"october", 10},  {"oct", 10},
                              {"november", 11}, {"nov", 11},   {"december", 12}, {"dec", 12}};
// August is not listed because this table is used only joined to the English one, which already
// has 'august'.
const Table kRomanianMonths = {
    {"ianuarie", 1}, {"ian", 1},        {"februarie", 2},  {"martie", 3},     {"mart", 3},
    {"aprilie", 4},  {"mai", 5},        {"iunie", 6},      {"iun", 6},        {"iulie", 7},
    {"iul", 7},      {"septembrie", 9}, {"octombrie", 10}, {"noiembrie", 11}, {"decembrie", 12}};
const Table kFrenchMonths = {{"janvier", 1}, {"janv", 1},      {"fevrier", 2}, {"fevr", 2},
                             {"fev", 2},     {"mars", 3},      {"avril", 4},   {"avr", 4},
                             {"mai", 5},     {"juin", 6},      {"juillet", 7}, {"juil", 7},
                             {"aout", 8},    {"septembre", 9}, {"sept", 9},    {"octobre", 10},
                             {"oct", 10},    {"novembre", 11}, {"nov", 11},    {"decembre", 12},
                             {"dec", 12}};
// 'janner' and 'marz' are what folding leaves of 'Jänner' and 'März'; 'maerz' is the spelling
// typed without an umlaut, which folding does not touch.
const Table kGermanMonths = {{"januar", 1}, {"janner", 1},    {"jan", 1},       {"februar", 2},
                             {"feb", 2},    {"marz", 3},      {"maerz", 3},     {"mar", 3},
                             {"mrz", 3},    {"april", 4},     {"apr", 4},       {"mai", 5},
                             {"juni", 6},   {"jun", 6},       {"juli", 7},      {"jul", 7},
                             {"august", 8}, {"aug", 8},       {"september", 9}, {"sep", 9},
                             {"sept", 9},   {"oktober", 10},  {"okt", 10},      {"november", 11},
                             {"nov", 11},   {"dezember", 12}, {"dez", 12}};
const Table kItalianMonths = {
    {"gennaio", 1}, {"gen", 1},       {"febbraio", 2}, {"feb", 2},       {"marzo", 3},
    {"mar", 3},     {"aprile", 4},    {"apr", 4},      {"maggio", 5},    {"mag", 5},
    {"giugno", 6},  {"giu", 6},       {"luglio", 7},   {"lug", 7},       {"agosto", 8},
    {"ago", 8},     {"settembre", 9}, {"set", 9},      {"sett", 9},      {"ottobre", 10},
    {"ott", 10},    {"novembre", 11}, {"nov", 11},     {"dicembre", 12}, {"dic", 12}};
const Table kSpanishMonths = {
    {"enero", 1},      {"ene", 1},        {"febrero", 2},   {"feb", 2},        {"marzo", 3},
    {"mar", 3},        {"abril", 4},      {"abr", 4},       {"mayo", 5},       {"may", 5},
    {"junio", 6},      {"jun", 6},        {"julio", 7},     {"jul", 7},        {"agosto", 8},
    {"ago", 8},        {"septiembre", 9}, {"setiembre", 9}, {"sep", 9},        {"sept", 9},
    {"set", 9},        {"octubre", 10},   {"oct", 10},      {"noviembre", 11}, {"nov", 11},
    {"diciembre", 12}, {"dic", 12}};

// Keeps the entries of `a` first, so lookUp would take its number for a spelling found in both.
Table joined(const Table& a, const Table& b) {
  Table out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Exact comparison, first entry wins. Resolvers dereference the result without a check: the word
// they pass was captured by an alternation built from the same table, so it is there. Looking a
// word up in a different table from the one its pattern used would break that.
std::optional<int> lookUp(const Table& table, const std::string& word) {
  for (const Word& entry : table) {
    if (word == entry.text) return entry.number;
  }
  return std::nullopt;
}

// The words of a table, longest first ('tues' before 'tue'), as one alternation.
std::u16string alternatives(const Table& table) {
  std::vector<std::string> words;
  for (const Word& entry : table) {
    // A spelling listed twice goes into the pattern once.
    if (std::find(words.begin(), words.end(), entry.text) == words.end())
      words.push_back(entry.text);
  }
  // The stable sort leaves words of equal length in table order, so the pattern source is the same
  // on each run.
  std::stable_sort(words.begin(), words.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::u16string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += u'|';
    // Widens each byte to one UTF-16 unit, which is right only for ASCII words.
    out.append(word.begin(), word.end());
  }
  return out;
}

std::vector<std::string> wordsOf(const Table& table) {
  std::vector<std::string> out;
  for (const Word& entry : table) out.push_back(entry.text);
  return out;
}

bool contains(const std::vector<std::string>& words, const std::string& word) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Words that are ordinary words of another language and count only in their own interface or
// when the typed phrase carries an accent.
const std::vector<std::string>& ownLanguageOnly(Language of) {
  // The language's table words plus the extra ones, which are mostly month spellings.
  auto build = [](const Table& table, std::initializer_list<const char*> more) {
    std::vector<std::string> out = wordsOf(table);
    out.insert(out.end(), more.begin(), more.end());
    return out;
  };
  // Romanian lists all its weekday names, the other languages mainly their short forms. So 'lundi'
  // counts in any interface, but 'marti' typed without its accent counts only in a Romanian one.
  // The lists are static because callers get a reference.
  static const std::vector<std::string> ro =
      build(kRomanianWeekdays, {"maine", "ian", "mart", "mai", "iun", "iul"});
  static const std::vector<std::string> fr = build(
      kFrenchWeekdayAbbreviations,
      {"mars", "avril", "mai", "janv", "fevr", "fev", "avr", "juil", "sept", "oct", "nov", "dec"});
  static const std::vector<std::string> de =
      build(kGermanWeekdayAbbreviations, {"mai", "jan", "feb", "mar", "mrz", "apr", "jun", "jul",
                                          "aug", "sep", "sept", "okt", "nov", "dez"});
  static const std::vector<std::string> it =
      build(kItalianWeekdayAbbreviations, {"domenica", "gen", "feb", "mar", "apr", "mag", "giu",
                                           "lug", "ago", "set", "sett", "ott", "nov", "dic"});
  static const std::vector<std::string> es =
      build(kSpanishWeekdayAbbreviations,
            {"domingo", "mayo", "julio", "ene", "feb", "mar", "abr", "may", "jun", "jul", "ago",
             "sep", "sept", "set", "oct", "nov", "dic"});
  static const std::vector<std::string> none;
  if (of == "ro") return ro;
  if (of == "fr") return fr;
  if (of == "de") return de;
  if (of == "it") return it;
  if (of == "es") return es;
  // A language without a list restricts nothing: spellingCounts then accepts every word.
  return none;
}

// Decides whether a word of language `of` may be read as a date in an interface set to `language`.
// `typedMatch` must be the text as typed, since folding has already removed the accents from
// `word`. In an English interface 'marti' is refused and 'marți' accepted, though both fold to the
// same word.
bool spellingCounts(const std::string& word, std::u16string_view typedMatch, Language language,
                    Language of = "ro") {
  if (language == of) return true;
  if (!contains(ownLanguageOnly(of), word)) return true;
  return std::any_of(typedMatch.begin(), typedMatch.end(), isDiacritic);
}

int weekdayOf(int64_t day) { return civil::weekdayFromDays(day); }

// The day number of a date that exists, else nullopt. With the day capped at 31, an overflow can
// only land on the first days of the next month, so comparing the day alone is enough to detect
// it: 31 April comes back as day 1.
std::optional<int64_t> exactly(int64_t year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  int64_t days = civil::daysFromCivil(year, month, day);
  // 31 April and 29 February of a common year would roll over.
  if (civil::civilFromDays(days).day != day) return std::nullopt;
  return days;
}

// The next occurrence, today included. On 10 March 2026, 3 March gives 2027 and 10 March gives
// today. An impossible date fails in both years; 29 February is found only if this year or the
// next is a leap year. The day comes before the month here, the reverse of exactly.
std::optional<int64_t> onOrAfter(int64_t today, int day, int month) {
  int64_t year = civil::civilFromDays(today).year;
  std::optional<int64_t> date = exactly(year, month, day);
  if (date && *date >= today) return date;
  return exactly(year + 1, month, day);
}

// A year after a day and month: 'March 3, 2028', '12 de junio de 2028', '15 gennaio del 2028'.
// Only 1900 to 2199: another four-digit number ('March 3, 1500 units') stays in the title.
constexpr std::u16string_view kYearAfter =
    uR"((?:\s*,\s*|\s+(?:de|del)\s+|\s+)((?:19|2[01])\d\d)\b(?![.:/]\d))";

// The day and month in the year written with them (which may have passed), else the next one.
std::optional<int64_t> inYearOrNext(const Search& s, int day, int month, int yearGroup) {
  // Without a year the date never lies in the past; with one it is taken as written, so an earlier
  // year gives a past day.
  if (!s.match->group(yearGroup).matched()) return onOrAfter(s.today, day, month);
  return exactly(s.number(yearGroup), month, day);
}

bool hasLeadingZero(const Search& s, int group) {
  std::u16string_view digits = s.match->text(s.text, group);
  return digits.size() == 2 && digits[0] == u'0';
}

// Reads the day first, then the month: '3/4' is 3 April, and '4/13' is refused rather than
// swapped. A year below 100 belongs to this century, so '26' becomes 2026.
std::optional<int64_t> fromNumeric(const Search& s) {
  int day = s.number(1);
  int month = s.number(2);
  if (!s.match->group(3).matched()) return onOrAfter(s.today, day, month);
  int64_t year = s.number(3);
  if (year < 100) year += 2000;
  return exactly(year, month, day);
}

// The next such weekday strictly after `date`, 1 to 7 days ahead; the same weekday means a week
// later. `forceNextWeek` adds a week unless it is already 7 days off: from a Wednesday, Friday is
// 2 days ahead and 'next friday' 9, while from a Friday 'next friday' stays at 7.
int64_t nextWeekday(int64_t date, int weekday, bool forceNextWeek = false) {
  int ahead = ((weekday - weekdayOf(date)) % 7 + 7) % 7;
  if (ahead == 0) ahead = 7;
  if (forceNextWeek && ahead < 7) ahead += 7;
  return date + ahead;
}

// That weekday in the following Monday-to-Sunday week.
int64_t weekdayNextWeek(int64_t date, int weekday) {
  // Steps back to this week's Monday, then on by 7 days plus weekday - 1, hence the 6. From a
  // Wednesday, Friday is 9 days ahead. From a Sunday, Monday is only 1 day ahead, where
  // nextWeekday with `forceNextWeek` gives 8.
  int64_t monday = date + (1 - weekdayOf(date));
  return monday + weekday + 6;
}

Resolver inDays(int64_t days) {
  return [days](const Search& s) -> std::optional<int64_t> { return s.today + days; };
}

// `factor` is the number of days in the counted unit: 'in 3 weeks' gives today + 7 * 3. Patterns
// covering several languages have one number group per alternative, and only the alternative that
// matched has its group set, so the number may be in any of them.
Resolver countedDays(int64_t factor) {
  return [factor](const Search& s) -> std::optional<int64_t> {
    // The first group that took part in the match.
    for (int group = 1; group < PatternMatch::kMaxGroups; ++group) {
      if (s.match->group(group).matched()) return s.today + factor * s.number(group);
    }
    return std::nullopt;
  };
}

// What differs between languages in localWeekdayRule. `before` and `after` are pattern sources for
// the words around the weekday; an empty `after` means there is none. The three lists hold
// normalized spellings from `before`: `freeing` lets an abbreviation stand without a time,
// `nextWeek` moves the day to the following week, `habit` marks a repeated day. The pointers are
// not owned, and `refuseAfter` may be null.
struct LocalWeekdays {
  Language language;
  std::u16string before;
  std::vector<std::string> freeing;
  std::u16string after;
  std::vector<std::string> nextWeek;
  std::vector<std::string> habit;
  const Table* names;
  const Table* abbreviations;
  const Pattern* refuseAfter;
};

// Day, month word and optional year are groups 1, 2 and 3. `article` and `separator` must
// therefore contain no capturing group of their own, or the resolver would read the wrong ones.
DayRule localDateRule(Language language, std::u16string_view article, std::u16string_view separator,
                      const Table& months) {
  std::u16string source = uR"(\b(?:)";
  source += article;
  source += uR"()?(\d{1,2}))";
  source += separator;
  source += u"(" + alternatives(months) + uR"()\b(?:)" + std::u16string(kYearAfter) + u")?";
  // The resolver holds `months` by reference, so the table must outlive the rule; a temporary
  // would dangle.
  return {std::make_unique<Pattern>(source),
          [language, &months](const Search& s) -> std::optional<int64_t> {
            std::string word = s.word(2);
            if (!spellingCounts(word, s.typedMatch(), s.language, language)) return std::nullopt;
            return inYearOrNext(s, s.number(1), *lookUp(months, word), 3);
          },
          {}};
}

// Matches an optional lead word, then an abbreviation with an optional full stop or a full name,
// then the optional word after it. The resolver first checks the spelling, then whether the
// context makes it a date, and only then computes the day.
DayRule localWeekdayRule(const LocalWeekdays& rule) {
  std::u16string source = uR"(\b(?:(?<before>)" + rule.before + uR"()\s+)?(?:(?<abbreviation>)" +
                          alternatives(*rule.abbreviations) + uR"()\b\.?|(?<name>)" +
                          alternatives(*rule.names) + uR"()\b))";
  if (!rule.after.empty()) source += uR"((?:\s+(?<after>)" + rule.after + uR"()\b)?)";
  auto pattern = std::make_unique<Pattern>(source);
  // The group numbers are read now because the pattern is moved into the rule below.
  const int before = pattern->group(u"before");
  const int abbreviation = pattern->group(u"abbreviation");
  const int name = pattern->group(u"name");
  const int after = rule.after.empty() ? -1 : pattern->group(u"after");
  return {std::move(pattern),
          [=](const Search& s) -> std::optional<int64_t> {
            const PatternMatch& m = *s.match;
            bool isAbbreviation = m[abbreviation].matched();
            std::string word = s.word(isAbbreviation ? abbreviation : name);
            std::optional<std::string> beforeWords;
            // Brings the lead words to the form the lists use: lower case, single spaces, straight
            // apostrophe. A curly 'jusqu’a' would otherwise match the pattern and miss its list
            // entry.
            if (m[before].matched()) beforeWords = normalized(m.text(s.text, before));
            bool hasAfter = m.group(after).matched();
            // The marker may stand on either side: 'prossimo lunedi' or 'lunedi prossimo'.
            bool nextWeek = hasAfter || (beforeWords && contains(rule.nextWeek, *beforeWords));
            if (!spellingCounts(word, s.typedMatch(), s.language, rule.language)) {
              return std::nullopt;
            }
            bool freed = hasAfter || (beforeWords && contains(rule.freeing, *beforeWords));
            // A bare abbreviation needs a time next to it: 'mi' alone is left in the title, while
            // 'am mi' counts because 'am' is in the German `freeing` list.
            if (isAbbreviation && !freed) {
              // These three are refused even next to a time. 'ce sam' still counts, as 'ce' frees
              // it.
              if (word == "sam" || word == "gio" || word == "dom") return std::nullopt;
              if (!s.isRightBefore()) return std::nullopt;
            }
            // 'le lundi', 'los lunes': every Monday, not a date.
            if (beforeWords && contains(rule.habit, *beforeWords) && !nextWeek) return std::nullopt;
            if (s.followsBackwardWord() || s.precedesBackwardWord()) return std::nullopt;
            if (rule.refuseAfter && rule.refuseAfter->matches(s.after())) return std::nullopt;
            // The table must be the one whose group matched, or the lookup would come back empty.
            int weekday = *lookUp(isAbbreviation ? *rule.abbreviations : *rule.names, word);
            return nextWeek ? weekdayNextWeek(s.today, weekday) : nextWeekday(s.today, weekday);
          },
          {}};
}

// Adding, removing or moving a rule here means doing the same in `needles` below, which is matched
// to the rules by index.
std::vector<DayRule> buildDayRules() {
  std::vector<DayRule> rules;
  // Needles stay empty until the end. `caseless` is turned off for the numeric patterns, which
  // spell out both letter cases themselves.
  auto add = [&](std::u16string_view source, Resolver resolve, bool caseless = true) {
    rules.push_back({std::make_unique<Pattern>(source, caseless), std::move(resolve), {}});
  };
  add(uR"(\btoday\b)", inDays(0));
  add(uR"(\b(?:azi|astazi)\b)", inDays(0));
  add(uR"(\btomorrow\b)", inDays(1));
  // Folding turns 'mâine' into 'maine', which is also a place name. The accented form counts in
  // any interface, the plain one only in a Romanian one.
  add(uR"(\bmaine\b)", [](const Search& s) -> std::optional<int64_t> {
    if (!spellingCounts("maine", s.typedMatch(), s.language)) return std::nullopt;
    return s.today + 1;
  });
  add(uR"(\bpoimaine\b)", inDays(2));
  // Seven days from today, so the same weekday, not the coming Monday.
  add(uR"(\bnext\s+week\b)", inDays(7));
  add(uR"(\bsaptamana\s+(?:viitoare|urmatoare)\b)", inDays(7));
  add(uR"(\bin\s+(\d{1,3})\s+days?\b)", countedDays(1));
  add(uR"(\bin\s+(\d{1,2})\s+weeks?\b)", countedDays(7));
  add(uR"(\b(?:peste|in)\s+(\d{1,3})\s+zile?\b)", countedDays(1));
  add(uR"(\b(?:peste|in)\s+(\d{1,2})\s+saptaman[ai]\b)", countedDays(7));
  add(uR"(\bpeste\s+o\s+saptamana\b)", inDays(7));
  // Folding leaves a curly apostrophe alone, so the pattern accepts both kinds, or none.
  add(uR"(\b(?:aujourd['’]?hui|heute|oggi|hoy)\b)", inDays(0));
  // 'apres-demain' and 'dopo domani' also contain a whole word that the next rule reads as one day
  // ahead.
  add(uR"(\b(?:apres[-\s]?demain|u(?:e)?bermorgen|dopo\s?domani|pasado\s+manana)\b)", inDays(2));
  add(uR"(\b(?:demain|domani)\b)", inDays(1));
  add(uR"(\bmorgen\b)", [](const Search& s) -> std::optional<int64_t> {
    // 'am Morgen', 'guten Morgen': the morning, not tomorrow.
    if (guards().germanMorningNoun.matches(s.before())) return std::nullopt;
    return s.today + 1;
  });
  // The same split as for 'morgen': after certain words 'mañana' is the morning.
  add(uR"(\bmanana\b)", [](const Search& s) -> std::optional<int64_t> {
    if (guards().spanishMorningNoun.matches(s.before())) return std::nullopt;
    return s.today + 1;
  });
  add(uR"(\b(?:(?:la\s+)?(?:semaine\s+prochaine|prochaine\s+semaine)|(?:(?:in\s+der|die)\s+)?(?:nachsten?|naechsten?|kommenden?)\s+woche|(?:la\s+)?(?:settimana\s+prossima|prossima\s+settimana)|(?:la\s+)?(?:semana\s+que\s+viene|proxima\s+semana|semana\s+proxima))\b)",
      inDays(7));
  add(uR"(\b(?:dans\s+(\d{1,3})\s+jours?|in\s+(\d{1,3})\s+tagen|(?:tra|fra)\s+(\d{1,3})\s+giorn[oi]|(?:en|dentro\s+de)\s+(\d{1,3})\s+dias?)\b)",
      countedDays(1));
  add(uR"(\b(?:dans\s+(\d{1,2})\s+semaines?|in\s+(\d{1,2})\s+wochen?|(?:tra|fra)\s+(\d{1,2})\s+settiman[ae]|(?:en|dentro\s+de)\s+(\d{1,2})\s+semanas?)\b)",
      countedDays(7));
  add(uR"(\b(?:dans\s+une\s+semaine|in\s+einer\s+woche|(?:tra|fra)\s+una\s+settimana|(?:en|dentro\s+de)\s+una\s+semana)\b)",
      inDays(7));

  // The day-and-month rules and the weekday rules find their words as whole words.
  const size_t monthRulesBegin = rules.size();
  // The separator takes in what may follow the number: '1er mai' in French, '3. Mai' or '3.Mai' in
  // German, '12 de junio' in Spanish.
  rules.push_back(localDateRule("fr", uR"(le\s+)", uR"((?:er|e)?\s+)", kFrenchMonths));
  rules.push_back(localDateRule("de", uR"(am\s+)", uR"((?:\.\s*|\s+))", kGermanMonths));
  rules.push_back(localDateRule("it", uR"(il\s+|l['’]\s*)", uR"(\s+)", kItalianMonths));
  rules.push_back(localDateRule("es", uR"(el\s+)", uR"(\s+(?:de\s+)?)", kSpanishMonths));

  // Static because the resolver below uses it without capturing it, long after this function has
  // returned.
  static const Table englishAndRomanianMonths = joined(kEnglishMonths, kRomanianMonths);
  const std::u16string yearAfter = u"(?:" + std::u16string(kYearAfter) + u")?";
  add(uR"(\b(\d{1,2})(?:st|nd|rd|th)?\s+()" + alternatives(englishAndRomanianMonths) + uR"()\b)" +
          yearAfter,
      [](const Search& s) -> std::optional<int64_t> {
        std::string word = s.word(2);
        // Only Romanian spellings are tested here, so English months pass in every interface. '5
        // mart' needs a Romanian one, '5 martie' does not.
        if (!spellingCounts(word, s.typedMatch(), s.language)) return std::nullopt;
        // '5 mai' ends a phrase in Romanian; 'mai' inside a sentence is 'more'.
        if (word == "mai" && !guards().endsPhrase.matches(s.after())) return std::nullopt;
        return inYearOrNext(s, s.number(1), *lookUp(englishAndRomanianMonths, word), 3);
      });
  // Month first, so the groups are swapped: 1 is the month and 2 the day. The boundary after the
  // day keeps 'March 2028' from being read as 20 March.
  add(u"\\b(" + alternatives(kEnglishMonths) + uR"()\s+(\d{1,2})(?:st|nd|rd|th)?\b)" + yearAfter,
      [](const Search& s) -> std::optional<int64_t> {
        return inYearOrNext(s, s.number(2), *lookUp(kEnglishMonths, s.word(1)), 3);
      });
  const size_t monthRulesEnd = rules.size();
  // The lookarounds refuse numbers that are part of a longer number, a path or a word, and numbers
  // followed by a letter or percent sign even after white space, as in '3.5 kg'.
  add(
      uR"((?<![\w./-])(\d{1,2})[./-](\d{1,2})(?:[./-](\d{2,4}))?(?![\w./%-])(?!\s*[a-zA-Z%]))",
      [](const Search& s) -> std::optional<int64_t> {
        if (s.followsCountingWord()) return std::nullopt;
        // The character where group 1 ends is the first separator.
        if (!s.match->group(3).matched() && s.text[s.match->group(1).end] == u'-' &&
            !s.followsDayPreposition()) {
          // 'exercises 3-5', 'ended 2-1': two numbers joined by a dash are a range or a score far
          // more often than a day and month. Only a leading zero, which neither is written with,
          // makes them a date ('15-01'); a year does too, and so do '/' and '.', and the word for
          // 'on' a day before them ('on 5-3').
          if (!hasLeadingZero(s, 1) && !hasLeadingZero(s, 2)) return std::nullopt;
          // 'aged 06-12', 'score 02-01'.
          if (guards().rangeWord.matches(s.before())) return std::nullopt;
        }
        return fromNumeric(s);
      },
      false);
  // '15.3.' with its closing full stop. The rule above cannot take it, since it allows no full
  // stop after the date.
  add(
      uR"((?<![\w./-])(\d{1,2})\.(\d{1,2})\.(?![\w./%-])(?!\s*[a-zA-Z%]))",
      [](const Search& s) -> std::optional<int64_t> {
        if (s.language != "de" || s.followsCountingWord()) return std::nullopt;
        return onOrAfter(s.today, s.number(1), s.number(2));
      },
      false);

  // Everything pushed from here on is treated as a weekday rule by the loop at the end.
  const size_t weekdayRulesBegin = rules.size();
  add(uR"(\b(?:(on|next|this|by|until|every)\s+)?()" + alternatives(kEnglishWeekdays) + uR"()\b)",
      [](const Search& s) -> std::optional<int64_t> {
        std::string word = s.word(2);
        // The length test below separates short forms from full names: the longest short form,
        // 'thurs', has 5 letters and the shortest full names, such as 'monday', have 6.
        bool hasPrefix = s.match->group(1).matched();
        // A lone 'fri' or 'sat' is too common a word; next to a time it is a weekday.
        if (!hasPrefix && word.size() <= 5 && !s.isRightBefore()) return std::nullopt;
        if (s.followsBackwardWord()) return std::nullopt;
        // Only 'next' skips a week; 'on', 'by', 'until' and 'every' give the nearest such day.
        return nextWeekday(s.today, *lookUp(kEnglishWeekdays, word),
                           hasPrefix && s.word(1) == "next");
      });
  add(uR"(\b(?:(?:pe|de|pana|in\s+fiecare|fiecare)\s+)?()" + alternatives(kRomanianWeekdays) +
          uR"()(?:\s+(viitoare|viitor))?\b)",
      [](const Search& s) -> std::optional<int64_t> {
        std::string word = s.word(1);
        // With 'viitoare' the article forms are dates too: 'joia viitoare' is Thursday of next
        // week. 'sambata' and 'duminica' are not among the forms refused below, because folding
        // makes their plain and article forms the same word.
        bool nextWeek = s.match->group(2).matched();
        if (!spellingCounts(word, s.typedMatch(), s.language)) return std::nullopt;
        // 'lunea', 'joia': on Mondays, on Thursdays.
        if (!nextWeek && (word == "lunea" || word == "martea" || word == "miercurea" ||
                          word == "joia" || word == "vinerea")) {
          return std::nullopt;
        }
        if (s.precedesBackwardWord()) return std::nullopt;
        // '3 luni', 'luni de zile': months.
        if (word == "luni" && (guards().countedMonths.matches(s.before()) ||
                               guards().monthsOfDays.matches(s.after()))) {
          return std::nullopt;
        }
        int weekday = *lookUp(kRomanianWeekdays, word);
        return nextWeek ? weekdayNextWeek(s.today, weekday) : nextWeekday(s.today, weekday);
      });

  // `nextWeek` is empty because French puts 'prochain' after the day. 'le' is a habit word, yet
  // 'le lundi prochain' is a date, as the word after it overrides the habit.
  static const LocalWeekdays french{
      "fr",
      uR"(a\s+partir\s+de|jusqu['’]a|d['’]ici|chaque|avant|des|pour|ce|le)",
      {"a partir de", "jusqu'a", "d'ici", "chaque", "des", "ce"},
      u"prochain",
      {},
      {"le"},
      &kFrenchWeekdays,
      &kFrenchWeekdayAbbreviations,
      &guards().gras};
  // Every lead word frees an abbreviation, but 'kommenden' and 'diesen' do not skip a week: on a
  // Wednesday 'am kommenden Freitag' is 2 days ahead and 'am nachsten Freitag' 9.
  static const LocalWeekdays german{
      "de",
      uR"(am\s+nachsten|am\s+naechsten|am\s+kommenden|nachsten|naechsten|nachster|naechster|kommenden|diesen|jeden|am|bis|ab)",
      {"am nachsten", "am naechsten", "am kommenden", "nachsten", "naechsten", "nachster",
       "naechster", "kommenden", "diesen", "jeden", "am", "bis", "ab"},
      u"",
      {"am nachsten", "am naechsten", "nachsten", "naechsten", "nachster", "naechster"},
      {},
      &kGermanWeekdays,
      &kGermanWeekdayAbbreviations,
      nullptr};
  // 'per' and 'da' are in neither `freeing` nor `habit`: a full name after them is a date, an
  // abbreviation still needs a time.
  static const LocalWeekdays italian{
      "it",
      uR"(il\s+prossimo|la\s+prossima|prossimo|prossima|questo|questa|fino\s+a|entro|ogni|per|da|il|la|di)",
      {"il prossimo", "la prossima", "prossimo", "prossima", "questo", "questa", "fino a", "entro",
       "ogni"},
      u"prossim[oa]",
      {"il prossimo", "la prossima", "prossimo", "prossima"},
      {"il", "la", "di"},
      &kItalianWeekdays,
      &kItalianWeekdayAbbreviations,
      nullptr};
  // 'el lunes' is a date and 'los lunes' a habit, so only 'los' is listed as one; 'el' does not
  // free an abbreviation either.
  static const LocalWeekdays spanish{
      "es",
      uR"(el\s+proximo|para\s+el|hasta\s+el|desde\s+el|proximo|este|cada|el|los)",
      {"el proximo", "proximo", "este", "cada"},
      uR"(que\s+viene|proximo)",
      {"el proximo", "proximo"},
      {"los"},
      &kSpanishWeekdays,
      &kSpanishWeekdayAbbreviations,
      nullptr};
  // The order has to match the last four entries of `needles`.
  for (const LocalWeekdays* rule : {&french, &german, &italian, &spanish}) {
    rules.push_back(localWeekdayRule(*rule));
  }

  auto weekdayWords = [](const LocalWeekdays& rule) {
    return wordsOf(joined(*rule.names, *rule.abbreviations));
  };
  // One entry per rule, in the order pushed. Each way a pattern can match must contain at least
  // one of its needles. Parts of words do where whole words are not required: 'bermorgen' covers
  // 'ubermorgen' and 'uebermorgen', 'settiman' both singular and plural.
  std::vector<std::vector<std::string>> needles = {
      {"today"},
      {"azi"},
      {"tomorrow"},
      {"maine"},
      {"poimaine"},
      {"week"},
      {"saptamana"},
      {"day"},
      {"week"},
      {"zil"},
      {"saptaman"},
      {"saptamana"},
      {"aujourd", "heute", "oggi", "hoy"},
      {"demain", "bermorgen", "domani", "pasado"},
      {"demain", "domani"},
      {"morgen"},
      {"manana"},
      {"semaine", "woche", "settimana", "semana"},
      {"jour", "tagen", "giorn", "dia"},
      {"semaine", "woche", "settiman", "semana"},
      {"semaine", "woche", "settimana", "semana"},
      wordsOf(kFrenchMonths),
      wordsOf(kGermanMonths),
      wordsOf(kItalianMonths),
      wordsOf(kSpanishMonths),
      wordsOf(englishAndRomanianMonths),
      wordsOf(kEnglishMonths),
      {".", "/", "-"},
      {"."},
      wordsOf(kEnglishWeekdays),
      wordsOf(kRomanianWeekdays),
      weekdayWords(french),
      weekdayWords(german),
      weekdayWords(italian),
      weekdayWords(spanish),
  };
  // Catches a rule added without its entry, on the first use of the rules. It compares only the
  // counts, so two entries in the wrong order go unnoticed.
  if (needles.size() != rules.size()) throw std::logic_error("day rules without their words");
  for (size_t index = 0; index < rules.size(); ++index) {
    rules[index].needles = needles[index];
    // Without whole words, 'mar' would be found in 'market' and 'mon' in 'money'. The numeric
    // rules between the two ranges stay out, as their needles are punctuation.
    rules[index].wholeWords =
        (index >= monthRulesBegin && index < monthRulesEnd) || index >= weekdayRulesBegin;
  }
  return rules;
}

}  // namespace

// Built on the first call, which the language makes thread-safe for a static local. The reference
// stays valid until the program ends, and the vector owns the patterns.
const std::vector<DayRule>& dayRules() {
  static const std::vector<DayRule> rules = buildDayRules();
  return rules;
}

}  // namespace quorvel::natural_date::detail
