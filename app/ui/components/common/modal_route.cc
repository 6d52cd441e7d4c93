#include "app/ui/components/common/modal_route.h"

#include <gdk/gdkkeysyms.h>

#include "app/defines/curves.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/backdrop_blur.h"

namespace quorvel::ui {
namespace {

constexpr const char* kInitialFocusKey = "quorvel-initial-focus";

// The marked widget inside `root` that can take the focus now, or nullptr.
Gtk::Widget* markedInitialFocus(Gtk::Widget& root) {
  if (!root.get_mapped()) return nullptr;
  if (g_object_get_data(G_OBJECT(root.gobj()), kInitialFocusKey) && root.get_can_focus() &&
      root.is_sensitive()) {
    return &root;
  }
  auto* container = dynamic_cast<Gtk::Container*>(&root);
  if (!container) return nullptr;
  for (Gtk::Widget* child : container->get_children()) {
    if (Gtk::Widget* found = markedInitialFocus(*child)) return found;
  }
  return nullptr;
}

Gtk::Widget* focusOf(Gtk::Widget& widget) {
  auto* window = dynamic_cast<Gtk::Window*>(widget.get_toplevel());
  return window ? window->get_focus() : nullptr;
}

bool within(const Gtk::Widget* widget, Gtk::Widget& root) {
  return widget && (widget == &root || widget->is_ancestor(root));
}

// Forgets where the focus sat inside `root`, so that moving it starts again at one end.
void forgetFocusChain(Gtk::Widget* focus, Gtk::Widget& root) {
  if (!focus || !focus->is_ancestor(root)) return;
  for (Gtk::Widget* w = focus; w != &root; w = w->get_parent()) {
    gtk_container_set_focus_child(GTK_CONTAINER(w->get_parent()->gobj()), nullptr);
  }
}

}  // namespace

void setInitialFocus(Gtk::Widget& widget) {
  g_object_set_data(G_OBJECT(widget.gobj()), kInitialFocusKey, GINT_TO_POINTER(1));
}

ModalRoute::ModalRoute(AppOverlay& overlay, Gtk::Widget& content, RouteOptions options,
                       std::function<void()> onDismiss)
    : overlay_(overlay),
      owner_(options.owner ? options.owner : overlay.currentRoute()),
      content_(&content),
      options_(std::move(options)),
      onDismiss_(std::move(onDismiss)),
      animation_(options_.transitionMs, curves::linear) {
  get_style_context()->add_class("app-modal-route");
  set_app_paintable(true);
  set_visible_window(true);
  set_above_child(false);
  set_can_focus(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::KEY_PRESS_MASK);
  set_hexpand(true);
  set_vexpand(true);
  if (options_.placement == RoutePlacement::bottom) {
    content.set_valign(Gtk::ALIGN_END);
    content.set_halign(Gtk::ALIGN_CENTER);
  } else {
    content.set_valign(Gtk::ALIGN_CENTER);
    content.set_halign(Gtk::ALIGN_CENTER);
  }
  add(content);
  content.show();
  if (options_.fadeContent) content.set_opacity(0);
  if (auto* window = dynamic_cast<Gtk::Window*>(overlay.get_toplevel())) {
    if (Gtk::Widget* focus = window->get_focus()) {
      previousFocusRaw_ = focus;
      previousFocusGone_ = focus->signal_unrealize().connect([this] {
        previousFocusRaw_ = nullptr;
        previousFocusGone_.disconnect();
      });
    }
  }
  overlay.addToLayer(*this, OverlayLayer::modal);
}

ModalRoute::~ModalRoute() {
  focusTrap_.disconnect();
  removal_.disconnect();
  snapshot_.disconnect();
  animation_.stop();
  previousFocusGone_.disconnect();
  if (!closing_ && onDestroyedOpen) onDestroyedOpen();
}

void ModalRoute::on_map() {
  Gtk::EventBox::on_map();
  if (opened_) return;
  opened_ = true;
  // The blur samples what lies below the route once it is laid out and drawn: a page pushed just
  // before has no allocation to draw yet. The barrier starts clear, so the first frame needs none.
  if (auto clock = get_frame_clock()) {
    snapshot_ = clock->signal_paint().connect(
        [this] {
          snapshot_.disconnect();
          if (closing_) return;
          // Without the blur the copy is taken at full size: it only stands in for the page
          // behind, which is insensitive (greyed) while the route covers it.
          blurred_ = overlay_.snapshotBelow(this, options_.blurBackdrop ? kBackdropScale : 1);
          if (options_.blurBackdrop) blurBackdrop(blurred_, 12);
          queue_draw();
          updateCovering();
        },
        true);
  }
  focusInitial();
  // Keyboard focus stays inside the top route: whatever takes it elsewhere (a page reloading
  // behind, a click on the title bar) gives it back.
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    focusTrap_ = window->signal_set_focus().connect([this](Gtk::Widget* focus) {
      if (closing_ || within(focus, *this) || !focus) return;
      if (overlay_.topOpenModal() != this || overlay_.aboveModals(*focus)) return;
      Glib::signal_idle().connect(
          sigc::bind_return(sigc::mem_fun(*this, &ModalRoute::refocus), false));
    });
  }
  animation_.forward(
      *this, [this](double t) { onFrame(t); },
      [this] {
        shown_ = true;
        updateCovering();
      });
}

void ModalRoute::focusInitial() {
  Gtk::Widget* focus = focusOf(*this);
  if (Gtk::Widget* marked = markedInitialFocus(*content_)) {
    if (marked != focus) marked->grab_focus();
    return;
  }
  // A content that placed the focus itself while it was being shown keeps it there.
  if (focus && focus->is_ancestor(*content_)) return;
  grab_focus();
  content_->child_focus(Gtk::DIR_TAB_FORWARD);
}

void ModalRoute::refocus() {
  if (!closing_ && !within(focusOf(*this), *this)) focusInitial();
}

bool ModalRoute::on_focus(Gtk::DirectionType direction) {
  // The default of a focusable container takes the focus itself and never looks inside.
  if (closing_) return false;
  if (content_->child_focus(direction)) return true;
  if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD) return false;
  // Past the last control (or before the first): around to the other end.
  Gtk::Widget* focus = focusOf(*this);
  forgetFocusChain(focus, *content_);
  if (content_->child_focus(direction)) return true;
  // Nothing else to focus: the focus stays, or the route holds it (Escape still works).
  if (!within(focus, *this)) grab_focus();
  return true;
}

void ModalRoute::updateCovering() {
  // Dimming what lies behind would show until the blurred copy hides it.
  const bool covering = shown_ && blurred_ && !closing_;
  if (covering == covering_) return;
  covering_ = covering;
  overlay_.updateInert();
}

void ModalRoute::onFrame(double t) {
  if (options_.fadeContent) content_->set_opacity(curves::easeOut(t));
  queue_draw();
}

double ModalRoute::blurSigma() const {
  return options_.blurBackdrop ? AppDialogStyle::barrierBlurSigma(animation_.value()) : 0;
}

bool ModalRoute::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int w = get_allocated_width();
  const int h = get_allocated_height();
  // The copy of what lies behind fades in and out with the barrier.
  const double shown =
      AppDialogStyle::barrierBlurSigma(animation_.value()) / AppDialogStyle::kBlurSigma;
  if (shown > 0 && blurred_) paintBlurred(cr, blurred_, w, h, shown);
  const double t = animation_.value();
  const color::Argb barrier = options_.barrierColor;
  cr->set_source_rgba(color::redOf(barrier) / 255.0, color::greenOf(barrier) / 255.0,
                      color::blueOf(barrier) / 255.0, color::alphaOf(barrier) / 255.0 * t);
  cr->paint();
  if (options_.enterScale >= 1 || animation_.rawValue() >= 1) return Gtk::EventBox::on_draw(cr);
  // Input keeps the final geometry; only the drawing grows into place.
  const double scale =
      options_.enterScale + (1 - options_.enterScale) * curves::easeOutBack(animation_.rawValue());
  const Gtk::Allocation mine = get_allocation();
  const Gtk::Allocation inner = content_->get_allocation();
  const double cx = inner.get_x() - mine.get_x() + inner.get_width() / 2.0;
  const double cy = inner.get_y() - mine.get_y() + inner.get_height() / 2.0;
  cr->save();
  cr->translate(cx, cy);
  cr->scale(scale, scale);
  cr->translate(-cx, -cy);
  Gtk::EventBox::on_draw(cr);
  cr->restore();
  return true;
}

bool ModalRoute::on_button_press_event(GdkEventButton* event) {
  if (closing_ || event->type != GDK_BUTTON_PRESS) return true;
  // Presses inside the content that no child took are not barrier taps. One that comes up from a
  // child's own window (a text view's) is inside, and its coordinates are that window's.
  GtkWidget* target = gtk_get_event_widget(reinterpret_cast<GdkEvent*>(event));
  if (target && gtk_widget_is_ancestor(target, GTK_WIDGET(content_->gobj()))) return true;
  const Gtk::Allocation mine = get_allocation();
  const Gtk::Allocation inner = content_->get_allocation();
  const int x = static_cast<int>(event->x) + mine.get_x();
  const int y = static_cast<int>(event->y) + mine.get_y();
  const bool inside = x >= inner.get_x() && x < inner.get_x() + inner.get_width() &&
                      y >= inner.get_y() && y < inner.get_y() + inner.get_height();
  if (!inside) barrierTapped();
  return true;
}

bool ModalRoute::on_key_press_event(GdkEventKey* event) {
  if (Gtk::EventBox::on_key_press_event(event)) return true;
  if (event->keyval == GDK_KEY_Escape) {
    barrierTapped();
    return true;
  }
  return false;
}

void ModalRoute::ownerGone() {
  owner_ = nullptr;
  if (closing_) return;
  if (onDismiss_) {
    onDismiss_();
  } else {
    close();
  }
}

void ModalRoute::barrierTapped() {
  if (closing_) return;
  if (options_.onBarrierTap) {
    options_.onBarrierTap();
    return;
  }
  if (options_.barrierDismissible && onDismiss_) onDismiss_();
}

void ModalRoute::close() {
  if (closing_) return;
  closing_ = true;
  focusTrap_.disconnect();
  covering_ = false;
  if (overlay_.tearingDown() || gobj() == nullptr) {
    // Nothing is left to fade, to uncover or to give the focus back to.
    animation_.stop();
    snapshot_.disconnect();
    previousFocusGone_.disconnect();
    previousFocusRaw_ = nullptr;
    return;
  }
  // What lies behind is within reach again before the focus goes back to it.
  overlay_.updateInert();
  if (previousFocusRaw_) {
    previousFocusRaw_->grab_focus();
    previousFocusGone_.disconnect();
    previousFocusRaw_ = nullptr;
  }
  set_sensitive(false);
  // While it fades out, a click meant for what lies behind reaches it instead of being lost on an
  // insensitive window.
  overlay_.set_overlay_pass_through(*this, true);
  if (auto window = get_window()) gdk_window_set_pass_through(window->gobj(), TRUE);
  animation_.reverse(
      *this, [this](double t) { onFrame(t); },
      [this] {
        // Removing the managed route frees it; nothing of `this` is touched afterwards. The
        // overlay may go first (the window closing within the fade): then nothing is left to do.
        removal_ = Glib::signal_idle().connect(sigc::track_obj(
            [this] {
              overlay_.removeFromLayer(*this);
              return false;
            },
            overlay_));
      });
}

}  // namespace quorvel::ui
