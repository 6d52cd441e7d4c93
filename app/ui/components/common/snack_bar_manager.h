#pragma once

#include <gtkmm.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>

namespace quorvel::ui {

class AppOverlay;

struct SnackBar {
  std::string text = {};
  std::string actionLabel = {};       // empty: no action
  std::function<void()> action = {};  // runs once, then the snack bar hides
  bool floating = true;               // floats above the bottom with margins; else spans the width
  bool persist = false;               // stays until dismissed, replaced or its action is used
  int durationMs = 4000;
};

// Shows one snack bar at a time at the bottom of the overlay; later ones wait in turn.
class SnackBarManager {
 public:
  explicit SnackBarManager(AppOverlay& overlay);
  ~SnackBarManager();

  void show(SnackBar bar);
  // Hides the one on screen (the next queued one follows).
  void hideCurrent();
  // Hides the one on screen and drops the queue.
  void clear();

  bool showing() const { return current_.has_value(); }
  const SnackBar* current() const { return current_ ? &*current_ : nullptr; }
  std::size_t queued() const { return queue_.size(); }
  // The widget on screen (tests press its action button).
  Gtk::Widget* currentWidget() const { return widget_; }
  Gtk::Button* actionButton() const { return actionButton_; }

 private:
  void showNext();
  void removeWidget();

  AppOverlay& overlay_;
  std::optional<SnackBar> current_;
  std::deque<SnackBar> queue_;
  Gtk::Widget* widget_ = nullptr;
  Gtk::Button* actionButton_ = nullptr;
  sigc::connection timer_;
};

}  // namespace quorvel::ui
