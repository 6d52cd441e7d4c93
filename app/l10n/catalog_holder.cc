/*
 * Swaps the catalog before the stored language and the signal, so a lookup that throws leaves the
 * old pair in place.
 */
#include "app/l10n/catalog_holder.h"

#include "app/l10n/localizations_lookup.h"

namespace quorvel {

CatalogHolder::CatalogHolder(std::string language)
    : language_(std::move(language)), l10n_(lookupAppLocalizations(language_)) {}

bool CatalogHolder::setLanguage(std::string language) {
  if (language == language_) return false;
  l10n_ = lookupAppLocalizations(language);
  language_ = std::move(language);
  changed_.emit();
  return true;
}

}  // namespace quorvel
