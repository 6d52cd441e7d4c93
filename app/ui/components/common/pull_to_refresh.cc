/*
 * Turns drags, wheel notches and touchpad scrolls at the top edge into one pull distance, and runs
 * the page's refresh coroutine when the pull is let go far enough. Input feeds pullBy and ends in
 * releasePull, which either starts refresh() or hides the indicator; a timer ends scroll pulls
 * that send no end of their own. showIndicator derives the chip's look from the distance and the
 * refreshing flag alone.
 */
#include "app/ui/components/common/pull_to_refresh.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/common/async/spawn.h"

namespace quorvel::ui {

namespace {
// A wheel notch moves this far; a pull by wheel or touchpad ends when the scrolling pauses.
constexpr double kRefreshWheelStep = 40;
// Pixels per unit of smooth scrolling: eight units reach the trigger distance of 80, where two
// wheel notches do.
constexpr double kRefreshSmoothStep = 10;
constexpr int kRefreshReleaseMs = 250;
constexpr int kIndicatorSize = 36;
}  // namespace

PullToRefresh::PullToRefresh(Gtk::Widget& child, std::function<Task<void>()> onRefresh)
    : onRefresh_(std::move(onRefresh)) {
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller_.add(child);
  scroller_.add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  // Connected ahead of the default handler, so returning true keeps a scroll that feeds the pull
  // from also moving the body.
  scroller_.signal_scroll_event().connect(sigc::mem_fun(*this, &PullToRefresh::onScroll), false);
  add(scroller_);

  drag_ = Gtk::GestureDrag::create(scroller_);
  drag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  drag_->signal_drag_begin().connect([this](double, double) { pulling_ = false; });
  drag_->signal_drag_update().connect([this](double dx, double dy) {
    // A pull starts only on a mostly vertical downward drag at the top; once started, it goes on
    // even if the pointer drifts sideways.
    if (!pulling_ && dy > 0 && std::abs(dy) > std::abs(dx) && atTop()) pulling_ = true;
    // dy counts from the start of the drag while pullBy takes a change: at distance 30, a dy of 50
    // passes 20.
    if (pulling_) pullBy(std::max(0.0, dy) - distance_);
  });
  drag_->signal_drag_end().connect([this](double, double) {
    if (pulling_) releasePull();
  });

  chip_.set_halign(Gtk::ALIGN_CENTER);
  chip_.set_valign(Gtk::ALIGN_START);
  chip_.set_size_request(kIndicatorSize, kIndicatorSize);
  chip_.get_style_context()->add_class("app-pull-hint");
  spinner_.set_margin_start(8);
  spinner_.set_margin_end(8);
  spinner_.set_margin_top(8);
  spinner_.set_margin_bottom(8);
  chip_.add(spinner_);
  spinner_.show();
  // Keeps a show_all() on the page from revealing the idle indicator.
  chip_.set_no_show_all(true);
  add_overlay(chip_);
  set_overlay_pass_through(chip_, true);
  set_can_focus(false);
  scroller_.show();
}

PullToRefresh::~PullToRefresh() {
  alive_.invalidate();
  wheelRelease_.disconnect();
}

bool PullToRefresh::atTop() const {
  auto adjustment = scroller_.get_vadjustment();
  return adjustment->get_value() <= adjustment->get_lower() + 0.5;
}

void PullToRefresh::pullBy(double delta) {
  if (refreshing_) return;
  pulling_ = true;
  // The cap at twice the trigger keeps a very long pull from needing an equally long way back to
  // disarm.
  distance_ = std::clamp(distance_ + delta, 0.0, kTriggerDistance * 2);
  showIndicator();
}

void PullToRefresh::releasePull() {
  wheelRelease_.disconnect();
  // Read before the reset below clears both values. A pull of 79 is dropped, one of 80 refreshes.
  const bool armed = pulling_ && distance_ >= kTriggerDistance;
  pulling_ = false;
  distance_ = 0;
  if (armed) {
    refresh();
  } else {
    showIndicator();
  }
}

void PullToRefresh::refresh() {
  if (refreshing_ || !onRefresh_) return;
  spawn(runRefresh(), "refreshing a page");
}

Task<void> PullToRefresh::runRefresh() {
  // Taken before the await; afterwards members may be touched only if the watch still holds.
  auto watch = alive_.watch();
  refreshing_ = true;
  showIndicator();
  // The page's own work: the indicator stays until it is done, whatever its outcome.
  std::function<Task<void>()> work = onRefresh_;
  std::exception_ptr failure;
  try {
    // Runs the local copy, since the widget and its onRefresh_ may be destroyed while the work is
    // awaited.
    co_await work();
  } catch (...) {
    failure = std::current_exception();
  }
  if (watch) {
    refreshing_ = false;
    showIndicator();
  }
  // Rethrown only after the indicator is reset, so a failed refresh does not leave it spinning.
  if (failure) std::rethrow_exception(failure);
}

std::optional<PullScroll> readPullScroll(GdkEventScroll* event) {
  PullScroll scroll;
  if (event->direction == GDK_SCROLL_SMOOTH) {
    scroll.smooth = true;
    scroll.dx = event->delta_x;
    scroll.dy = event->delta_y;
    scroll.stop = gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(event));
  } else if (event->direction == GDK_SCROLL_UP) {
    scroll.dy = -1;
  } else if (event->direction == GDK_SCROLL_DOWN) {
    scroll.dy = 1;
  } else {
    return std::nullopt;
  }
  // A stop is let through whatever its deltas, or a pull could miss its end.
  if (!scroll.stop && std::abs(scroll.dx) > std::abs(scroll.dy)) return std::nullopt;
  return scroll;
}

bool PullToRefresh::onScroll(GdkEventScroll* event) {
  const std::optional<PullScroll> scroll = readPullScroll(event);
  if (!scroll) return false;
  if (scroll->stop) {
    if (pulling_) releasePull();
    return false;
  }
  const double dy = scroll->dy;
  // Upward scrolling has a negative dy. A new pull needs that and the top edge; a running one
  // takes both directions.
  if (refreshing_ || (!pulling_ && (dy >= 0 || !atTop()))) return false;
  pullBy(-dy * (scroll->smooth ? kRefreshSmoothStep : kRefreshWheelStep));
  if (distance_ <= 0) {
    releasePull();
    return false;
  }
  // Wheel notches carry no end, and a touchpad may not send one: a pause lets the pull go.
  wheelRelease_.disconnect();
  // Bound to return false, so the timer fires once; each further step replaces it.
  wheelRelease_ = Glib::signal_timeout().connect(
      sigc::bind_return(sigc::mem_fun(*this, &PullToRefresh::releasePull), false),
      kRefreshReleaseMs);
  return true;
}

bool PullToRefresh::on_key_press_event(GdkEventKey* event) {
  const bool controlR = (event->state & GDK_CONTROL_MASK) != 0 &&
                        (event->keyval == GDK_KEY_r || event->keyval == GDK_KEY_R);
  if (event->keyval == GDK_KEY_F5 || controlR) {
    refresh();
    return true;
  }
  return Gtk::Overlay::on_key_press_event(event);
}

void PullToRefresh::showIndicator() {
  if (!refreshing_ && distance_ <= 0) {
    spinner_.stop();
    chip_.hide();
    return;
  }
  const double t = refreshing_ ? 1.0 : std::min(1.0, distance_ / kTriggerDistance);
  chip_.set_opacity(t);
  // At distance 40, t is 0.5: the chip is half opaque with a top margin of 20.
  chip_.set_margin_top(static_cast<int>(std::lround(8 + 24 * t)));
  if (refreshing_) {
    spinner_.start();
  } else {
    spinner_.stop();
  }
  chip_.show();
}

}  // namespace quorvel::ui
