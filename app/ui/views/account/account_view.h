#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/l10n/catalog_holder.h"

namespace quorvel::ui {

class WindowChrome;

// The account page, opened from the main view's top bar as a full page. So far it holds the help
// action of its actions panel alone.
class AccountView : public Gtk::Box {
 public:
  AccountView(const CatalogHolder& catalog, WindowChrome& chrome, std::function<void()> onBack);

  Gtk::Button& helpAction() { return help_; }

 private:
  Gtk::Button help_;
};

// Pushes the account page below the window's title row.
void openAccountView(Gtk::Widget& context, const CatalogHolder& catalog, WindowChrome& chrome);

}  // namespace quorvel::ui
