/*
 * Queues messages and puts them on the overlay one after another. A message that is shown gets a
 * widget and, unless it persists, a timer; the timer and the action button both end in
 * hideCurrent, which drops the widget and brings up the next message. Whether `current_` is set
 * decides if a new message appears at once or waits.
 */
#include "app/ui/components/common/snack_bar_manager.h"

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/label_style.h"

namespace quorvel::ui {

SnackBarManager::SnackBarManager(AppOverlay& overlay) : overlay_(overlay) {}

// The timeout's handler uses this object, so it must not outlive it.
SnackBarManager::~SnackBarManager() { timer_.disconnect(); }

void SnackBarManager::show(SnackBar bar) {
  queue_.push_back(std::move(bar));
  if (!current_) showNext();
}

void SnackBarManager::hideCurrent() {
  // A timer left running would cut short the message that comes next.
  timer_.disconnect();
  removeWidget();
  current_.reset();
  showNext();
}

void SnackBarManager::clear() {
  // Emptied first, since hideCurrent would otherwise show the next one.
  queue_.clear();
  hideCurrent();
}

void SnackBarManager::showNext() {
  if (queue_.empty()) return;
  current_ = std::move(queue_.front());
  queue_.pop_front();

  auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  box->get_style_context()->add_class("app-snack-bar");
  setAccessible(*box, ATK_ROLE_NOTIFICATION, current_->text);
  box->set_valign(Gtk::ALIGN_END);
  if (current_->floating) {
    box->set_halign(Gtk::ALIGN_CENTER);
    box->set_margin_start(16);
    box->set_margin_end(16);
    box->set_margin_bottom(16);
    // The overlay's width less both margins, kept between 200 and 560: 500 gives 468, 1000 gives
    // 560.
    box->set_size_request(std::min(560, std::max(200, overlay_.get_allocated_width() - 32)), 48);
  } else {
    box->set_halign(Gtk::ALIGN_FILL);
    box->set_size_request(-1, 48);
  }
  auto* label = wrappedLabel(current_->text);
  box->pack_start(*label, true, true);
  actionButton_ = nullptr;
  if (!current_->actionLabel.empty()) {
    actionButton_ = Gtk::manage(new Gtk::Button(current_->actionLabel));
    actionButton_->set_relief(Gtk::RELIEF_NONE);
    actionButton_->set_valign(Gtk::ALIGN_CENTER);
    actionButton_->signal_clicked().connect([this] {
      // Moved out first because hideCurrent resets `current_`; running it last lets the action
      // show a message of its own.
      auto action = std::move(current_->action);
      hideCurrent();
      if (action) action();
    });
    box->pack_end(*actionButton_, false, false);
  }
  widget_ = box;
  box->show_all();
  overlay_.addToLayer(*box, OverlayLayer::snackBars);
  if (!current_->persist) {
    timer_ = Glib::signal_timeout().connect(
        [this] {
          hideCurrent();
          // Ends only this timeout; hideCurrent may already have stored a new one for the next
          // message.
          return false;
        },
        static_cast<unsigned>(std::max(1, current_->durationMs)));
  }
}

void SnackBarManager::removeWidget() {
  if (!widget_) return;
  Gtk::Widget* w = widget_;
  // Cleared now rather than on idle, so that showNext can store its own widget while the old one
  // still awaits removal.
  widget_ = nullptr;
  actionButton_ = nullptr;
  // Removed on idle: this may run inside the snack bar's own button handler.
  w->hide();
  Glib::signal_idle().connect_once(
      sigc::bind(sigc::mem_fun(overlay_, &AppOverlay::removeFromLayer), std::ref(*w)));
}

}  // namespace quorvel::ui
