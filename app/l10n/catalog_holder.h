#pragma once

#include <sigc++/sigc++.h>

#include <string>

#include "app/l10n/app_localizations.h"

namespace quorvel {

// The catalog the screens show, in one place: a change of language swaps it and emits
// `signalCatalogChanged`, so shown screens relabel themselves instead of being built again (an
// editor keeps its unsaved text). UI thread only.
class CatalogHolder {
 public:
  explicit CatalogHolder(std::string language);
  CatalogHolder(const CatalogHolder&) = delete;
  CatalogHolder& operator=(const CatalogHolder&) = delete;

  const std::string& language() const { return language_; }
  const AppLocalizations& l10n() const { return l10n_; }

  // Swaps the catalog when the language differs; true when it did (and the signal was emitted).
  bool setLanguage(std::string language);

  sigc::signal<void()>& signalCatalogChanged() const { return changed_; }

 private:
  std::string language_;
  AppLocalizations l10n_;
  mutable sigc::signal<void()> changed_;
};

}  // namespace quorvel
