#pragma once

#include <gtkmm.h>

#include "app/common/color/color_utils.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {

// A row's place in a module's list: inset from the sides, a little apart from its neighbours.
void insetModuleRow(Gtk::Widget& row);

// The drag handle at the end of a module item's row, a 32 px square, named for assistive
// technology in the catalog's language.
class ModuleRowHandle : public Gtk::EventBox {
 public:
  // `ink` 0: the theme's.
  ModuleRowHandle(const CatalogHolder& catalog, color::Argb ink = 0);
  AppIcon& icon() { return icon_; }

 private:
  AppIcon icon_;
};

// A flat icon button of a module item's row (more, expand). With `name`, it is named by that text
// of the catalog (and shows no tooltip).
class ModuleRowButton : public Gtk::Button {
 public:
  ModuleRowButton(const char* iconName, color::Argb ink, const CatalogHolder& catalog,
                  CatalogText name = nullptr);
  AppIcon& icon() { return icon_; }

 private:
  AppIcon icon_;
};

}  // namespace quorvel::ui
