/*
 * Reduces a locale to its canonical language, then returns that language's message catalog or
 * picks the language code for the screens. The screen resolver passes over languages without a
 * catalog and ends at a fallback, while the catalog lookup throws for them.
 */
#include "app/l10n/localizations_lookup.h"

#include "app/common/locale/app_locale.h"
#include "app/common/locale/language_codes.h"

#include <algorithm>
#include <stdexcept>

namespace quorvel {
namespace {

// Only the language of a locale counts, with deprecated subtags replaced ("mo" is Romanian).
std::string catalogLanguageOf(std::string_view locale) {
  return canonicalLanguageCode(languageOfLocale(locale));
}

bool hasCatalog(const std::string& language) { return AppLocale::isSupported(language); }

}  // namespace

AppLocalizations lookupAppLocalizations(std::string_view locale) {
  std::string language = catalogLanguageOf(locale);
  if (hasCatalog(language)) {
    // A supported language can still come back without a catalog here; that case falls through to
    // the same throw.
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
  // A chosen language without a catalog does not throw; the search goes on to the preferred
  // locales.
  if (appLanguage) {
    std::string chosen = catalogLanguageOf(*appLanguage);
    if (hasCatalog(chosen)) return chosen;
  }
  for (const std::string& locale : preferredLocales) {
    std::string language = catalogLanguageOf(locale);
    if (hasCatalog(language)) return language;
  }
  return std::string(kCatalogLanguages.front().code);
}

AppLocalizations deviceLocalizations() { return lookupAppLocalizations(AppLocale::resolve()); }

}  // namespace quorvel
