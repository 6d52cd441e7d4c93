/*
 * Computes fading colours from timestamps instead of stepping them: at() notes in a slot when its
 * target changed, and valueOf derives the colour from the time passed since then. The at() without
 * a time also starts a tick callback on the owner, which asks for redraws until the slots have
 * arrived. The destructor removes a running callback, because its lambda holds this.
 */
#include "app/ui/views/events/colour_transitions.h"

#include <algorithm>

#include "app/common/color/color_utils.h"

namespace quorvel::ui {

ColourTransitions::ColourTransitions(Gtk::Widget& owner, int durationMs)
    : owner_(owner), durationUs_(std::max(1, durationMs) * gint64{1000}) {}

ColourTransitions::~ColourTransitions() {
  if (tick_ != 0) owner_.remove_tick_callback(tick_);
}

gint64 ColourTransitions::now() const {
  auto clock = owner_.get_frame_clock();
  return clock ? clock->get_frame_time() : g_get_monotonic_time();
}

Argb ColourTransitions::valueOf(const Slot& slot, gint64 nowUs) const {
  const double t = std::clamp(
      static_cast<double>(nowUs - slot.startUs) / static_cast<double>(durationUs_), 0.0, 1.0);
  return t >= 1 ? slot.to : color::lerpArgb(slot.from, slot.to, t);
}

Argb ColourTransitions::at(int slot, Argb target) {
  const gint64 time = now();
  const Argb value = at(slot, target, time);
  if (tick_ == 0 && moving(time) && owner_.get_mapped()) {
    tick_ = owner_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>& clock) {
      // The redraw is queued before the check, so the final colour is painted too; tick_ is zeroed
      // because returning false makes GTK drop the callback.
      owner_.queue_draw();
      if (moving(clock->get_frame_time())) return true;
      tick_ = 0;
      return false;
    });
  }
  return value;
}

Argb ColourTransitions::at(int slot, Argb target, gint64 nowUs) {
  auto found = slots_.find(slot);
  if (found == slots_.end()) {
    // Dated one full duration back, a new slot counts as arrived and starts no ticking.
    slots_.emplace(slot, Slot{target, target, nowUs - durationUs_});
    return target;
  }
  Slot& s = found->second;
  if (s.to != target) {
    // From wherever it is now, so a change during a change does not jump.
    s.from = valueOf(s, nowUs);
    s.to = target;
    s.startUs = nowUs;
  }
  return valueOf(s, nowUs);
}

bool ColourTransitions::moving(gint64 nowUs) const {
  return std::any_of(slots_.begin(), slots_.end(),
                     [&](const auto& entry) { return nowUs - entry.second.startUs < durationUs_; });
}

}  // namespace quorvel::ui
