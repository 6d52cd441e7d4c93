/*
 * Drives a value towards a target from a widget's tick callback. animateTo records the start and
 * the callbacks, onTick moves the value linearly, and finish ends the run at the target, whether
 * time ran out or the widget was unmapped. The curve is applied only in value(), so a restart
 * continues from the raw position.
 */
#include "app/ui/components/common/animation.h"

#include <algorithm>
#include <cmath>

namespace quorvel::ui {

Animation::Animation(int durationMs, curves::Curve curve)
    : durationMs_(durationMs), curve_(curve) {}

Animation::~Animation() { detach(); }

void Animation::animateTo(Gtk::Widget& clockOwner, double target,
                          std::function<void(double)> onFrame, std::function<void()> onDone) {
  detach();
  onFrame_ = std::move(onFrame);
  onDone_ = std::move(onDone);
  target_ = target;
  from_ = value_;
  // With a duration of 200 ms, going from 0.25 to 1 takes 150 ms.
  spanMs_ = durationMs_ * std::abs(target_ - from_);
  if (!clockOwner.get_mapped() || spanMs_ <= 0) {
    finish();
    return;
  }
  owner_ = &clockOwner;
  startUs_ = -1;
  tickId_ = clockOwner.add_tick_callback(sigc::mem_fun(*this, &Animation::onTick));
  // An owner that goes away mid-animation ends it where it was heading.
  unmapped_ = clockOwner.signal_unmap().connect([this] { finish(); });
}

bool Animation::onTick(const Glib::RefPtr<Gdk::FrameClock>& clock) {
  const gint64 now = clock->get_frame_time();
  // Time counts from the first frame, so a delay before it does not make the value jump.
  if (startUs_ < 0) startUs_ = now;
  const double t = std::clamp((now - startUs_) / 1000.0 / spanMs_, 0.0, 1.0);
  value_ = from_ + (target_ - from_) * t;
  if (t >= 1.0) {
    // Zeroed before finish, so that detach does not remove the callback as well.
    tickId_ = 0;  // returning false removes the callback
    finish();
    return false;
  }
  if (onFrame_) onFrame_(value());
  return true;
}

void Animation::detach() {
  if (tickId_ != 0 && owner_) owner_->remove_tick_callback(tickId_);
  tickId_ = 0;
  unmapped_.disconnect();
  owner_ = nullptr;
}

void Animation::stop() {
  detach();
  onFrame_ = nullptr;
  onDone_ = nullptr;
}

void Animation::finish() {
  detach();
  value_ = target_;
  // Moved to locals first, so a callback may call animateTo on this object without its new
  // callbacks being overwritten.
  auto frame = std::move(onFrame_);
  auto done = std::move(onDone_);
  onFrame_ = nullptr;
  onDone_ = nullptr;
  if (frame) frame(value());
  if (done) done();
}

}  // namespace quorvel::ui
