/*
 * Judges a possible day by the words around it. WordsBefore::matches walks backwards from the end
 * of the text in front of a match, while the patterns in Guards are anchored to the start of the
 * text after it. One shared Guards object holds the word lists and patterns. The lists are
 * lower-case and unaccented, so accented text matches only if it was folded beforehand.
 */
#include <optional>
#include <string>
#include <string_view>

#include "app/common/natural_date/day_phrases_rules.h"
#include "app/common/natural_date/pattern.h"
#include "app/common/natural_date/phrases.h"

namespace quorvel::natural_date::detail {
namespace {

// Covers ASCII only, so an accented letter counts as a word boundary.
bool isWordUnit(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
         (unit >= u'0' && unit <= u'9') || unit == u'_';
}

}  // namespace

bool WordsBefore::matches(std::u16string_view before) const {
  size_t end = before.size();
  while (end > 0 && isPatternSpace(before[end - 1])) --end;
  if (end == before.size() && !spaceOptional) return false;
  // Nothing but white space stands before the match; this also protects the reads of before[end -
  // 1] below.
  if (end == 0) return false;
  if (digitCounts && before[end - 1] >= u'0' && before[end - 1] <= u'9') return true;
  std::optional<size_t> withoutMark;
  // For "score : " the trailing space is dropped, the colon is found at 6 and the space before it
  // skipped, so the word may end at 5, right after "score". With no marks configured nothing is
  // found and only the plain end is tried.
  if (marks.find(before[end - 1]) != std::u16string_view::npos) {
    size_t at = end - 1;
    if (before[at] == u':') {
      while (at > 0 && isPatternSpace(before[at - 1])) --at;
    }
    withoutMark = at;
  }
  // The mark is optional, so the end with it and the end without it are both tried: "ch 3" matches
  // through the first, "ch. 3" through the second.
  for (std::optional<size_t> wordEnd : {std::optional<size_t>(end), withoutMark}) {
    if (!wordEnd) continue;
    for (const std::string& word : words) {
      // Keeps the unsigned subtraction below from wrapping when the word is longer than the text.
      if (word.size() > *wordEnd) continue;
      size_t wordStart = *wordEnd - word.size();
      if (asciiLower(before.substr(wordStart, word.size())) != word) continue;
      if (wordStart == 0) return true;
      // The comparison above only proves a suffix: "branch" ends in "ch", but the "n" before it is
      // no white space, so it does not count.
      char16_t previous = before[wordStart - 1];
      // '\b' in front of a word for the counted months, white space for the others.
      if (digitCounts ? !isWordUnit(previous) : isPatternSpace(previous)) return true;
    }
  }
  return false;
}

// The braces fill WordsBefore by position: words, spaceOptional, marks, digitCounts. A later field
// therefore needs the earlier ones written out, as the empty marks for countedMonths show. New
// words must be lower-case, since only the text is lowered before comparing.
Guards::Guards()
    : backwardWord{{"last", "past", "previous", "dernier", "letzten", "vergangenen", "vorigen",
                    "scorso", "scorsa", "pasado", "pasada"}},
      backwardWordAfter{
          uR"(^\s+(?:trecut|(?:dernier|derniere|passe|scorso|scorsa|pasado|pasada)\b))"},
      countingWord{
          {"chapter", "ch", "section", "sec", "part", "page", "p", "paragraph", "para", "verse",
           "version", "v", "ver", "ratio", "step", "level", "item", "no", "nr", "number", "#",
           "capitolul", "capitol", "pagina", "sectiunea", "versiunea", "pasul", "punctul",
           "articolul", "chapitre", "etape", "kapitel", "seite", "abschnitt", "schritt", "capitolo",
           "sezione", "versione", "passo", "capitulo", "seccion", "paso",
           // Pages, in the plural and abbreviated: 'pages 10-12', 'S. 4-5', 'pp. 3-7'.
           "pages", "pp", "pg", "pagine", "pag", "paginas", "pagini", "paginile", "seiten", "s"},
          true,
          u"."},
      rangeWord{{"age",       "aged",      "ages",  "score",    "scores",    "result",     "agee",
                 "agees",     "resultat",  "alter", "ergebnis", "endstand",  "spielstand", "eta",
                 "punteggio", "risultato", "edad",  "edades",   "resultado", "marcador",   "varsta",
                 "varste",    "varstele",  "scor",  "scorul",   "rezultat",  "rezultatul"},
                false,
                u":"},
      dayPreposition{{"en", {{"on"}}}, {"ro", {{"pe"}}}, {"fr", {{"le"}}},
                     {"de", {{"am"}}}, {"it", {{"il"}}}, {"es", {{"el"}}}},
      germanMorningNoun{{"am", "jeden", "guten", "gestern", "heute", "den", "diesen", "einen",
                         "vom", "zum", "der", "die", "das", "dem", "ein"}},
      spanishMorningNoun{{"la", "las", "esta", "cada", "una", "toda", "media"}},
      countedMonths{{"cateva", "multe", "putine", "doua", "trei", "patru", "cinci", "sase", "sapte",
                     "opt", "noua", "zece", "atatea", "primele", "ultimele"},
                    false,
                    u"",
                    true},
      monthsOfDays{uR"(^\s+de\s+zile\b)"},
      endsPhrase{uR"(^\s*(?:[,.!?;:)]|$))", false},
      gras{uR"(^\s+gras\b)"} {}

const Guards& guards() {
  // Built on the first call and then shared, so the patterns are not constructed anew for each
  // check.
  static const Guards instance;
  return instance;
}

}  // namespace quorvel::natural_date::detail
