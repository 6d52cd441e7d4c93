#pragma once

#include <gtkmm.h>

#include <vector>

#include "app/l10n/catalog_holder.h"

namespace quorvel::ui {

// The main view while there is a session. For now it names the five modules in module-bar
// order; the application shell replaces it with the module bar, menus and module screens.
class MainView : public Gtk::Box {
 public:
  explicit MainView(const CatalogHolder& catalog);

  // The module names as shown, in order.
  std::vector<std::string> moduleLabels() const;

 private:
  Gtk::Label title_;
  Gtk::Box modules_{Gtk::ORIENTATION_HORIZONTAL, 24};
  std::vector<Gtk::Label*> moduleLabels_;
};

}  // namespace quorvel::ui
