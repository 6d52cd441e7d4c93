#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/async/timer_service.h"
#include "app/models/reminder_notification.h"
#include "app/services/notifications/notification_layer.h"

namespace quorvel {

// The texts of a reminder's buttons beside opening its item (done, snooze an hour, snooze to
// tomorrow) in the current language; empty until the main view hands them over.
struct ReminderActionLabels {
  std::string done;
  std::string snoozeHour;
  std::string snoozeTomorrow;

  bool operator==(const ReminderActionLabels&) const = default;
};

// Shows desktop notifications for reminders and notices, turns a click on one into a request to
// open its item, and holds the timers of the pending local reminders (one per reminder id).
// UI thread only.
class NotificationService {
 public:
  static constexpr const char* kProductName = "Quorvel";
  // Timers never wait longer: a clock change or a suspension is caught at the next firing.
  static constexpr std::chrono::hours kMaxTimerDelay{24};

  using TapHandler = std::function<void(std::string payload, std::string activationToken)>;
  using ActionHandler = std::function<void(std::string actionId, std::string payload)>;
  using DueCallback = std::function<void(const ReminderNotification&)>;

  // Null: the desktop's notification service on the session bus.
  explicit NotificationService(std::shared_ptr<NotificationLayer> layer = nullptr);
  ~NotificationService();
  NotificationService(const NotificationService&) = delete;
  NotificationService& operator=(const NotificationService&) = delete;

  bool isInitialized() const { return initialized_; }
  // Hands the layer its response callback; a failure leaves it uninitialised for the next call.
  Task<void> init();
  // The desktop asks no permission for notifications.
  Task<bool> ensurePermission();
  Task<bool> show(ReminderNotification reminder);
  // The title trimmed ("Quorvel" when empty), the body trimmed (none when empty); the id comes
  // from the payload. True once the notification was handed over; the layer's errors propagate.
  Task<bool> showAlert(std::string title, std::string body, std::string payload);
  // An action id starting with "reminder." goes to the action handler, anything else (a click on
  // the notification) to the tap handler, each with the payload trimmed; an empty payload does
  // nothing.
  void handleNotificationResponse(std::optional<std::string> actionId,
                                  std::optional<std::string> payload,
                                  std::string activationToken = {});

  void setTapHandler(TapHandler handler) { onTap_ = std::move(handler); }
  void setActionHandler(ActionHandler handler) { onAction_ = std::move(handler); }
  void setReminderActionLabels(ReminderActionLabels labels) { labels_ = std::move(labels); }
  const ReminderActionLabels& reminderActionLabels() const { return labels_; }

  // SHA-1 of the payload, its first four bytes big-endian with the top bit cleared.
  static int32_t notificationId(std::string_view payload);

  // Replaces every timer by one per reminder still ahead (the first of equal ids wins); `due` is
  // called with a reminder once its time has come. A timer waits 24 hours at most and then checks
  // the time again. The timers share one wake-up on the main loop, at the earliest of them:
  // thousands of reminders cost the loop one source, not thousands.
  void replaceLocalReminderTimers(std::vector<ReminderNotification> reminders, DueCallback due);
  void cancelAllLocalReminderTimers();
  size_t localReminderTimerCount() const { return pending_.size() - firstPending_; }

 private:
  void wakeAtEarliest();
  void timersFired();

  std::shared_ptr<NotificationLayer> layer_;
  // By time; the ones before firstPending_ have fired.
  std::vector<ReminderNotification> pending_;
  size_t firstPending_ = 0;
  std::shared_ptr<const DueCallback> due_;
  Timer wake_;
  bool initialized_ = false;
  TapHandler onTap_;
  ActionHandler onAction_;
  ReminderActionLabels labels_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvel
