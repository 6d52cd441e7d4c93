/*
 * Measures widgets against their window and turns pointer drags into horizontal gestures. The
 * layout queries climb from a widget to its toplevel or to an enclosing TopBarOverlap and answer
 * false or 0 before realization, so ask again once the window is up. ChildSizedBin hands size
 * requests and its allocation straight to its visible child. The two drag recognisers carry state
 * between the signals of one drag: the begin handler resets it, later signals set it, and the end
 * of the drag uses it.
 */
#include "app/ui/components/common/layout_helpers.h"

#include <cmath>

#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

double desktopLayoutBreakpointOf(const Gtk::Widget&) {
  return UiTheme::instance().desktopLayoutBreakpoint();
}

// A negative limit leaves that side's settings untouched, so the defaults turn on height
// propagation without a cap and no width propagation.
void growWithContent(Gtk::ScrolledWindow& scroller, int maxHeight, int maxWidth) {
  scroller.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller.set_propagate_natural_height(true);
  if (maxHeight >= 0) scroller.set_max_content_height(maxHeight);
  if (maxWidth >= 0) {
    scroller.set_propagate_natural_width(true);
    scroller.set_max_content_width(maxWidth);
  }
}

bool isCompactLayoutOf(const Gtk::Widget& context) {
  const Gtk::Widget* top = const_cast<Gtk::Widget&>(context).get_toplevel();
  // An unrealized toplevel has no meaningful width yet, so it counts as not compact.
  if (!top || !top->get_realized()) return false;
  return isCompactLayout(top->get_allocated_width(), desktopLayoutBreakpointOf(context));
}

void TopBarOverlap::setOverlap(double overlap) {
  const bool changed = overlap != overlap_ || std::isnan(overlap) || std::isnan(overlap_);
  overlap_ = overlap;
  // The value is stored before the signal goes out, so a handler that reads overlap() gets the new
  // one. Setting 40 over 40 emits nothing.
  if (changed) changed_.emit();
}

double TopBarOverlap::overlapOf(const Gtk::Widget& element) {
  auto& el = const_cast<Gtk::Widget&>(element);
  TopBarOverlap* scope = nullptr;
  // The search starts at the parent and stops at the nearest scope: a TopBarOverlap asked about
  // itself answers from one further out, or 0.
  for (Gtk::Widget* w = el.get_parent(); w; w = w->get_parent()) {
    if ((scope = dynamic_cast<TopBarOverlap*>(w))) break;
  }
  if (!scope) return 0;
  if (!scope->get_realized() || !el.get_realized()) return 0;
  int x = 0, y = 0;
  // y becomes the element's top measured from the scope's top, so 20 for an element 20 pixels
  // down. The result changes as the element scrolls.
  if (!el.translate_coordinates(*scope, 0, 0, x, y)) return 0;
  return topBarOverlapOf(scope->overlap(), 0, y);
}

void ChildSizedBin::on_size_allocate(Gtk::Allocation& allocation) {
  // The bin records its allocation even when the child is hidden or absent. Without a window of
  // its own, parent and child share coordinates, so the child gets the same rectangle, x and y
  // included.
  set_allocation(allocation);
  if (Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->size_allocate(allocation);
  }
}

void ChildSizedBin::get_preferred_width_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->get_preferred_width(minimum, natural);
  }
}

void ChildSizedBin::get_preferred_height_vfunc(int& minimum, int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->get_preferred_height(minimum, natural);
  }
}

void ChildSizedBin::get_preferred_height_for_width_vfunc(int width, int& minimum,
                                                         int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->get_preferred_height_for_width(width, minimum, natural);
  }
}

void ChildSizedBin::get_preferred_width_for_height_vfunc(int height, int& minimum,
                                                         int& natural) const {
  minimum = natural = 0;
  if (const Gtk::Widget* child = get_child(); child && child->get_visible()) {
    child->get_preferred_width_for_height(height, minimum, natural);
  }
}

ContentSwipeDetector::ContentSwipeDetector(Gtk::Widget& area,
                                           std::function<void(ContentSwipe)> onSwipe,
                                           double edgeInset, bool avoidEdges)
    : area_(area), onSwipe_(std::move(onSwipe)), edgeInset_(edgeInset), avoidEdges_(avoidEdges) {
  drag_ = Gtk::GestureDrag::create(area);
  drag_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  swipe_ = Gtk::GestureSwipe::create(area);
  swipe_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  swipe_->signal_swipe().connect([this](double vx, double) { velocityX_ = vx; });
  // Cleared at each start, so a drag that produces no swipe signal is judged with velocity 0 and
  // not with that of the drag before.
  drag_->signal_drag_begin().connect([this](double, double) { velocityX_ = 0; });
  drag_->signal_drag_end().connect([this](double dx, double) {
    // The start point is relative to the area but the width used below is the window's, so the
    // start is moved into window coordinates: 30 in an area that begins at 200 becomes 230.
    double startX = 0, startY = 0;
    drag_->get_start_point(startX, startY);
    int wx = 0, wy = 0;
    Gtk::Widget* top = area_.get_toplevel();
    area_.translate_coordinates(*top, static_cast<int>(startX), static_cast<int>(startY), wx, wy);
    // The swipe gesture reports its velocity after the drag ends; read it on idle.
    resolve_.disconnect();
    resolve_ = Glib::signal_idle().connect(
        [this, start = static_cast<double>(wx), dx, width = top->get_allocated_width()] {
          // The end position is start plus dx: 230 with a dx of -100 ends at 130.
          const ContentSwipe result =
              resolveContentSwipe(start + dx, start, avoidEdges_, width, edgeInset_, velocityX_);
          if (result != ContentSwipe::none && onSwipe_) onSwipe_(result);
          return false;
        });
  });
}

// The idle callback captures this, so a pending one must not outlive the detector.
ContentSwipeDetector::~ContentSwipeDetector() { resolve_.disconnect(); }

LeftwardDragGestureRecognizer::LeftwardDragGestureRecognizer(
    Gtk::Widget& widget, std::function<void(double dx)> onUpdate,
    std::function<void(double dx, bool accepted)> onEnd) {
  drag_ = Gtk::GestureDrag::create(widget);
  drag_->set_propagation_phase(Gtk::PHASE_BUBBLE);
  drag_->signal_drag_begin().connect([this](double, double) { accepted_ = false; });
  drag_->signal_drag_update().connect([this, &widget, onUpdate](double dx, double dy) {
    // Used only when the widget has no settings to ask.
    int threshold = 8;
    if (auto settings = widget.get_settings())
      threshold = settings->property_gtk_dnd_drag_threshold();
    if (!accepted_) {
      // Mostly vertical movement stays with the scroller.
      if (std::abs(dy) > std::abs(dx) && std::abs(dy) > threshold) {
        drag_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
        return;
      }
      if (!acceptsLeftwardDrag(dx, threshold)) return;
      // Acceptance holds for the rest of the drag: moving back right or vertically still reports
      // updates.
      accepted_ = true;
      drag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
    }
    if (onUpdate) onUpdate(dx);
  });
  drag_->signal_drag_end().connect([this, onEnd](double dx, double) {
    // Also reached by drags that were not accepted, which had no onUpdate call; onEnd has to look
    // at its second argument.
    if (onEnd) onEnd(dx, accepted_);
    accepted_ = false;
  });
}

}  // namespace quorvel::ui
