#pragma once

#include <gtkmm.h>

#include <functional>
#include <string>

#include "app/l10n/catalog_holder.h"

namespace quorvel::ui {

// Runs `apply` now and after every change of language while `owner` lives: the way a screen sets
// its texts, so that a language switch relabels it in place.
void relabel(Gtk::Widget& owner, const CatalogHolder& catalog,
             std::function<void(const AppLocalizations&)> apply);

// A catalog text of no parameters (`&AppLocalizations::appTitle`).
using CatalogText = const std::string& (AppLocalizations::*)() const;

// The label shows the catalog text, relabelled on a change of language.
void bindText(Gtk::Label& label, const CatalogHolder& catalog, CatalogText text);

}  // namespace quorvel::ui
