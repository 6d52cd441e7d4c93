/*
 * Lays out and paints the dialogs, their panel header and the bottom sheet. AppDialog builds its
 * column once in the constructor and paints a rounded card behind it. For the blurred backdrop,
 * being mapped or given a new allocation schedules one capture after the next paint; the capture
 * draws the overlay without the dialog, blurs it and keeps it for on_draw(). Plain dialogs and
 * those inside a ModalRoute skip the capture. Background colours are read at each paint, so a
 * theme change needs only a redraw.
 */
#include "app/ui/components/common/app_dialog.h"

#include <algorithm>
#include <cmath>

#include "app/defines/layout_rules.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/backdrop_blur.h"
#include "app/ui/components/common/cairo_paint.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/layout_helpers.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

void applyMargins(Gtk::Widget& w, const AppDialogStyle::Insets& insets) {
  w.set_margin_start(static_cast<int>(insets.left));
  w.set_margin_top(static_cast<int>(insets.top));
  w.set_margin_end(static_cast<int>(insets.right));
  w.set_margin_bottom(static_cast<int>(insets.bottom));
}

}  // namespace

AppDialog::AppDialog(AppDialogParams params) : params_(std::move(params)) {
  get_style_context()->add_class("app-dialog");
  set_app_paintable(true);
  set_visible_window(false);
  add(column_);
  // A given child replaces the whole standard layout: title, content and actions are not packed,
  // and title_ stays null.
  if (params_.child) {
    column_.pack_start(*params_.child, true, true);
    params_.child->show();
  } else {
    set_size_request(280, -1);
    // Title and content go into `body`, which is the scroller's box when scrollable; the actions
    // go into the column itself and so stay in view while the rest scrolls.
    Gtk::Box* body = &column_;
    Gtk::ScrolledWindow* scroller = nullptr;
    if (params_.scrollable) {
      scroller = Gtk::manage(new Gtk::ScrolledWindow());
      growWithContent(*scroller);
      scroller->set_propagate_natural_width(true);
      body = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
      scroller->add(*body);
      column_.pack_start(*scroller, true, true);
    }
    const AppDialogStyle::Insets padding =
        params_.contentPadding.value_or(AppDialogStyle::Insets{24, 20, 24, 24});
    if (!params_.title.empty()) {
      auto* title = Gtk::manage(new Gtk::Label(params_.title));
      title->get_style_context()->add_class("app-dialog-title");
      wrapLeft(*title);
      title->set_margin_start(24);
      title->set_margin_end(24);
      title->set_margin_top(24);
      body->pack_start(*title, false, false);
      title_ = title;
    }
    if (params_.content) {
      applyMargins(*params_.content, padding);
      body->pack_start(*params_.content, true, true);
    }
    if (!params_.actions.empty()) {
      actionRow_.set_layout(Gtk::BUTTONBOX_END);
      actionRow_.set_spacing(8);
      actionRow_.set_margin_start(24);
      actionRow_.set_margin_end(24);
      actionRow_.set_margin_bottom(24);
      for (Gtk::Widget* action : params_.actions) actionRow_.pack_start(*action, false, false);
      column_.pack_end(actionRow_, false, false);
    }
  }
  // Shows everything packed so far, so a widget that should start hidden has to be hidden after
  // construction.
  column_.show_all();
  // A panel names itself by its header.
  setAccessible(*this, ATK_ROLE_DIALOG,
                params_.title.empty() ? firstLabelText(column_) : params_.title);
  // Tracked by the widget: disconnected when it goes away.
  UiTheme::instance().signalChanged().connect(sigc::mem_fun(*this, &Gtk::Widget::queue_draw));
  // A scroller never grows beyond the window.
  if (params_.scrollable) {
    signal_size_allocate().connect([this](Gtk::Allocation&) {
      if (auto* top = get_toplevel()) {
        // A window 600 high limits the scroller to 552.
        const int limit = top->get_allocated_height() - 48;
        for (Gtk::Widget* w : column_.get_children()) {
          if (auto* sw = dynamic_cast<Gtk::ScrolledWindow*>(w)) {
            // Set only on a change: each set asks for a new layout, which would bring this handler
            // back again and again.
            if (sw->get_max_content_height() != limit) sw->set_max_content_height(limit);
          }
        }
      }
    });
  }
}

// The insets depend on the window's width, which is not known in the constructor; a given
// insetPadding wins.
void AppDialog::on_realize() {
  Gtk::EventBox::on_realize();
  applyMargins(*this, params_.insetPadding.value_or(adaptiveInsetPadding(*this)));
}

AppDialogStyle::Insets AppDialog::adaptiveInsetPadding(const Gtk::Widget& context,
                                                       double desktopHorizontal) {
  const Gtk::Widget* top = const_cast<Gtk::Widget&>(context).get_toplevel();
  const double width = top ? top->get_allocated_width() : 1000;
  return AppDialogStyle::adaptiveInsetPadding(
      isCompactLayout(width, UiTheme::instance().desktopLayoutBreakpoint()), desktopHorizontal);
}

void AppDialog::setTitle(const std::string& title) {
  // Without a title label there is nothing to change, and the accessible name stays as it was
  // built.
  if (!title_) return;
  params_.title = title;
  title_->set_text(title);
  setAccessibleName(*this, title);
}

color::Argb AppDialog::backgroundColor() const {
  const UiTheme& ui = UiTheme::instance();
  if (params_.plain) return ui.theme().colorScheme.surfaceContainerHigh;
  return AppDialogStyle::background(ui.theme(), params_.tabTheme, ui.colorStyle());
}

bool AppDialog::onRoute() const {
  for (const Gtk::Widget* w = get_parent(); w; w = w->get_parent()) {
    if (dynamic_cast<const ModalRoute*>(w)) return true;
  }
  return false;
}

void AppDialog::on_map() {
  Gtk::EventBox::on_map();
  scheduleBackdrop();
}

void AppDialog::on_size_allocate(Gtk::Allocation& allocation) {
  // Compared before the base class stores the new allocation; afterwards the two would be equal.
  const bool moved = allocation != get_allocation();
  Gtk::EventBox::on_size_allocate(allocation);
  if (moved && get_mapped()) scheduleBackdrop();
}

void AppDialog::scheduleBackdrop() {
  // A connected backdropIdle_ means a capture is already waiting, so several allocations before
  // one paint cost a single blur.
  if (params_.plain || onRoute() || backdropIdle_.connected()) return;
  // At the next paint every allocation is settled, so the window can be drawn into the snapshot.
  auto clock = get_frame_clock();
  if (!clock) return;
  backdropIdle_ = clock->signal_paint().connect(sigc::mem_fun(*this, &AppDialog::afterPaint), true);
  // Asks for a frame; without one the paint signal might not come in an idle window.
  queue_draw();
}

void AppDialog::afterPaint() {
  // The signal fires at each painted frame and the capture queues another draw, so staying
  // connected would repeat the capture endlessly.
  backdropIdle_.disconnect();
  captureBackdrop();
}

void AppDialog::captureBackdrop() {
  AppOverlay* overlay = AppOverlay::of(*this);
  if (!overlay || !overlay->get_realized() || onRoute()) return;
  capturing_ = true;  // the snapshot shows what is behind, not the dialog itself
  auto snapshot = overlay->snapshotBelow(nullptr);
  // Cleared before the next normal paint, or the dialog and its children would stay invisible.
  capturing_ = false;
  overlayWidth_ = std::max(1, overlay->get_allocated_width());
  overlayHeight_ = std::max(1, overlay->get_allocated_height());
  // Where the dialog's own origin lies in the overlay, needed to line the picture up in on_draw().
  translate_coordinates(*overlay, 0, 0, backdropX_, backdropY_);
  blurBackdrop(snapshot, AppDialogStyle::kBlurSigma);
  backdrop_ = snapshot;
  queue_draw();
}

bool AppDialog::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (capturing_) return true;
  const Gtk::Allocation a = get_allocation();
  const Gtk::Allocation c = column_.get_allocation();
  cr->save();
  // The dialog has no visible window of its own, so both allocations share one coordinate system
  // and their difference is the column's offset inside the dialog.
  cr->translate(c.get_x() - a.get_x(), c.get_y() - a.get_y());
  const double radius =
      params_.plain ? AppDialogStyle::kAlertCornerRadius : AppDialogStyle::kCornerRadius;
  roundedRectPath(cr, c.get_width(), c.get_height(), radius, radius);
  if (backdrop_) {
    cr->save();
    // The path is kept for the background fill; cairo's restore undoes the clip and the shift but
    // not the path.
    cr->clip_preserve();
    // Puts the overlay's picture back at its real place: with the dialog at (200, 150) and the
    // column at its corner, the shift is (-200, -150), so the part behind the card shows.
    cr->translate(-backdropX_ - (c.get_x() - a.get_x()), -backdropY_ - (c.get_y() - a.get_y()));
    paintBlurred(cr, backdrop_, overlayWidth_, overlayHeight_, 1.0);
    cr->restore();
  }
  setSourceArgb(cr, backgroundColor());
  cr->fill_preserve();
  cr->clip();
  cr->restore();
  return Gtk::EventBox::on_draw(cr);
}

PanelDialogHeader::PanelDialogHeader(const std::string& title, const std::string& closeTooltip,
                                     std::function<void()> onClose)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), title_(title) {
  set_margin_start(20);
  set_margin_top(16);
  set_margin_end(8);
  title_.get_style_context()->add_class("app-panel-title");
  ellipsizeEnd(title_);
  title_.set_single_line_mode(true);
  pack_start(title_, true, true);
  close_.get_style_context()->add_class("app-button-text");
  close_.set_tooltip_text(closeTooltip);
  nameFromTooltip(close_);
  close_.set_relief(Gtk::RELIEF_NONE);
  close_.add(*Gtk::manage(new AppIcon("close", 20)));
  // The handler owns the callback; an empty one leaves the button without effect.
  close_.signal_clicked().connect([onClose = std::move(onClose)] {
    if (onClose) onClose();
  });
  pack_end(close_, false, false);
  show_all();
}

AppBottomSheetSurface::AppBottomSheetSurface(Gtk::Widget& child, bool showDragHandle)
    : showDragHandle_(showDragHandle) {
  get_style_context()->add_class("app-bottom-sheet");
  set_app_paintable(true);
  set_visible_window(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::POINTER_MOTION_MASK);
  add(column_);
  if (showDragHandle) {
    handle_.set_size_request(32, 4);
    handle_.set_halign(Gtk::ALIGN_CENTER);
    handle_.set_margin_top(10);
    handle_.set_margin_bottom(2);
    handle_.signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cr) {
      const ColorScheme& s = UiTheme::instance().theme().colorScheme;
      roundedRectPath(cr, 32, 4, 2, 2);
      setSourceArgb(cr, color::withAlpha(s.onSurfaceVariant, 0.4));
      cr->fill();
      return true;
    });
    column_.pack_start(handle_, false, false);
  }
  column_.pack_start(child, true, true);
  column_.show_all();
  setAccessible(*this, ATK_ROLE_DIALOG, firstLabelText(child));
  drag_ = Gtk::GestureDrag::create(*this);
  // Bubble phase: the widgets inside the sheet get the press first.
  drag_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  // Dragging 40 down gives a bottom margin of -40; an upward drag leaves it at 0.
  drag_->signal_drag_update().connect(
      [this](double, double dy) { set_margin_bottom(dy > 0 ? -static_cast<int>(dy) : 0); });
  drag_->signal_drag_end().connect([this](double, double dy) {
    set_margin_bottom(0);
    // A sheet 300 high has to be dragged more than 100. The callback comes last, with the margin
    // already reset, since it may close the sheet.
    if (dy > get_allocated_height() / 3.0 && onDraggedDown) onDraggedDown();
  });
}

void AppBottomSheetSurface::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::EventBox::get_preferred_width_vfunc(minimum, natural);
  // The sheet asks for its full width whatever its content; a larger minimum still wins, as a
  // natural size must not be below it.
  natural = std::max(minimum, static_cast<int>(AppDialogStyle::kSheetMaxWidth));
}

bool AppBottomSheetSurface::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  roundedRectPath(cr, get_allocated_width(), get_allocated_height(), AppDialogStyle::kCornerRadius,
                  0);
  setSourceArgb(cr, AppDialogStyle::sheetBackground(UiTheme::instance().theme()));
  cr->fill();
  return Gtk::EventBox::on_draw(cr);
}

}  // namespace quorvel::ui
