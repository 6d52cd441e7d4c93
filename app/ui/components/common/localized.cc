/*
 * Fills a widget's text from the catalog at once and again after each catalog change, for as long
 * as the widget lives.
 */
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {

void relabel(Gtk::Widget& owner, const CatalogHolder& catalog,
             std::function<void(const AppLocalizations&)> apply) {
  apply(catalog.l10n());
  // Tracked by the widget: disconnected when it goes away.
  catalog.signalCatalogChanged().connect(
      sigc::track_obj([&catalog, apply = std::move(apply)] { apply(catalog.l10n()); }, owner));
}

void bindText(Gtk::Label& label, const CatalogHolder& catalog, CatalogText text) {
  // The label is also the owner, so the captured reference cannot outlast it.
  relabel(label, catalog,
          [&label, text](const AppLocalizations& l10n) { label.set_text((l10n.*text)()); });
}

}  // namespace quorvel::ui
