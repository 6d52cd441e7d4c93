#include "app/l10n/localizations_lookup.h"

#include <unicode/locid.h>

#include <algorithm>
#include <stdexcept>

namespace quorvel {
namespace {

// The language subtag of a BCP 47 or POSIX locale text, lower-cased, with deprecated subtags
// replaced by their current ones.
std::string languageOfLocale(std::string_view locale) {
  std::string language(locale.substr(0, locale.find_first_of("-_.@")));
  bool letters = !language.empty() && std::all_of(language.begin(), language.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  if (!letters) return language;
  std::transform(language.begin(), language.end(), language.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale icuLocale(language.c_str());
  icuLocale.canonicalize(status);
  if (U_FAILURE(status) || icuLocale.isBogus() || *icuLocale.getLanguage() == '\0') return language;
  return icuLocale.getLanguage();
}

bool hasCatalog(const std::string& language) {
  return std::any_of(kCatalogLanguages.begin(), kCatalogLanguages.end(),
                     [&](const CatalogLanguage& s) { return s.code == language; });
}

}  // namespace

AppLocalizations lookupAppLocalizations(std::string_view locale) {
  std::string language = languageOfLocale(locale);
  if (hasCatalog(language)) {
    if (std::optional<AppLocalizations> catalog = AppLocalizations::forLanguageCode(language)) {
      return *catalog;
    }
  }
  throw std::logic_error("AppLocalizations.delegate failed to load unsupported locale \"" +
                         std::string(locale) +
                         "\". The message catalog generator should never let this happen; "
                         "please report it.");
}

std::string resolveScreenLanguage(const std::optional<std::string>& appLanguage,
                                  const std::vector<std::string>& preferredLocales) {
  if (appLanguage) {
    std::string chosen = languageOfLocale(*appLanguage);
    if (hasCatalog(chosen)) return chosen;
  }
  for (const std::string& locale : preferredLocales) {
    std::string language = languageOfLocale(locale);
    if (hasCatalog(language)) return language;
  }
  return std::string(kCatalogLanguages.front().code);
}

}  // namespace quorvel
