/*
 * Provides the caption buttons of a window and the strip that moves it, all acting through
 * WindowChrome. When the chrome reports a change, the row compares the wanted button kinds with
 * those it has, replaces the buttons only if they differ, and relabels them in either case. The
 * buttons paint their own disc and glyph, so hover, colour and maximized changes each ask for a
 * redraw. The drag strip turns a double press into a maximize toggle and hands a long enough drag
 * to the window manager.
 */
#include "app/ui/shell/window_buttons.h"

#include <cmath>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

namespace {

constexpr int kFace = 24;
constexpr double kGlyph = 10;
constexpr double kStroke = 1.1;

// Draws in a box of kGlyph by kGlyph from the current origin; the caller has already moved the
// origin and set the colour and line width.
void drawGlyph(const Cairo::RefPtr<Cairo::Context>& cr, WindowButtonKind kind, bool maximized) {
  switch (kind) {
    case WindowButtonKind::minimize:
      cr->move_to(0, kGlyph / 2);
      cr->line_to(kGlyph, kGlyph / 2);
      break;
    case WindowButtonKind::maximize:
      if (maximized) {
        // Restore: a square with the outline of a second one behind it.
        cr->rectangle(0, 2.5, 7.5, 7.5);
        // Only the visible part of the back square is traced: it leaves the front square's top
        // edge at 2.5, 2.5 and meets its right edge at 7.5, 7.5.
        cr->move_to(2.5, 2.5);
        cr->line_to(2.5, 0);
        cr->line_to(10, 0);
        cr->line_to(10, 7.5);
        cr->line_to(7.5, 7.5);
      } else {
        // The half pixel puts the edges on pixel centres, so a line of about one pixel stays
        // sharp.
        cr->rectangle(0.5, 0.5, 9, 9);
      }
      break;
    case WindowButtonKind::close:
      cr->move_to(0, 0);
      cr->line_to(kGlyph, kGlyph);
      cr->move_to(kGlyph, 0);
      cr->line_to(0, kGlyph);
      break;
  }
  cr->stroke();
}

}  // namespace

WindowButton::WindowButton(WindowChrome& chrome, WindowButtonKind kind)
    : chrome_(chrome), kind_(kind) {
  set_name("window-button-" + std::string(windowButtonKindName(kind)));
  set_relief(Gtk::RELIEF_NONE);
  set_valign(Gtk::ALIGN_CENTER);
  get_style_context()->add_class("window-button");
  face_.set_size_request(kFace, kFace);
  face_.signal_draw().connect(sigc::mem_fun(*this, &WindowButton::drawFace));
  add(face_);
  face_.show();
  // The hover look is painted in drawFace, so a change of state needs a redraw of the face.
  signal_state_flags_changed().connect([this](Gtk::StateFlags) { face_.queue_draw(); });
  signal_clicked().connect([this] {
    switch (kind_) {
      case WindowButtonKind::minimize:
        chrome_.minimize();
        break;
      case WindowButtonKind::maximize:
        chrome_.toggleMaximize();
        break;
      case WindowButtonKind::close:
        chrome_.close();
        break;
    }
  });
}

void WindowButton::relabel(const AppLocalizations& l10n) {
  // Close is the default, and the other two kinds replace it. The maximize button's name depends
  // on the window's state, so this has to run again whenever that changes.
  const std::string* name = &l10n.close();
  if (kind_ == WindowButtonKind::minimize) name = &l10n.windowMinimize();
  if (kind_ == WindowButtonKind::maximize)
    name = chrome_.maximized() ? &l10n.windowRestore() : &l10n.windowMaximize();
  setAccessible(*this, ATK_ROLE_PUSH_BUTTON, *name);
  face_.queue_draw();
}

void WindowButton::setGlyphColor(GlyphColor color) {
  glyphColor_ = std::move(color);
  face_.queue_draw();
}

bool WindowButton::drawFace(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The colour function is asked at each draw. Without one, or when it answers none, the theme's
  // onSurface colour is used.
  std::optional<color::Argb> chosen;
  if (glyphColor_) chosen = glyphColor_();
  const color::Argb ink = chosen.value_or(UiTheme::instance().theme().colorScheme.onSurface);
  const bool hovered = (get_state_flags() & Gtk::STATE_FLAG_PRELIGHT) != 0;
  const double w = face_.get_allocated_width();
  const double h = face_.get_allocated_height();
  cr->arc(w / 2, h / 2, kFace / 2.0, 0, 2 * M_PI);
  // The disc takes a share of the ink's own alpha: an opaque ink gives 0.1, or 0.18 under the
  // pointer, and an ink with alpha 128 gives about 0.05.
  setSourceArgb(cr, color::withAlpha(ink, (hovered ? 0.18 : 0.1) * color::alphaOf(ink) / 255.0));
  cr->fill();
  // Rounded to whole pixels to keep the glyph's lines sharp: a width of 24 gives 7, and 25 gives 8
  // instead of 7.5.
  cr->translate(std::round((w - kGlyph) / 2), std::round((h - kGlyph) / 2));
  cr->set_line_width(kStroke);
  setSourceArgb(cr, ink);
  drawGlyph(cr, kind_, chrome_.maximized());
  return true;
}

WindowButtons::WindowButtons(WindowChrome& chrome, Side side, const CatalogHolder& catalog)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), chrome_(chrome), side_(side), catalog_(catalog) {
  set_name(side == Side::leading ? "window-buttons-leading" : "window-buttons-trailing");
  get_style_context()->add_class("window-buttons");
  set_valign(Gtk::ALIGN_FILL);
  // A show_all from a parent must not reveal an empty row; rebuild alone decides whether it is
  // visible.
  set_no_show_all(true);
  chromeChanged_ = chrome_.signalChanged().connect([this] { rebuild(); });
  ui::relabel(*this, catalog_, [this](const AppLocalizations& l10n) {
    for (WindowButton* button : buttons_) button->relabel(l10n);
  });
  rebuild();
}

WindowButtons::~WindowButtons() {
  // Cut first, so that no change of the chrome can rebuild the row while it is being taken down.
  chromeChanged_.disconnect();
  removeButtons();
}

void WindowButtons::removeButtons() {
  for (WindowButton* button : buttons_) {
    // Already gone from the row when the window tore it down first.
    if (button->get_parent() == this) remove(*button);
    // The buttons are created with plain new and not handed to the container, so this row has to
    // delete them.
    delete button;
  }
  buttons_.clear();
}

void WindowButtons::rebuild() {
  const auto kinds = side_ == Side::leading ? chrome_.leadingButtons() : chrome_.trailingButtons();
  bool same = kinds.size() == buttons_.size();
  // The sizes are compared first, so the index is valid in both lists. The order counts too:
  // minimize, close against close, minimize differs at the first place.
  for (size_t i = 0; same && i < kinds.size(); ++i) same = buttons_[i]->kind() == kinds[i];
  if (!same) {
    removeButtons();
    for (WindowButtonKind kind : kinds) {
      auto* button = new WindowButton(chrome_, kind);
      // A button made after setGlyphColor was called has to be given the colour function here.
      if (glyphColor_) button->setGlyphColor(glyphColor_);
      pack_start(*button, false, false);
      button->show();
      buttons_.push_back(button);
    }
  }
  // Needed even when the buttons are kept: maximizing the window leaves the kinds alone but
  // changes a name and a glyph.
  for (WindowButton* button : buttons_) button->relabel(catalog_.l10n());
  // An 8 px gap before the first and after the last button.
  set_margin_start(buttons_.empty() ? 0 : 8);
  set_margin_end(buttons_.empty() ? 0 : 8);
  set_visible(!buttons_.empty());
  // Sent after every pass, also when the same buttons stayed.
  rebuilt_.emit();
}

void WindowButtons::setGlyphColor(WindowButton::GlyphColor color) {
  glyphColor_ = std::move(color);
  for (WindowButton* button : buttons_) button->setGlyphColor(glyphColor_);
}

WindowDragArea::WindowDragArea(WindowChrome& chrome) : chrome_(chrome) {
  set_name("window-drag-area");
  set_visible_window(false);
  // Without a header bar of our own no gesture is created, so the area does not react to presses.
  if (!chrome_.usesHeaderBar()) return;
  // Presses on the label's empty parts count too.
  set_above_child(false);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON_MOTION_MASK);
  clicks_ = Gtk::GestureMultiPress::create(*this);
  clicks_->set_button(GDK_BUTTON_PRIMARY);
  clicks_->signal_pressed().connect([this](int presses, double, double) {
    // Exactly two, so a third quick press does not toggle the window back.
    if (presses == 2) chrome_.toggleMaximize();
  });
  drag_ = Gtk::GestureDrag::create(*this);
  drag_->set_button(GDK_BUTTON_PRIMARY);
  drag_->signal_drag_update().connect([this](double dx, double dy) {
    int threshold = 8;
    if (auto settings = get_settings())
      threshold = settings->property_gtk_dnd_drag_threshold().get_value();
    // Short movements are left alone, so a slightly shaky click does not move the window. With a
    // threshold of 8, an offset of 6 and 6 is about 8.5 and starts the move.
    if (std::hypot(dx, dy) < threshold) return;
    GtkGesture* gesture = GTK_GESTURE(drag_->gobj());
    const GdkEvent* event = gtk_gesture_get_last_event(
        gesture, gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(gesture)));
    // The pointer's screen position less the drag offset gives the place of the press: 500 with an
    // offset of 12 gives 488. Without an event or its coordinates, the next update tries again.
    double rootX = 0;
    double rootY = 0;
    if (!event || !gdk_event_get_root_coords(event, &rootX, &rootY)) return;
    // Claimed while the gesture still holds the press; the reset that follows lets go of it.
    drag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    drag_->reset();
    // The window manager takes the release: neither gesture may wait for it, or the next double
    // click counts as a single one.
    clicks_->reset();
    // The window manager moves the window from where the press was.
    chrome_.beginMove(GDK_BUTTON_PRIMARY, static_cast<int>(std::lround(rootX - dx)),
                      static_cast<int>(std::lround(rootY - dy)), gdk_event_get_time(event));
  });
}

}  // namespace quorvel::ui
