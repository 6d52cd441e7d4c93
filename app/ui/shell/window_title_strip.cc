/*
 * Builds the top edge of a page in two forms: a strip that wraps a whole page, and an app bar with
 * title, back button and actions. Both ask the window chrome once, in the constructor, whether a
 * header bar is in use, and add caption buttons and a drag area only then. A later change of that
 * answer is not followed. Backgrounds and the shadow are painted in the draw handlers, around the
 * call that draws the children.
 */
#include "app/ui/shell/window_title_strip.h"

#include <algorithm>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/localized.h"

namespace quorvel::ui {

namespace {

constexpr int kBackGap = 16;

}  // namespace

WindowLeadingInset::WindowLeadingInset() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) {
  set_name("window-leading-inset");
  set_size_request(0, -1);
}

WindowTitleRow::WindowTitleRow(WindowChrome& chrome, const CatalogHolder& catalog)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      leading_(chrome, WindowButtons::Side::leading, catalog),
      drag_(chrome),
      trailing_(chrome, WindowButtons::Side::trailing, catalog) {
  set_name("window-title-row");
  set_size_request(-1, kHeight);
  // Aligned to the start so that, as an overlay child, the row keeps its 56 px at the top instead
  // of being stretched over the whole page.
  set_valign(Gtk::ALIGN_START);
  pack_start(inset_, false, false);
  pack_start(leading_, false, false);
  // The one expanding child: it takes the width the others leave and so pushes the trailing
  // buttons to the far end.
  pack_start(drag_, true, true);
  pack_start(trailing_, false, false);
  inset_.show();
  drag_.show();
}

WindowTitleStrip::WindowTitleStrip(Gtk::Widget& page, bool overlay, color::Argb background,
                                   WindowChrome& chrome, const CatalogHolder& catalog)
    : page_(page), overlay_(overlay), background_(background) {
  set_name("window-title-strip");
  if (!chrome.usesHeaderBar()) {
    add(page_);
    page_.show();
    return;
  }
  row_ = std::make_unique<WindowTitleRow>(chrome, catalog);
  row_->show();
  if (overlay_) {
    add(page_);
    add_overlay(*row_);
  } else {
    column_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    column_->pack_start(*row_, false, false);
    column_->pack_start(page_, true, true);
    column_->show();
    add(*column_);
  }
  page_.show();
}

// The parent is the strip itself when the page was added directly and column_ when it was stacked,
// so it is looked up rather than assumed. A page that has already been taken out has no parent and
// is left alone.
WindowTitleStrip::~WindowTitleStrip() {
  // The page belongs to the caller: it leaves before the strip's own parts go.
  if (Gtk::Container* parent = page_.get_parent()) parent->remove(page_);
}

bool WindowTitleStrip::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // With an overlaid row the page itself reaches up to the top edge, and without a row the page is
  // alone, so the background is painted only in the stacked form. It must come before the base
  // call, which draws the children over it.
  if (row_ && !overlay_) {
    setSourceArgb(cr, background_);
    cr->paint();
  }
  return Gtk::Overlay::on_draw(cr);
}

// The row is packed from start to end: inset, leading buttons, back button, title, actions,
// trailing buttons. The argument is moved into options_ first, so everything below reads the
// member and not the emptied parameter.
WindowAppBar::WindowAppBar(WindowAppBarOptions options, WindowChrome& chrome,
                           const CatalogHolder& catalog)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), options_(std::move(options)) {
  set_name("window-app-bar");
  get_style_context()->add_class("window-app-bar");
  const bool headerBar = chrome.usesHeaderBar();
  row_.set_size_request(-1, kHeight);
  if (headerBar) {
    row_.pack_start(*Gtk::manage(new WindowLeadingInset()), false, false);
    leading_ = Gtk::manage(new WindowButtons(chrome, WindowButtons::Side::leading, catalog));
    row_.pack_start(*leading_, false, false);
  }
  if (options_.onBack) {
    back_ = Gtk::manage(new Gtk::Button());
    back_->set_name("window-app-bar-back");
    back_->set_relief(Gtk::RELIEF_NONE);
    back_->set_valign(Gtk::ALIGN_CENTER);
    back_->set_margin_start(4);
    back_->add(*Gtk::manage(new AppIcon("arrow_back", 24)));
    back_->signal_clicked().connect([this] { options_.onBack(); });
    relabel(*back_, catalog, [this](const AppLocalizations& l10n) {
      back_->set_tooltip_text(l10n.windowBack());
      setAccessibleName(*back_, l10n.windowBack());
    });
    row_.pack_start(*back_, false, false);
  }
  title_.set_text(options_.title);
  title_.set_name("window-app-bar-title");
  title_.get_style_context()->add_class("app-panel-title");
  title_.set_xalign(0);
  // Allowed to shrink: the caption buttons keep their room.
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  // The back button has a 4 px margin before it and leaves 8 px to the title; without it the title
  // starts after 16 px.
  title_.set_margin_start(back_ ? 8 : kBackGap);
  row_.pack_start(title_, true, true);
  for (Gtk::Widget* action : options_.actions) {
    action->set_valign(Gtk::ALIGN_CENTER);
    row_.pack_start(*Gtk::manage(action), false, false);
  }
  if (headerBar) {
    trailing_ = Gtk::manage(new WindowButtons(chrome, WindowButtons::Side::trailing, catalog));
    row_.pack_start(*trailing_, false, false);
    // Presses on the bar's empty parts and on the title drag the window; the buttons keep theirs.
    drag_ = Gtk::manage(new WindowDragArea(chrome));
    drag_->add(row_);
    pack_start(*drag_, false, false);
  } else {
    pack_start(row_, false, false);
  }
  // Packed under the row and outside the drag area, so presses on it do not reach the window drag.
  if (options_.bottom) pack_start(*Gtk::manage(options_.bottom), false, false);
  show_all();
  // Has to follow show_all(), which would make an empty button group visible again.
  if (leading_) leading_->set_visible(!leading_->empty());
  if (trailing_) trailing_->set_visible(!trailing_->empty());
}

bool WindowAppBar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  if (options_.backgroundColor) {
    setSourceArgb(cr, *options_.backgroundColor);
    cr->paint();
  }
  const bool drawn = Gtk::Box::on_draw(cr);
  if (options_.elevation > 0) {
    // The shadow stays inside the bar's own box, over its last pixels.
    const double depth = std::min(options_.elevation, 4.0);
    auto shade = Cairo::LinearGradient::create(0, height - depth, 0, height);
    shade->add_color_stop_rgba(0, 0, 0, 0, 0);
    shade->add_color_stop_rgba(1, 0, 0, 0, 0.2);
    cr->set_source(shade);
    cr->rectangle(0, height - depth, width, depth);
    cr->fill();
  }
  return drawn;
}

WindowAppBar* buildWindowAppBar(WindowAppBarOptions options, const CatalogHolder& catalog,
                                WindowChrome& chrome) {
  // Managed, so the container the caller puts the bar into takes over its lifetime.
  return Gtk::manage(new WindowAppBar(std::move(options), chrome, catalog));
}

}  // namespace quorvel::ui
