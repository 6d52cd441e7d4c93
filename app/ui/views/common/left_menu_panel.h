#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/shell/left_menu_caption.h"

namespace quorvel {
class AccountProvider;
}

namespace quorvel::ui {

// The top of a module's left menu: who is signed in (or the header's height without an account
// holder) inside the window's caption, whose buttons take the panel's text colour.
class LeftMenuTop {
 public:
  LeftMenuTop(const CatalogHolder& catalog, AccountProvider* account, const TabTheme& theme,
              std::function<const TabTheme&()> panelTheme);
  Gtk::Widget& widget() { return *caption_; }
  // In the rail the header keeps its height and shows nothing.
  void setOpen(bool open);

 private:
  std::unique_ptr<LeftMenuHeader> header_;
  Gtk::Box space_;
  std::unique_ptr<LeftMenuCaption> caption_;
};

// The panel's gradient, top to bottom, opaque.
void paintLeftMenuPanel(const Cairo::RefPtr<Cairo::Context>& cr, const TabTheme& theme, int height);

// Marks an entry or a row as the chosen one (style class "selected"), redrawn when it changes.
void setLeftMenuHighlight(Gtk::Widget& widget, bool on);

// Lists and their rows on the panel: no background or border of the desktop theme.
void seeThroughLeftMenu(Gtk::Widget& widget);

}  // namespace quorvel::ui
