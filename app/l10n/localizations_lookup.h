#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/l10n/app_localizations.h"

namespace quorvel {

struct CatalogLanguage {
  std::string_view code;
  std::string_view nativeName;
};

// The languages of the interface in the order the language setting lists them; the first one is
// the fallback of the screens.
inline constexpr std::array<CatalogLanguage, 6> kCatalogLanguages = {{
    {"en", "English"},
    {"fr", "Français"},
    {"de", "Deutsch"},
    {"it", "Italiano"},
    {"es", "Español"},
    {"ro", "Română"},
}};

// The catalog of a locale given as text ("fr-CA", "de_DE.UTF-8", "mo"): only its language counts,
// after deprecated language subtags are replaced ("mo" is Romanian). A language without a catalog
// is a programming error (std::logic_error).
AppLocalizations lookupAppLocalizations(std::string_view locale);

// The language of the screens: the app language when the user chose one, otherwise the first of
// the system's preferred locales whose language has a catalog, otherwise English.
std::string resolveScreenLanguage(const std::optional<std::string>& appLanguage,
                                  const std::vector<std::string>& preferredLocales);

// The catalog for code without a screen, in the language AppLocale resolves.
AppLocalizations deviceLocalizations();

}  // namespace quorvel
