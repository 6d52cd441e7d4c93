#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {

// One row of a scratchpad choice dialog and the value it answers.
struct ScratchpadActionItem {
  const char* icon;
  // Null: `name` is shown as it is (a list's own name).
  CatalogText label;
  int value;
  std::string name{};
};

// A titled list of choices (the add menu, and the scratchpad's other menus), at most 420 px wide
// and 80 % of the window's height. Answers the chosen row's value; none when closed.
std::shared_ptr<DialogHandle<int>> showScratchpadActionDialog(
    Gtk::Widget& context, const CatalogHolder& catalog, const TabTheme* tabTheme,
    CatalogText title, std::vector<ScratchpadActionItem> items, DialogCallback<int> onResult);

}  // namespace quorvel::ui
