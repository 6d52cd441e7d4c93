#pragma once

#include <functional>
#include <string>

#include "app/common/state/change_notifier.h"

namespace quorvel {

// The texts of a reminder's buttons beside opening its item (done, snooze an hour, snooze to
// tomorrow) in the current language; empty until the main view hands them over.
struct ReminderActionLabels {
  std::string done;
  std::string snoozeHour;
  std::string snoozeTomorrow;

  bool operator==(const ReminderActionLabels&) const = default;
};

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

  // The shown screens keep the action texts in their language.
  void setReminderActionLabels(ReminderActionLabels labels) { labels_ = std::move(labels); }
  const ReminderActionLabels& reminderActionLabels() const { return labels_; }

 private:
  std::function<bool()> isSignedIn_;
  std::function<void()> showWindow_;
  bool initialized_ = false;
  ReminderActionLabels labels_;
};

}  // namespace quorvel
