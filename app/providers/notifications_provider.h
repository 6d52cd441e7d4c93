#pragma once

#include <functional>

#include "app/common/state/change_notifier.h"

namespace quorvel {

// Reminders and desktop notifications. Start-up calls init once its phases are done and the entry
// gives it the function that brings the window forward; the reminder schedule, the server pull and
// the notification service join here with the notifications module.
class NotificationsProvider : public ChangeNotifier {
 public:
  explicit NotificationsProvider(std::function<bool()> isSignedIn)
      : isSignedIn_(std::move(isSignedIn)) {}

  bool isInitialized() const { return initialized_; }
  // Runs once.
  void init();
  void setShowWindow(std::function<void()> showWindow) { showWindow_ = std::move(showWindow); }
  // What a tapped notification does.
  void showWindow() const {
    if (showWindow_) showWindow_();
  }

 private:
  std::function<bool()> isSignedIn_;
  std::function<void()> showWindow_;
  bool initialized_ = false;
};

}  // namespace quorvel
