#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/defines/curves.h"

namespace quorvel::ui {

// A value that runs between 0 and 1 over a duration, advanced by a widget's frame clock, with an
// easing curve applied on read. A widget that is not shown completes the animation at once.
class Animation {
 public:
  explicit Animation(int durationMs, curves::Curve curve = curves::linear);
  ~Animation();
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  // Moves the raw value from where it is to `target` (0 or 1); the time taken is the duration
  // scaled by the distance. `onFrame` gets the curved value on each frame, `onDone` runs once at
  // the end (not when stopped or restarted).
  void animateTo(Gtk::Widget& clockOwner, double target, std::function<void(double)> onFrame,
                 std::function<void()> onDone = {});
  void forward(Gtk::Widget& owner, std::function<void(double)> f, std::function<void()> d = {}) {
    animateTo(owner, 1.0, std::move(f), std::move(d));
  }
  void reverse(Gtk::Widget& owner, std::function<void(double)> f, std::function<void()> d = {}) {
    animateTo(owner, 0.0, std::move(f), std::move(d));
  }

  // Stops without calling `onDone`; the value stays where it is.
  void stop();
  // Jumps to the target and calls `onFrame` and `onDone`.
  void finish();

  bool running() const { return tickId_ != 0; }
  double rawValue() const { return value_; }
  double value() const { return curve_(value_); }
  void setValue(double raw) { value_ = raw; }

 private:
  bool onTick(const Glib::RefPtr<Gdk::FrameClock>& clock);
  void detach();

  int durationMs_;
  curves::Curve curve_;
  double value_ = 0;
  double from_ = 0;
  double target_ = 0;
  gint64 startUs_ = -1;
  double spanMs_ = 0;
  Gtk::Widget* owner_ = nullptr;
  guint tickId_ = 0;
  sigc::connection unmapped_;
  std::function<void(double)> onFrame_;
  std::function<void()> onDone_;
};

}  // namespace quorvel::ui
