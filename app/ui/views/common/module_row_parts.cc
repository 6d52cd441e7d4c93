/*
 * Builds the pieces that module rows share: their margins, the drag handle and the flat icon
 * buttons. The handle and the named buttons set their accessible names through relabel, from the
 * catalog's texts.
 */
#include "app/ui/views/common/module_row_parts.h"

#include "app/ui/components/common/accessibility.h"

namespace quorvel::ui {

void insetModuleRow(Gtk::Widget& row) {
  row.set_margin_start(8);
  row.set_margin_end(8);
  row.set_margin_top(2);
  row.set_margin_bottom(2);
}

ModuleRowHandle::ModuleRowHandle(const CatalogHolder& catalog, color::Argb ink)
    : icon_("drag_handle", 20, ink) {
  // An event box without a visible window still takes the drag's pointer events but paints no
  // background over the row.
  set_visible_window(false);
  set_size_request(32, 32);
  set_valign(Gtk::ALIGN_CENTER);
  add(icon_);
  relabel(*this, catalog, [this](const AppLocalizations& l10n) {
    setAccessible(*this, ATK_ROLE_PUSH_BUTTON, l10n.taskDragToReorder());
  });
}

ModuleRowButton::ModuleRowButton(const char* iconName, color::Argb ink,
                                 const CatalogHolder& catalog, CatalogText name)
    : icon_(iconName, 20, ink) {
  set_relief(Gtk::RELIEF_NONE);
  set_valign(Gtk::ALIGN_CENTER);
  set_focus_on_click(false);
  add(icon_);
  // Without a name the constructor registers no relabelling, and the caller has to name the
  // button.
  if (!name) return;
  relabel(*this, catalog, [this, name](const AppLocalizations& l10n) {
    set_tooltip_text("");
    setAccessible(*this, ATK_ROLE_PUSH_BUTTON, (l10n.*name)());
  });
}

}  // namespace quorvel::ui
