// The main view's docked left menu: its host, the handle that resizes it, and the wide or narrow
// layout that opens or closes it with the window's width.

#include <algorithm>
#include <cmath>

#include "app/providers/app_settings_provider.h"
#include "app/ui/views/root/main_view.h"

namespace quorvel::ui {

void MainView::buildMenuHost() {
  menuHost_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_RIGHT);
  menuHost_.set_transition_duration(kTransitionMs);
  menuHost_.set_name("leftmenu");
  menus_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  menus_.set_size_request(static_cast<int>(menuWidth_), -1);
  menus_.get_style_context()->add_class("left-menu");
  for (AppModule module : kAppModules) {
    menus_.add(modules_[index(module)]->leftMenu(), std::string(backendKey(module)));
  }
  menuHost_.add(menus_);
  menuHost_.set_reveal_child(menuOpen_);

  handle_.set_name("leftmenu-resize-handle");
  handle_.set_size_request(kResizeHandleWidth, -1);
  handle_.set_halign(Gtk::ALIGN_START);
  handle_.set_valign(Gtk::ALIGN_FILL);
  handle_.set_visible_window(true);
  handle_.set_above_child(true);
  handle_.set_no_show_all(true);
  handle_.get_style_context()->add_class("resize-handle");
  handle_.signal_realize().connect([this] {
    auto window = handle_.get_window();
    if (window) window->set_cursor(Gdk::Cursor::create(get_display(), "col-resize"));
  });
  handleDrag_ = Gtk::GestureDrag::create(handle_);
  handleDrag_->set_button(GDK_BUTTON_PRIMARY);
  // Offsets are taken on the screen: the handle itself moves with the width it changes.
  handleDrag_->signal_drag_begin().connect([this](double, double) {
    beginResize();
    dragStartRootX_ = dragRootX();
  });
  handleDrag_->signal_drag_update().connect([this](double, double) {
    if (dragStartRootX_ && dragRootX()) resizeTo(*dragRootX() - *dragStartRootX_);
  });
  handleDrag_->signal_drag_end().connect([this](double, double) { endResize(); });
}

std::optional<double> MainView::dragRootX() const {
  GtkGesture* gesture = GTK_GESTURE(handleDrag_->gobj());
  const GdkEvent* event = gtk_gesture_get_last_event(
      gesture, gtk_gesture_single_get_current_sequence(GTK_GESTURE_SINGLE(handleDrag_->gobj())));
  double x = 0;
  double y = 0;
  if (!event || !gdk_event_get_root_coords(event, &x, &y)) return std::nullopt;
  return x;
}

void MainView::setMenuOpen(bool open) {
  if (menuOpen_ == open) return;
  menuOpen_ = open;
  menuHost_.set_reveal_child(open);
  refreshTabs();
  refreshHandle();
  refreshWindowButtons();
}

void MainView::beginResize() {
  resizing_ = true;
  resizeStartWidth_ = menuWidth_;
  menuHost_.set_transition_duration(0);
}

void MainView::resizeTo(double offsetX) {
  if (!resizing_ || !std::isfinite(offsetX)) return;
  menuWidth_ = std::clamp(resizeStartWidth_ + offsetX, kMinMenuWidth, kMaxMenuWidth);
  menus_.set_size_request(static_cast<int>(std::lround(menuWidth_)), -1);
  refreshHandle();
}

void MainView::endResize() {
  if (!resizing_) return;
  resizing_ = false;
  menuHost_.set_transition_duration(kTransitionMs);
  holders_.settings.setDesktopLeftMenuWidth(menuWidth_);
}

void MainView::refreshHandle() {
  const bool shown = menuOpen_ && !narrow_.value_or(false);
  handle_.set_margin_start(std::max(0, static_cast<int>(std::lround(menuWidth_)) - 3));
  handle_.set_visible(shown);
}

void MainView::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Overlay::on_size_allocate(allocation);
  decideLayout(allocation.get_width());
}

void MainView::decideLayout(int width) {
  windowWidth_ = width;
  // An undefined comparison gives the wide layout.
  const bool narrow = static_cast<double>(width) < breakpoint_;
  pendingNarrow_ = narrow;
  // The bar beside an open menu also follows the width within the narrow layout.
  const bool tabsOutdated = narrow_ == narrow && tabWidth() != appliedTabWidth_;
  if ((narrow_ == narrow && !tabsOutdated) || layoutScheduled_) return;
  layoutScheduled_ = true;
  // Applied after this frame: the open flag and the sizes must not change while GTK allocates.
  Glib::signal_idle().connect_once([watch = alive_.watch(), this] {
    if (!watch.alive()) return;
    layoutScheduled_ = false;
    if (pendingNarrow_ && narrow_ != pendingNarrow_) {
      narrow_ = pendingNarrow_;
      setMenuOpen(!*narrow_);
      refreshHandle();
    }
    refreshTabs();
  });
}

void MainView::settingsChanged() {
  const double breakpoint = holders_.settings.desktopLayoutBreakpoint();
  if (breakpoint != breakpoint_) {
    breakpoint_ = breakpoint;
    if (get_allocated_width() > 1) decideLayout(get_allocated_width());
  }
}

}  // namespace quorvel::ui
