#include "app/ui/views/tasks/swipe_to_complete.h"

#include <algorithm>
#include <cmath>

#include "app/defines/layout_rules.h"

namespace quorvel::ui {
namespace {

// Touchpad scroll units to logical pixels: one unit is about a tenth of a finger's travel.
constexpr double kScrollUnit = 10;
// A touchpad swipe that sends no stop event ends after this long without movement.
constexpr int kScrollEndMs = 150;
// The release speed is measured over the last part of the movement.
constexpr int64_t kVelocityWindowUs = 100'000;

}  // namespace

SwipeToComplete::SwipeToComplete() {
  set_visible_window(false);
  // The whole area takes hits, transparent parts of the row included.
  set_above_child(false);
  add_events(Gdk::SMOOTH_SCROLL_MASK | Gdk::SCROLL_MASK);
  drag_ = Gtk::GestureDrag::create(*this);
  // Capture: the drag sees presses on the row's own buttons too and takes them over only once
  // the pointer has moved left.
  drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag_->signal_drag_begin().connect([this](double x, double y) {
    claimed_ = false;
    lastDx_ = 0;
    samples_.clear();
    if (excluded && excluded->get_mapped()) {
      int ex = 0, ey = 0;
      if (translate_coordinates(*excluded, static_cast<int>(x), static_cast<int>(y), ex, ey) &&
          ex >= 0 && ey >= 0 && ex < excluded->get_allocated_width() &&
          ey < excluded->get_allocated_height()) {
        drag_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
      }
    }
  });
  drag_->signal_drag_update().connect([this](double dx, double dy) {
    int threshold = 8;
    if (auto settings = get_settings()) threshold = settings->property_gtk_dnd_drag_threshold();
    if (!claimed_) {
      if (std::abs(dy) > std::abs(dx) && std::abs(dy) > threshold) {
        drag_->set_state(Gtk::EVENT_SEQUENCE_DENIED);
        return;
      }
      if (!acceptsLeftwardDrag(dx, threshold)) return;
      claimed_ = true;
      drag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
      lastDx_ = 0;
    }
    sample(dx);
    dragBy(dx - lastDx_);
    lastDx_ = dx;
  });
  drag_->signal_drag_end().connect([this](double, double) {
    if (!claimed_) return;
    claimed_ = false;
    // Taken at the release itself: a finger held still before it lets go moves at 0 px/s.
    sample(lastDx_);
    endDrag(velocity());
  });
  drag_->signal_cancel().connect([this](GdkEventSequence*) {
    if (!claimed_) return;
    claimed_ = false;
    cancelDrag();
  });
}

SwipeToComplete::~SwipeToComplete() { scrollEnd_.disconnect(); }

void SwipeToComplete::dragBy(double dx) {
  spring_.stop();
  setOffset(std::min(0.0, offset_ + dx));
}

void SwipeToComplete::endDrag(double speed) {
  const double width = std::max(1, get_allocated_width());
  if (-offset_ >= width * kCompleteFraction || speed <= kFlingSpeed) {
    if (onComplete) onComplete();
  }
  release();
}

void SwipeToComplete::cancelDrag() { release(); }

void SwipeToComplete::release() {
  if (offset_ == 0) return;
  springFrom_ = offset_;
  spring_.stop();
  spring_.setValue(0);
  spring_.forward(*this, [this](double t) { setOffset(springFrom_ * (1 - t)); });
}

void SwipeToComplete::setOffset(double offset) {
  if (offset == offset_) return;
  offset_ = offset;
  queue_resize_no_redraw();
  queue_draw();
}

void SwipeToComplete::sample(double position) {
  const int64_t now = g_get_monotonic_time();
  samples_.emplace_back(now, position);
  std::erase_if(samples_, [now](const auto& s) { return now - s.first > kVelocityWindowUs; });
}

double SwipeToComplete::velocity() const {
  if (samples_.size() < 2) return 0;
  const auto& [t0, p0] = samples_.front();
  const auto& [t1, p1] = samples_.back();
  if (t1 <= t0) return 0;
  return (p1 - p0) / (static_cast<double>(t1 - t0) / 1e6);
}

void SwipeToComplete::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::EventBox::on_size_allocate(allocation);
  if (Gtk::Widget* child = get_child(); child && child->get_visible() && offset_ != 0) {
    Gtk::Allocation moved = child->get_allocation();
    moved.set_x(moved.get_x() + static_cast<int>(std::lround(offset_)));
    child->size_allocate(moved);
  }
}

bool SwipeToComplete::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  cr->save();
  cr->rectangle(0, 0, width, height);
  cr->clip();
  if (offset_ < 0 && paintBackground) {
    cr->save();
    paintBackground(cr, width, height);
    cr->restore();
  }
  Gtk::EventBox::on_draw(cr);
  cr->restore();
  return false;
}

bool SwipeToComplete::on_scroll_event(GdkEventScroll* event) {
  if (event->direction != GDK_SCROLL_SMOOTH) return false;
  const bool stop = gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(event));
  if (!scrolling_) {
    // Only a mostly horizontal movement is a swipe; the rest scrolls the list.
    if (stop || std::abs(event->delta_x) <= std::abs(event->delta_y)) return false;
    scrolling_ = true;
    scrollPosition_ = 0;
    samples_.clear();
  }
  scrollEnd_.disconnect();
  if (stop) {
    finishScrollSwipe();
    return true;
  }
  // Content follows the fingers: a scroll to the right moves the row to the left.
  const double dx = -event->delta_x * kScrollUnit;
  scrollPosition_ += dx;
  sample(scrollPosition_);
  dragBy(dx);
  scrollEnd_ = Glib::signal_timeout().connect(
      [this] {
        finishScrollSwipe();
        return false;
      },
      kScrollEndMs);
  return true;
}

void SwipeToComplete::finishScrollSwipe() {
  scrollEnd_.disconnect();
  if (!scrolling_) return;
  scrolling_ = false;
  sample(scrollPosition_);
  endDrag(velocity());
}

}  // namespace quorvel::ui
