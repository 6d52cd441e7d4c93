#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "app/ui/components/common/animation.h"

namespace quorvel::ui {

// Wraps one task row so that moving it to the left toggles the task's completion: a pointer drag
// or a touchpad's two-finger swipe. The row only moves; what completing means is the caller's
// `onComplete`. While the row is moved, `paintBackground` fills the uncovered area.
class SwipeToComplete : public Gtk::EventBox {
 public:
  static constexpr double kCompleteFraction = 0.4;
  static constexpr double kFlingSpeed = -50;  // px/s, leftward
  static constexpr int kSpringBackMs = 220;

  using Paint = std::function<void(const Cairo::RefPtr<Cairo::Context>&, int width, int height)>;
  SwipeToComplete();
  ~SwipeToComplete() override;

  std::function<void()> onComplete;
  Paint paintBackground;
  // Presses inside this widget (a drag handle) are never swipes.
  Gtk::Widget* excluded = nullptr;

  double offset() const { return offset_; }
  bool springingBack() const { return spring_.running(); }

  // The gesture steps (public so that tests, the pointer and the touchpad share one path).
  void dragBy(double dx);
  // `velocity` in px/s (negative is leftward).
  void endDrag(double velocity);
  void cancelDrag();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_scroll_event(GdkEventScroll* event) override;

 private:
  void setOffset(double offset);
  void release();
  void sample(double position);
  double velocity() const;
  void finishScrollSwipe();

  double offset_ = 0;
  Animation spring_{kSpringBackMs, curves::easeOutCubic};
  double springFrom_ = 0;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  bool claimed_ = false;
  double lastDx_ = 0;
  // Recent (time in µs, position) pairs of the gesture, for the release speed.
  std::vector<std::pair<int64_t, double>> samples_;
  double scrollPosition_ = 0;
  bool scrolling_ = false;
  sigc::connection scrollEnd_;
};

}  // namespace quorvel::ui
