/*
 * Reads the user's locale preferences from the environment and normalizes language codes.
 * systemPreferredLocales takes one variable's list, cuts it at the colons and has localeCode clean
 * or reject each entry. The other two public functions each work on a single given code.
 * Deprecated codes are not replaced while the list is read: "iw_IL" comes out as "iw-IL".
 */
#include "app/common/locale/language_codes.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/common/text/ascii_text.h"

namespace quorvel {
namespace {

// Deprecated language subtags with a preferred value, as the language subtag registry lists them.
constexpr std::pair<std::string_view, std::string_view> kDeprecatedLanguages[] = {
    {"aam", "aas"}, {"adp", "dz"},  {"ajp", "apc"}, {"aue", "ktz"}, {"ayx", "nun"}, {"bgm", "bcg"},
    {"bjd", "drl"}, {"ccq", "rki"}, {"cjr", "mom"}, {"cka", "cmr"}, {"cmk", "xch"}, {"coy", "pij"},
    {"cqu", "quh"}, {"drh", "khk"}, {"drw", "prs"}, {"gav", "dev"}, {"gfx", "vaj"}, {"ggn", "gvr"},
    {"gti", "nyc"}, {"guv", "duz"}, {"hrr", "jal"}, {"ibi", "opa"}, {"ilw", "gal"}, {"in", "id"},
    {"iw", "he"},   {"jeg", "oyb"}, {"ji", "yi"},   {"jw", "jv"},   {"kgc", "tdf"}, {"kgh", "kml"},
    {"koj", "kwv"}, {"krm", "bmf"}, {"ktr", "dtp"}, {"kvs", "gdj"}, {"kwq", "yam"}, {"kxe", "tvd"},
    {"kzj", "dtp"}, {"kzt", "dtp"}, {"lii", "raq"}, {"lmm", "rmx"}, {"meg", "cir"}, {"mo", "ro"},
    {"mst", "mry"}, {"mwj", "vaj"}, {"myt", "mry"}, {"nad", "xny"}, {"ncp", "kdz"}, {"nnx", "ngv"},
    {"nts", "pij"}, {"oun", "vaj"}, {"pcr", "adx"}, {"pmc", "huw"}, {"pmu", "phr"}, {"ppa", "bfy"},
    {"ppr", "lcq"}, {"pry", "prt"}, {"puz", "pub"}, {"sca", "hle"}, {"skk", "oyb"}, {"tdu", "dtp"},
    {"thc", "tpo"}, {"thx", "oyb"}, {"tie", "ras"}, {"tkk", "twm"}, {"tlw", "weo"}, {"tmp", "tyj"},
    {"tne", "kak"}, {"tnf", "prs"}, {"tsf", "taj"}, {"uok", "ema"}, {"xba", "cax"}, {"xia", "acn"},
    {"xkh", "waw"}, {"xsj", "suj"}, {"ybd", "rki"}, {"yma", "lrr"}, {"ymt", "mtm"}, {"yos", "zom"},
    {"yuu", "yug"},
};

// "fr_CA.UTF-8@euro" -> "fr-CA"; empty for "C", "POSIX" and what is not a locale name.
std::string localeCode(std::string_view entry) {
  entry = entry.substr(0, entry.find_first_of(".@"));
  std::string_view language = entry.substr(0, entry.find_first_of("_-"));
  // The length limits reject "C" (one letter, also from "C.UTF-8") and "POSIX" (five).
  if (language.size() < 2 || language.size() > 3 ||
      !std::all_of(language.begin(), language.end(), isAsciiAlpha)) {
    return {};
  }
  std::string code;
  for (char c : language) code.push_back(asciiLower(c));
  // A shorter language means a separator follows it, so skipping one more character stays in range
  // even for "fr_". The rest counts only as a whole: "es_419" gives "es-419", while "zh_Hant_TW"
  // leaves "Hant_TW", which fits neither form, and gives "zh".
  if (language.size() < entry.size()) {
    std::string_view region = entry.substr(language.size() + 1);
    bool letters = region.size() == 2 && std::all_of(region.begin(), region.end(), isAsciiAlpha);
    bool digits = region.size() == 3 && std::all_of(region.begin(), region.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
    if (letters || digits) {
      code.push_back('-');
      for (char c : region) code.push_back(asciiUpper(c));
    }
  }
  return code;
}

// The first non-empty variable wins even if its entries are all rejected later: LANGUAGE="C" gives
// an empty list and LANG is not consulted. The view points into the environment's own storage, so
// it must be used up before the environment changes.
std::string_view preferenceVariable() {
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return {};
}

}  // namespace

// Takes a bare, lower-case language: "iw-IL" and "IW" match no row. The result is not looked up
// again, so a preferred value in the table must itself be current.
std::string canonicalLanguageCode(std::string_view code) {
  for (const auto& [deprecated, preferred] : kDeprecatedLanguages) {
    if (code == deprecated) return std::string(preferred);
  }
  return std::string(code);
}

std::vector<std::string> systemPreferredLocales() {
  std::vector<std::string> result;
  std::string_view list = preferenceVariable();
  while (!list.empty()) {
    size_t colon = list.find(':');
    std::string code = localeCode(list.substr(0, colon));
    // Duplicates are compared after cleaning, and the first place is kept: "fr_FR.UTF-8:en:fr_FR"
    // gives "fr-FR", "en". "fr" and "fr-FR" count as different.
    if (!code.empty() && std::find(result.begin(), result.end(), code) == result.end()) {
      result.push_back(std::move(code));
    }
    // Must come before the prefix is removed: npos + 1 wraps to 0, so the last entry would be read
    // forever.
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return result;
}

// Cuts without checking the form: "POSIX" gives "posix" and an empty text stays empty.
std::string languageOfLocale(std::string_view locale) {
  std::string_view language = locale.substr(0, locale.find_first_of("_-.@"));
  std::string result;
  for (char c : language) result.push_back(asciiLower(c));
  return result;
}

}  // namespace quorvel
