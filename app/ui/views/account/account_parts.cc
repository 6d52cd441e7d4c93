/*
 * Supplies the small widgets the account pages and dialogs are put together from: picture ring,
 * error banner, pressable rows, a button with a busy state and a few builder functions. The
 * painted ones read the theme's colours inside their draw handlers and then let the base class
 * draw the children on top. Rows are built without text, which arrives later through relabel() or
 * setTitle() together with the accessible name.
 */
#include "app/ui/views/account/account_parts.h"

#include <algorithm>
#include <cmath>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/menu_panels.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

constexpr int kTileIconBox = 36;
constexpr double kTileIconRadius = 8;

// Looked up at each call instead of being kept, so that colours follow a change of theme.
const ColorScheme& scheme() { return UiTheme::instance().theme().colorScheme; }

}  // namespace

AvatarRing::AvatarRing(int width) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  // The border holds the child away from the edge on all sides, and that free band is what shows
  // as the ring: a 96 px picture with a width of 4 gives a box of 104 px.
  set_border_width(width);
  set_app_paintable(true);
}

bool AvatarRing::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width();
  const double h = get_allocated_height();
  cr->save();
  // Half of the shorter side, so the shape stays a circle in an uneven allocation: 120 by 104
  // gives a radius of 52, centred.
  cr->arc(w / 2, h / 2, std::min(w, h) / 2, 0, 2 * M_PI);
  setSourceArgb(cr, appSurfacesOf(UiTheme::instance().theme()).contentBackground);
  cr->fill();
  cr->restore();
  return Gtk::Box::on_draw(cr);
}

AccountErrorBanner::AccountErrorBanner() {
  // Without a window of its own the box draws straight onto its parent, which lets the translucent
  // fill blend with what lies behind it.
  set_visible_window(false);
  set_app_paintable(true);
  wrapLeft(label_);
  label_.set_margin_top(12);
  label_.set_margin_bottom(12);
  label_.set_margin_start(12);
  label_.set_margin_end(12);
  add(label_);
  label_.show();
}

void AccountErrorBanner::setText(const std::string& text) {
  label_.set_text(text);
  // The colour is applied again with each text, so a new message takes the scheme in use at that
  // moment.
  styleLabel(label_, 14, scheme().onErrorContainer);
  setAccessible(label_, ATK_ROLE_ALERT, text);
}

bool AccountErrorBanner::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  roundedRectPath(cr, get_allocated_width(), get_allocated_height(), 8, 8);
  setSourceArgb(cr, color::withAlpha(scheme().errorContainer, 0.6));
  cr->fill();
  return Gtk::EventBox::on_draw(cr);
}

// The title and subtitle are kept as pointers to catalog methods, not as text: both labels stay
// empty until relabel() is called. A null subtitle means the row has none.
ActionTile::ActionTile(const char* icon, CatalogText title, CatalogText subtitle, bool destructive,
                       std::function<void()> action)
    : titleText_(title), subtitleText_(subtitle), destructive_(destructive), icon_(icon, 20) {
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("account-action-tile");
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 14));
  iconBox_.set_visible_window(false);
  iconBox_.set_app_paintable(true);
  iconBox_.set_size_request(kTileIconBox, kTileIconBox);
  iconBox_.add(icon_);
  iconBox_.set_valign(Gtk::ALIGN_CENTER);
  iconBox_.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        roundedRectPath(cr, iconBox_.get_allocated_width(), iconBox_.get_allocated_height(),
                        kTileIconRadius, kTileIconRadius);
        setSourceArgb(cr, color::withAlpha(icon_.iconColor(), 0.14));
        cr->fill();
        // Connected to run before the default handler; returning false lets that handler go on and
        // draw the icon over the tinted square.
        return false;
      },
      false);
  row->pack_start(iconBox_, false, false);
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  texts->set_valign(Gtk::ALIGN_CENTER);
  title_.set_xalign(0);
  setLabelFont(title_, 15, 500);
  if (destructive_) title_.get_style_context()->add_class("app-error-text");
  wrapLeft(subtitle_);
  setLabelFont(subtitle_, 12, 400);
  subtitle_.get_style_context()->add_class("app-muted");
  // Keeps the show_all() at the end of the constructor from revealing the subtitle of a row that
  // has none.
  subtitle_.set_no_show_all(true);
  subtitle_.set_visible(subtitleText_ != nullptr);
  texts->pack_start(title_, false, false);
  texts->pack_start(subtitle_, false, false);
  row->pack_start(*texts, true, true);
  row->pack_end(*Gtk::manage(new AppIcon("chevron_right", 20)), false, false);
  add(*row);
  signal_clicked().connect(std::move(action));
  themeChanged_ = UiTheme::instance().signalChanged().connect([this] { recolor(); });
  // The first colouring: the signal reports only later changes.
  recolor();
  show_all();
}

// The theme object outlives the tile and its handler holds a plain pointer to it, so the
// connection has to be cut here.
ActionTile::~ActionTile() { themeChanged_.disconnect(); }

void ActionTile::recolor() {
  icon_.setIconColor(destructive_ ? scheme().error : accountTabTheme().accent);
  // The square takes its tint from the icon's colour while drawing, so it needs a redraw of its
  // own once that colour has changed.
  iconBox_.queue_draw();
}

void ActionTile::relabel(const AppLocalizations& l10n) {
  title_.set_text((l10n.*titleText_)());
  if (subtitleText_) subtitle_.set_text((l10n.*subtitleText_)());
  setAccessible(*this, ATK_ROLE_PUSH_BUTTON, title_.get_text());
  if (subtitleText_) {
    // Set through ATK directly, so that a screen reader can give the subtitle as a description
    // next to the title as the name.
    atk_object_set_description(gtk_widget_get_accessible(GTK_WIDGET(gobj())),
                               subtitle_.get_text().c_str());
  }
}

ChevronRow::ChevronRow(const char* icon, std::function<void()> action) {
  set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  // A null icon is allowed; the title then starts at the row's edge.
  if (icon) row->pack_start(*Gtk::manage(new AppIcon(icon, 20)), false, false);
  title_.set_xalign(0);
  row->pack_start(title_, true, true);
  row->pack_end(*Gtk::manage(new AppIcon("chevron_right", 20)), false, false);
  row->set_margin_top(6);
  row->set_margin_bottom(6);
  add(*row);
  signal_clicked().connect(std::move(action));
  show_all();
}

void ChevronRow::setTitle(const std::string& title) {
  title_.set_text(title);
  setAccessible(*this, ATK_ROLE_PUSH_BUTTON, title);
}

// The stack has to exist before the base class is constructed, so it is created in the argument
// list and fetched back with get_child(). This relies on the base keeping it as the button's
// direct child.
BusyButton::BusyButton(const std::string& label, std::function<void()> action)
    : AppButton(*Gtk::manage(new Gtk::Stack()), std::move(action), AppButtonVariant::filled),
      face_(static_cast<Gtk::Stack*>(get_child())),
      label_(Gtk::manage(new Gtk::Label())),
      spinner_(Gtk::manage(new Gtk::Spinner())) {
  spinner_->set_size_request(16, 16);
  face_->add(*label_, "label");
  face_->add(*spinner_, "busy");
  face_->show_all();
  setLabel(label);
}

void BusyButton::setBusy(bool busy) {
  busy_ = busy;
  set_sensitive(!busy);
  // Both faces stay in the stack, which by default is sized for the larger one, so the button does
  // not jump when it turns busy.
  face_->set_visible_child(busy ? static_cast<Gtk::Widget&>(*spinner_) : *label_);
  if (busy) {
    spinner_->start();
  } else {
    spinner_->stop();
  }
}

void BusyButton::setLabel(const std::string& label) {
  // May be called while busy: the hidden label takes the text and shows it when the spinner goes.
  label_->set_text(label);
  setAccessible(*this, ATK_ROLE_PUSH_BUTTON, label);
}

Gtk::Label* wrappedText(const std::string& text, bool small) {
  auto* label = wrappedLabel(text, 52);
  if (small) setLabelFont(*label, 12, 400);
  return label;
}

// The tiles appear in the order of the list, and each must not have a parent yet.
Gtk::Widget* actionsPanel(const std::vector<ActionTile*>& tiles) {
  auto* rows = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  for (ActionTile* tile : tiles) rows->pack_start(*tile, false, false);
  return Gtk::manage(new ScreenPanel(*rows, std::nullopt, std::nullopt, nullptr, 4));
}

}  // namespace quorvel::ui
