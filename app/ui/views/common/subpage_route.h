#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/l10n/catalog_holder.h"

namespace quorvel::ui {

class WindowChrome;

// Pushes a sub-page (the account page, help) as a full page below the window's title row.
// `build` makes the page's widget, which the route owns, and is given what closes the page.
void pushSubpage(Gtk::Widget& context, const CatalogHolder& catalog, WindowChrome& chrome,
                 std::function<std::unique_ptr<Gtk::Widget>(std::function<void()> close)> build);

}  // namespace quorvel::ui
