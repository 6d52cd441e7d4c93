#pragma once

#include <gtkmm.h>

#include "app/l10n/catalog_holder.h"
#include "app/ui/shell/window_buttons.h"
#include "app/ui/shell/window_chrome.h"

namespace quorvel::ui {

// The window's corner at the top of a module's left menu. With the application's own header bar
// and the menu open, the desktop's leading caption buttons stand before the header's content
// (16 px apart) and the whole header drags the window; otherwise it is the content alone. The top
// bar shows the same buttons only while the menu is closed, so they are always somewhere.
// Without content (a menu with no header) it takes room only while it shows buttons.
class LeftMenuCaption : public WindowDragArea {
 public:
  static constexpr int kHeaderBarHeight = 56;

  explicit LeftMenuCaption(const CatalogHolder& catalog, Gtk::Widget* content = nullptr,
                           WindowChrome& chrome = WindowChrome::shared());
  ~LeftMenuCaption() override;

  void setOpen(bool open);
  // The buttons' ink, read at each draw (the menu's text colour); none: the theme's.
  void setGlyphColor(WindowButton::GlyphColor color) { buttons_.setGlyphColor(std::move(color)); }
  WindowButtons& buttons() { return buttons_; }
  // Whether the caption buttons are shown now.
  bool showsButtons() const { return buttons_.get_visible(); }

 private:
  void refresh();

  Gtk::Widget* content_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 0};
  WindowButtons buttons_;
  bool open_ = true;
  sigc::connection rebuilt_;
};

}  // namespace quorvel::ui
