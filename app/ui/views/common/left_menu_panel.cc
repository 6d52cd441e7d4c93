/*
 * Builds the top of a module's left menu and holds the drawing and styling helpers its panel uses.
 * LeftMenuTop hands the window caption either an account header or an empty spacer, and setOpen
 * passes the rail state on to the parts that exist. The free functions work on the context or
 * widget they are given.
 */
#include "app/ui/views/common/left_menu_panel.h"

#include <utility>

#include "app/common/color/color_utils.h"
#include "app/ui/shell/window_chrome.h"

namespace quorvel::ui {

LeftMenuTop::LeftMenuTop(const CatalogHolder& catalog, AccountProvider* account,
                         const TabTheme& theme, std::function<const TabTheme&()> panelTheme) {
  // With the window's own header bar, the header also carries the leading caption buttons.
  const bool headerBar = WindowChrome::shared().usesHeaderBar();
  if (account) {
    header_ = std::make_unique<LeftMenuHeader>(*account, catalog, &theme, headerBar);
  } else {
    space_.set_size_request(-1, headerBar ? LeftMenuCaption::kHeaderBarHeight : 64);
  }
  // caption_ is declared after header_ and space_, so it is destroyed before the widget it was
  // given.
  caption_ = std::make_unique<LeftMenuCaption>(
      catalog, header_ ? static_cast<Gtk::Widget*>(header_.get()) : &space_);
  caption_->setGlyphColor([panelTheme = std::move(panelTheme)] { return panelTheme().textColor; });
}

void LeftMenuTop::setOpen(bool open) {
  if (header_) header_->setOpen(open);
  caption_->setOpen(open);
}

void paintLeftMenuPanel(const Cairo::RefPtr<Cairo::Context>& cr, const TabTheme& theme,
                        int height) {
  const auto colors = theme.panelColors();
  auto gradient = Cairo::LinearGradient::create(0, 0, 0, height);
  // The stops sit at offsets 0 and 1, one for each panel colour. Channels go from bytes to
  // fractions, so 51 becomes 0.2.
  for (int i = 0; i < 2; ++i) {
    const color::Argb c = colors[static_cast<size_t>(i)];
    // Translucency off: the panel is opaque.
    gradient->add_color_stop_rgb(i, color::redOf(c) / 255.0, color::greenOf(c) / 255.0,
                                 color::blueOf(c) / 255.0);
  }
  cr->set_source(gradient);
  cr->paint();
}

void setLeftMenuHighlight(Gtk::Widget& widget, bool on) {
  auto style = widget.get_style_context();
  if (on == style->has_class("selected")) return;
  if (on) {
    style->add_class("selected");
  } else {
    style->remove_class("selected");
  }
  widget.queue_draw();
}

void seeThroughLeftMenu(Gtk::Widget& widget) {
  // Built on the first call and shared by later ones. In GTK 3 a provider added to a style context
  // reaches that widget alone, not its children, so lists and rows each need their own call.
  static const auto css = [] {
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(
        "list, row, row:selected, viewport, scrolledwindow { background: transparent;"
        " border: none; }"
        "row { padding: 0; margin: 0; min-height: 0; }"
        "button.left-menu-row:checked { background: transparent; box-shadow: none; }");
    return provider;
  }();
  widget.get_style_context()->add_provider(css, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace quorvel::ui
