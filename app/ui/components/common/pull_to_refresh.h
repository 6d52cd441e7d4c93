#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/common/async/task.h"
#include "app/ui/components/common/alive_token.h"

namespace quorvel::ui {

// A scroll event as pulls read it: its steps (a wheel notch is one), whether it came from a
// touchpad (smooth) and whether it is the end a touchpad sends. None for a sideways scroll.
struct PullScroll {
  double dx = 0;
  double dy = 0;
  bool smooth = false;
  bool stop = false;
};
std::optional<PullScroll> readPullScroll(GdkEventScroll* event);

// A scrolling body that refreshes when pulled down past its top: a touchpad or wheel scroll at
// the top edge, or a drag; F5 and Ctrl+R do the same from the keyboard. A round indicator follows
// the pull and spins until the refresh has completed. The body scrolls even when it is short, so
// the pull always works.
class PullToRefresh : public Gtk::Overlay {
 public:
  // How far a pull must go before letting go refreshes.
  static constexpr double kTriggerDistance = 80;

  PullToRefresh(Gtk::Widget& child, std::function<Task<void>()> onRefresh);
  ~PullToRefresh() override;

  // What a full pull runs; nothing while a refresh is running.
  void refresh();
  bool refreshing() const { return refreshing_; }

  // The pull as the gestures drive it (public so that tests share the path).
  void pullBy(double delta);
  void releasePull();
  double pulled() const { return distance_; }

  Gtk::ScrolledWindow& scroller() { return scroller_; }
  Gtk::Widget& indicator() { return chip_; }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  Task<void> runRefresh();
  bool onScroll(GdkEventScroll* event);
  bool atTop() const;
  void showIndicator();

  std::function<Task<void>()> onRefresh_;
  Gtk::ScrolledWindow scroller_;
  Gtk::EventBox chip_;
  Gtk::Spinner spinner_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  sigc::connection wheelRelease_;
  double distance_ = 0;
  bool pulling_ = false;
  bool refreshing_ = false;
  AliveToken alive_;
};

}  // namespace quorvel::ui
