#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/common/color/color_utils.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/shell/window_buttons.h"
#include "app/ui/shell/window_chrome.h"

namespace quorvel::ui {

// Room before the leading caption buttons; none on this desktop.
class WindowLeadingInset : public Gtk::Box {
 public:
  WindowLeadingInset();
};

// The 56 px title row of a page without an app bar: inset, leading buttons, a drag area over the
// rest, trailing buttons.
class WindowTitleRow : public Gtk::Box {
 public:
  static constexpr int kHeight = 56;

  WindowTitleRow(WindowChrome& chrome, const CatalogHolder& catalog);

  WindowButtons& leadingButtons() { return leading_; }
  WindowButtons& trailingButtons() { return trailing_; }
  WindowDragArea& dragArea() { return drag_; }

 private:
  WindowLeadingInset inset_;
  WindowButtons leading_;
  WindowDragArea drag_;
  WindowButtons trailing_;
};

// A full page with the window's title row: with `overlay` the row lies over the page's top (the
// page reaches under the caption buttons), without it the row stands above the page on
// `background`. Without a header bar the page alone.
class WindowTitleStrip : public Gtk::Overlay {
 public:
  WindowTitleStrip(Gtk::Widget& page, bool overlay, color::Argb background, WindowChrome& chrome,
                   const CatalogHolder& catalog);
  ~WindowTitleStrip() override;

  // None without a header bar.
  WindowTitleRow* titleRow() { return row_.get(); }
  Gtk::Widget& page() { return page_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Gtk::Widget& page_;
  bool overlay_;
  color::Argb background_;
  std::unique_ptr<WindowTitleRow> row_;
  std::unique_ptr<Gtk::Box> column_;
};

struct WindowAppBarOptions {
  std::string title;
  // Shown after the title, before the trailing caption buttons; the bar manages them.
  std::vector<Gtk::Widget*> actions;
  std::optional<color::Argb> backgroundColor;
  // Depth of the shadow under the bar, in pixels; 0: flat.
  double elevation = 0;
  // Below the 56 px row (a tab bar); managed by the bar.
  Gtk::Widget* bottom = nullptr;
  // Set when the page can be popped: the back button's action. Unset: a 16 px gap instead.
  std::function<void()> onBack;
};

// The app bar of a sub-page. With a header bar it also is the window's title row: caption buttons
// at both ends and a drag area behind; without one a plain bar.
class WindowAppBar : public Gtk::Box {
 public:
  static constexpr int kHeight = 56;

  WindowAppBar(WindowAppBarOptions options, WindowChrome& chrome, const CatalogHolder& catalog);

  Gtk::Box& row() { return row_; }
  Gtk::Label& title() { return title_; }
  // None when the page cannot be popped.
  Gtk::Button* backButton() { return back_; }
  // None without a header bar.
  WindowButtons* leadingButtons() { return leading_; }
  WindowButtons* trailingButtons() { return trailing_; }
  WindowDragArea* dragArea() { return drag_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  WindowAppBarOptions options_;
  Gtk::Overlay barArea_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::Label title_;
  Gtk::Button* back_ = nullptr;
  WindowButtons* leading_ = nullptr;
  WindowButtons* trailing_ = nullptr;
  WindowDragArea* drag_ = nullptr;
};

// The app bar every sub-page builds (its own widget, managed).
WindowAppBar* buildWindowAppBar(WindowAppBarOptions options, const CatalogHolder& catalog,
                                WindowChrome& chrome = WindowChrome::shared());

}  // namespace quorvel::ui
