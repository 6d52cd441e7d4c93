#pragma once

#include <gtkmm.h>

#include <memory>

namespace quorvel::ui {

// Tells whether a widget a flow was started from still exists (the "still mounted" check of a
// flow that outlives its await). Lives on the flow's frame; not copied.
class WidgetWatch {
 public:
  explicit WidgetWatch(Gtk::Widget& widget) : widget_(&widget), gone_(std::make_unique<bool>()) {
    widget.add_destroy_notify_callback(gone_.get(), &WidgetWatch::markGone);
  }
  ~WidgetWatch() {
    if (!*gone_) widget_->remove_destroy_notify_callback(gone_.get());
  }
  WidgetWatch(const WidgetWatch&) = delete;
  WidgetWatch& operator=(const WidgetWatch&) = delete;

  bool alive() const { return !*gone_; }
  explicit operator bool() const { return alive(); }

 private:
  static void* markGone(void* gone) {
    *static_cast<bool*>(gone) = true;
    return nullptr;
  }

  Gtk::Widget* widget_;
  std::unique_ptr<bool> gone_;
};

}  // namespace quorvel::ui
