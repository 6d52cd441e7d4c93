#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "app/common/natural_date/pattern.h"
#include "app/common/natural_date/phrases.h"
#include "app/common/time/civil.h"

namespace quorvel::natural_date {
namespace {

struct Word {
  const char* text;
  int number;
};
using Table = std::vector<Word>;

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
const Table kGermanWeekdayAbbreviations = {{"mo", 1}, {"di", 2}, {"mi", 3},
                                           {"do", 4}, {"fr", 5}, {"sa", 6}};
const Table kItalianWeekdays = {{"lunedi", 1},  {"martedi", 2}, {"mercoledi", 3}, {"giovedi", 4},
                                {"venerdi", 5}, {"sabato", 6},  {"domenica", 7}};
const Table kItalianWeekdayAbbreviations = {{"lun", 1}, {"mar", 2}, {"mer", 3}, {"gio", 4},
                                            {"ven", 5}, {"sab", 6}, {"dom", 7}};
const Table kSpanishWeekdays = {{"lunes", 1},   {"martes", 2}, {"miercoles", 3}, {"jueves", 4},
                                {"viernes", 5}, {"sabado", 6}, {"domingo", 7}};
const Table kSpanishWeekdayAbbreviations = {{"lun", 1}, {"mie", 3}, {"jue", 4},
                                            {"vie", 5}, {"sab", 6}, {"dom", 7}};

const Table kEnglishMonths = {{"january", 1},   {"jan", 1},    {"february", 2},  {"feb", 2},
                              {"march", 3},     {"mar", 3},    {"april", 4},     {"apr", 4},
                              {"may", 5},       {"june", 6},   {"jun", 6},       {"july", 7},
                              {"jul", 7},       {"august", 8}, {"aug", 8},       {"september", 9},
                              {"sep", 9},       {"sept", 9},   {"october", 10},  {"oct", 10},
                              {"november", 11}, {"nov", 11},   {"december", 12}, {"dec", 12}};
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

Table joined(const Table& a, const Table& b) {
  Table out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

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
    if (std::find(words.begin(), words.end(), entry.text) == words.end())
      words.push_back(entry.text);
  }
  std::stable_sort(words.begin(), words.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::u16string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += u'|';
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
  auto build = [](const Table& table, std::initializer_list<const char*> more) {
    std::vector<std::string> out = wordsOf(table);
    out.insert(out.end(), more.begin(), more.end());
    return out;
  };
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
  return none;
}

bool spellingCounts(const std::string& word, std::u16string_view typedMatch, Language language,
                    Language of = "ro") {
  if (language == of) return true;
  if (!contains(ownLanguageOnly(of), word)) return true;
  return std::any_of(typedMatch.begin(), typedMatch.end(), isDiacritic);
}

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

  bool matches(std::u16string_view before) const {
    size_t end = before.size();
    while (end > 0 && isPatternSpace(before[end - 1])) --end;
    if (end == before.size() && !spaceOptional) return false;
    if (end == 0) return false;
    if (digitCounts && before[end - 1] >= u'0' && before[end - 1] <= u'9') return true;
    std::optional<size_t> withoutMark;
    if (marks.find(before[end - 1]) != std::u16string_view::npos) {
      size_t at = end - 1;
      if (before[at] == u':') {
        while (at > 0 && isPatternSpace(before[at - 1])) --at;
      }
      withoutMark = at;
    }
    for (std::optional<size_t> wordEnd : {std::optional<size_t>(end), withoutMark}) {
      if (!wordEnd) continue;
      for (const std::string& word : words) {
        if (word.size() > *wordEnd) continue;
        size_t wordStart = *wordEnd - word.size();
        if (asciiLower(before.substr(wordStart, word.size())) != word) continue;
        if (wordStart == 0) return true;
        char16_t previous = before[wordStart - 1];
        // '\b' in front of a word for the counted months, white space for the others.
        if (digitCounts ? !isWordUnit(previous) : isPatternSpace(previous)) return true;
      }
    }
    return false;
  }

  static bool isWordUnit(char16_t unit) {
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
           (unit >= u'0' && unit <= u'9') || unit == u'_';
  }
};

struct Guards {
  WordsBefore backwardWord{{"last", "past", "previous", "dernier", "letzten", "vergangenen",
                            "vorigen", "scorso", "scorsa", "pasado", "pasada"}};
  Pattern backwardWordAfter{
      uR"(^\s+(?:trecut|(?:dernier|derniere|passe|scorso|scorsa|pasado|pasada)\b))"};
  WordsBefore countingWord{
      {"chapter", "ch", "section", "sec", "part", "page", "p", "paragraph", "para", "verse",
       "version", "v", "ver", "ratio", "step", "level", "item", "no", "nr", "number", "#",
       "capitolul", "capitol", "pagina", "sectiunea", "versiunea", "pasul", "punctul", "articolul",
       "chapitre", "etape", "kapitel", "seite", "abschnitt", "schritt", "capitolo", "sezione",
       "versione", "passo", "capitulo", "seccion", "paso",
       // Pages, in the plural and abbreviated: 'pages 10-12', 'S. 4-5', 'pp. 3-7'.
       "pages", "pp", "pg", "pagine", "pag", "paginas", "pagini", "paginile", "seiten", "s"},
      true,
      u"."};
  // Words before a range or a score: 'aged 6-12', 'final score 2-1' (with a dash only).
  WordsBefore rangeWord{
      {"age",       "aged",      "ages",  "score",    "scores",    "result",     "agee",
       "agees",     "resultat",  "alter", "ergebnis", "endstand",  "spielstand", "eta",
       "punteggio", "risultato", "edad",  "edades",   "resultado", "marcador",   "varsta",
       "varste",    "varstele",  "scor",  "scorul",   "rezultat",  "rezultatul"},
      false,
      u":"};
  WordsBefore germanMorningNoun{{"am", "jeden", "guten", "gestern", "heute", "den", "diesen",
                                 "einen", "vom", "zum", "der", "die", "das", "dem", "ein"}};
  WordsBefore spanishMorningNoun{{"la", "las", "esta", "cada", "una", "toda", "media"}};
  WordsBefore countedMonths{{"cateva", "multe", "putine", "doua", "trei", "patru", "cinci", "sase",
                             "sapte", "opt", "noua", "zece", "atatea", "primele", "ultimele"},
                            false,
                            u"",
                            true};
  Pattern monthsOfDays{uR"(^\s+de\s+zile\b)"};
  Pattern endsPhrase{uR"(^\s*(?:[,.!?;:)]|$))", false};
  Pattern gras{uR"(^\s+gras\b)"};
};

const Guards& guards() {
  static const Guards instance;
  return instance;
}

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

int weekdayOf(int64_t day) { return civil::weekdayFromDays(day); }

std::optional<int64_t> exactly(int64_t year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  int64_t days = civil::daysFromCivil(year, month, day);
  // 31 April and 29 February of a common year would roll over.
  if (civil::civilFromDays(days).day != day) return std::nullopt;
  return days;
}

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
  if (!s.match->group(yearGroup).matched()) return onOrAfter(s.today, day, month);
  return exactly(s.number(yearGroup), month, day);
}

bool hasLeadingZero(const Search& s, int group) {
  std::u16string_view digits = s.match->text(s.text, group);
  return digits.size() == 2 && digits[0] == u'0';
}

std::optional<int64_t> fromNumeric(const Search& s) {
  int day = s.number(1);
  int month = s.number(2);
  if (!s.match->group(3).matched()) return onOrAfter(s.today, day, month);
  int64_t year = s.number(3);
  if (year < 100) year += 2000;
  return exactly(year, month, day);
}

int64_t nextWeekday(int64_t date, int weekday, bool forceNextWeek = false) {
  int ahead = ((weekday - weekdayOf(date)) % 7 + 7) % 7;
  if (ahead == 0) ahead = 7;
  if (forceNextWeek && ahead < 7) ahead += 7;
  return date + ahead;
}

// That weekday in the following Monday-to-Sunday week.
int64_t weekdayNextWeek(int64_t date, int weekday) {
  int64_t monday = date + (1 - weekdayOf(date));
  return monday + weekday + 6;
}

Resolver inDays(int64_t days) {
  return [days](const Search& s) -> std::optional<int64_t> { return s.today + days; };
}

Resolver countedDays(int64_t factor) {
  return [factor](const Search& s) -> std::optional<int64_t> {
    // The first group that took part in the match.
    for (int group = 1; group < PatternMatch::kMaxGroups; ++group) {
      if (s.match->group(group).matched()) return s.today + factor * s.number(group);
    }
    return std::nullopt;
  };
}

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

DayRule localDateRule(Language language, std::u16string_view article, std::u16string_view separator,
                      const Table& months) {
  std::u16string source = uR"(\b(?:)";
  source += article;
  source += uR"()?(\d{1,2}))";
  source += separator;
  source += u"(" + alternatives(months) + uR"()\b(?:)" + std::u16string(kYearAfter) + u")?";
  return {std::make_unique<Pattern>(source),
          [language, &months](const Search& s) -> std::optional<int64_t> {
            std::string word = s.word(2);
            if (!spellingCounts(word, s.typedMatch(), s.language, language)) return std::nullopt;
            return inYearOrNext(s, s.number(1), *lookUp(months, word), 3);
          },
          {}};
}

DayRule localWeekdayRule(const LocalWeekdays& rule) {
  std::u16string source = uR"(\b(?:(?<before>)" + rule.before + uR"()\s+)?(?:(?<abbreviation>)" +
                          alternatives(*rule.abbreviations) + uR"()\b\.?|(?<name>)" +
                          alternatives(*rule.names) + uR"()\b))";
  if (!rule.after.empty()) source += uR"((?:\s+(?<after>)" + rule.after + uR"()\b)?)";
  auto pattern = std::make_unique<Pattern>(source);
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
            if (m[before].matched()) beforeWords = normalized(m.text(s.text, before));
            bool hasAfter = m.group(after).matched();
            bool nextWeek = hasAfter || (beforeWords && contains(rule.nextWeek, *beforeWords));
            if (!spellingCounts(word, s.typedMatch(), s.language, rule.language)) {
              return std::nullopt;
            }
            bool freed = hasAfter || (beforeWords && contains(rule.freeing, *beforeWords));
            if (isAbbreviation && !freed) {
              if (word == "sam" || word == "gio" || word == "dom") return std::nullopt;
              if (!s.isRightBefore()) return std::nullopt;
            }
            // 'le lundi', 'los lunes': every Monday, not a date.
            if (beforeWords && contains(rule.habit, *beforeWords) && !nextWeek) return std::nullopt;
            if (s.followsBackwardWord() || s.precedesBackwardWord()) return std::nullopt;
            if (rule.refuseAfter && rule.refuseAfter->matches(s.after())) return std::nullopt;
            int weekday = *lookUp(isAbbreviation ? *rule.abbreviations : *rule.names, word);
            return nextWeek ? weekdayNextWeek(s.today, weekday) : nextWeekday(s.today, weekday);
          },
          {}};
}

std::vector<DayRule> buildDayRules() {
  std::vector<DayRule> rules;
  auto add = [&](std::u16string_view source, Resolver resolve, bool caseless = true) {
    rules.push_back({std::make_unique<Pattern>(source, caseless), std::move(resolve), {}});
  };
  add(uR"(\btoday\b)", inDays(0));
  add(uR"(\b(?:azi|astazi)\b)", inDays(0));
  add(uR"(\btomorrow\b)", inDays(1));
  add(uR"(\bmaine\b)", [](const Search& s) -> std::optional<int64_t> {
    if (!spellingCounts("maine", s.typedMatch(), s.language)) return std::nullopt;
    return s.today + 1;
  });
  add(uR"(\bpoimaine\b)", inDays(2));
  add(uR"(\bnext\s+week\b)", inDays(7));
  add(uR"(\bsaptamana\s+(?:viitoare|urmatoare)\b)", inDays(7));
  add(uR"(\bin\s+(\d{1,3})\s+days?\b)", countedDays(1));
  add(uR"(\bin\s+(\d{1,2})\s+weeks?\b)", countedDays(7));
  add(uR"(\b(?:peste|in)\s+(\d{1,3})\s+zile?\b)", countedDays(1));
  add(uR"(\b(?:peste|in)\s+(\d{1,2})\s+saptaman[ai]\b)", countedDays(7));
  add(uR"(\bpeste\s+o\s+saptamana\b)", inDays(7));
  add(uR"(\b(?:aujourd['’]?hui|heute|oggi|hoy)\b)", inDays(0));
  add(uR"(\b(?:apres[-\s]?demain|u(?:e)?bermorgen|dopo\s?domani|pasado\s+manana)\b)", inDays(2));
  add(uR"(\b(?:demain|domani)\b)", inDays(1));
  add(uR"(\bmorgen\b)", [](const Search& s) -> std::optional<int64_t> {
    // 'am Morgen', 'guten Morgen': the morning, not tomorrow.
    if (guards().germanMorningNoun.matches(s.before())) return std::nullopt;
    return s.today + 1;
  });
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
  rules.push_back(localDateRule("fr", uR"(le\s+)", uR"((?:er|e)?\s+)", kFrenchMonths));
  rules.push_back(localDateRule("de", uR"(am\s+)", uR"((?:\.\s*|\s+))", kGermanMonths));
  rules.push_back(localDateRule("it", uR"(il\s+|l['’]\s*)", uR"(\s+)", kItalianMonths));
  rules.push_back(localDateRule("es", uR"(el\s+)", uR"(\s+(?:de\s+)?)", kSpanishMonths));

  static const Table englishAndRomanianMonths = joined(kEnglishMonths, kRomanianMonths);
  const std::u16string yearAfter = u"(?:" + std::u16string(kYearAfter) + u")?";
  add(uR"(\b(\d{1,2})(?:st|nd|rd|th)?\s+()" + alternatives(englishAndRomanianMonths) + uR"()\b)" +
          yearAfter,
      [](const Search& s) -> std::optional<int64_t> {
        std::string word = s.word(2);
        if (!spellingCounts(word, s.typedMatch(), s.language)) return std::nullopt;
        // '5 mai' ends a phrase in Romanian; 'mai' inside a sentence is 'more'.
        if (word == "mai" && !guards().endsPhrase.matches(s.after())) return std::nullopt;
        return inYearOrNext(s, s.number(1), *lookUp(englishAndRomanianMonths, word), 3);
      });
  add(u"\\b(" + alternatives(kEnglishMonths) + uR"()\s+(\d{1,2})(?:st|nd|rd|th)?\b)" + yearAfter,
      [](const Search& s) -> std::optional<int64_t> {
        return inYearOrNext(s, s.number(2), *lookUp(kEnglishMonths, s.word(1)), 3);
      });
  const size_t monthRulesEnd = rules.size();
  add(
      uR"((?<![\w./-])(\d{1,2})[./-](\d{1,2})(?:[./-](\d{2,4}))?(?![\w./%-])(?!\s*[a-zA-Z%]))",
      [](const Search& s) -> std::optional<int64_t> {
        if (s.followsCountingWord()) return std::nullopt;
        if (!s.match->group(3).matched() && s.text[s.match->group(1).end] == u'-') {
          // 'exercises 3-5', 'ended 2-1': two numbers joined by a dash are a range or a score far
          // more often than a day and month. Only a leading zero, which neither is written with,
          // makes them a date ('15-01'); a year does too, and so do '/' and '.'.
          if (!hasLeadingZero(s, 1) && !hasLeadingZero(s, 2)) return std::nullopt;
          // 'aged 06-12', 'score 02-01'.
          if (guards().rangeWord.matches(s.before())) return std::nullopt;
        }
        return fromNumeric(s);
      },
      false);
  add(
      uR"((?<![\w./-])(\d{1,2})\.(\d{1,2})\.(?![\w./%-])(?!\s*[a-zA-Z%]))",
      [](const Search& s) -> std::optional<int64_t> {
        if (s.language != "de" || s.followsCountingWord()) return std::nullopt;
        return onOrAfter(s.today, s.number(1), s.number(2));
      },
      false);

  const size_t weekdayRulesBegin = rules.size();
  add(uR"(\b(?:(on|next|this|by|until|every)\s+)?()" + alternatives(kEnglishWeekdays) + uR"()\b)",
      [](const Search& s) -> std::optional<int64_t> {
        std::string word = s.word(2);
        bool hasPrefix = s.match->group(1).matched();
        // A lone 'fri' or 'sat' is too common a word; next to a time it is a weekday.
        if (!hasPrefix && word.size() <= 5 && !s.isRightBefore()) return std::nullopt;
        if (s.followsBackwardWord()) return std::nullopt;
        return nextWeekday(s.today, *lookUp(kEnglishWeekdays, word),
                           hasPrefix && s.word(1) == "next");
      });
  add(uR"(\b(?:(?:pe|de|pana|in\s+fiecare|fiecare)\s+)?()" + alternatives(kRomanianWeekdays) +
          uR"()(?:\s+(viitoare|viitor))?\b)",
      [](const Search& s) -> std::optional<int64_t> {
        std::string word = s.word(1);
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
  for (const LocalWeekdays* rule : {&french, &german, &italian, &spanish}) {
    rules.push_back(localWeekdayRule(*rule));
  }

  auto weekdayWords = [](const LocalWeekdays& rule) {
    return wordsOf(joined(*rule.names, *rule.abbreviations));
  };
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
  if (needles.size() != rules.size()) throw std::logic_error("day rules without their words");
  for (size_t index = 0; index < rules.size(); ++index) {
    rules[index].needles = needles[index];
    rules[index].wholeWords =
        (index >= monthRulesBegin && index < monthRulesEnd) || index >= weekdayRulesBegin;
  }
  return rules;
}

const std::vector<DayRule>& dayRules() {
  static const std::vector<DayRule> rules = buildDayRules();
  return rules;
}

// For each word that is a needle of a rule with whole-word needles: those rules, one bit each.
const std::unordered_map<std::string, uint64_t>& rulesOfWholeWords() {
  static const std::unordered_map<std::string, uint64_t> words = [] {
    std::unordered_map<std::string, uint64_t> out;
    const std::vector<DayRule>& rules = dayRules();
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
      known_(dayRules().size(), -1),
      wordStarts_(dayRules().size()),
      accepted_(dayRules().size()) {
  for (size_t at = 1; at < lowered_.size(); ++at) {
    pairs_.set(static_cast<unsigned char>(lowered_[at - 1]) * 128 +
               static_cast<unsigned char>(lowered_[at]));
  }
}

void PossibleDayRules::indexWholeWords() {
  // One pass over the words of the title serves every rule whose needles are whole words.
  const std::vector<DayRule>& rules = dayRules();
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
  if (known_[rule] < 0 && dayRules()[rule].wholeWords) {
    if (!wholeWordsIndexed_) indexWholeWords();
    known_[rule] = wordStarts_[rule]->empty() ? 0 : 1;
  }
  if (known_[rule] < 0) {
    known_[rule] = 0;
    for (const std::string& needle : dayRules()[rule].needles) {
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
  if (dayRules()[rule].wholeWords && !wholeWordsIndexed_) indexWholeWords();
  if (!wordStarts_[rule]) {
    std::vector<size_t> starts;
    for (const std::string& needle : dayRules()[rule].needles) {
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
    Search s{folded_, typed_, today_, language_, std::nullopt, &match};
    const DayRule& dayRule = dayRules()[rule];
    for (size_t from = 0; dayRule.pattern->search(folded_, from, match); from = match.end()) {
      if (dayRule.resolve(s)) starts.push_back(match.start());
    }
    accepted_[rule] = std::move(starts);
  }
  return *accepted_[rule];
}

namespace {

DayMatch dayMatchOf(const Search& s, int64_t day) {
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
  Search s{search, typed, today, language, timeStart, &match};
  const std::vector<DayRule>& rules = dayRules();
  for (size_t index = 0; index < rules.size(); ++index) {
    if (!possible(index)) continue;
    const DayRule& rule = rules[index];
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
  Search s{near, typed, today, language, timeStart, &match};
  const std::vector<DayRule>& rules = dayRules();
  for (size_t index = 0; index < rules.size(); ++index) {
    if (!possible(index)) continue;
    const std::vector<size_t>& accepted = possible.acceptedStarts(index);
    // This rule's first day lies before the stretch: it is the day, and not next to the time.
    if (!accepted.empty() && accepted.front() < from) return std::nullopt;
    if (possible.hasWordIn(index, from, limit)) {
      const DayRule& rule = rules[index];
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
