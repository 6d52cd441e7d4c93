#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sigc++/sigc++.h>

#include "app/common/async/task.h"
#include "app/common/async/timer_service.h"
#include "app/common/state/app_lifecycle.h"
#include "app/common/state/change_notifier.h"
#include "app/models/reminder_notification.h"
#include "app/repositories/events/events_repository.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/repositories/notification_state_repository.h"
#include "app/repositories/reminder_notifications_repository.h"
#include "app/repositories/tasks/tasks_repository.h"
#include "app/services/notifications/notification_service.h"

namespace quorvel {

class SyncNotificationSteps;

// The answers of the notification permission prompt; dismiss also stands for no answer.
enum class NotificationPermissionPromptResult { allow, never, dismiss };

// What a reminder's buttons ask for (none arrive on this desktop: notifications carry only the
// default action).
enum class ReminderAction { done, snoozeHour, snoozeTomorrow };

// What the reminders are made of and when they change. Every member may be left empty.
struct NotificationsProviderDependencies {
  // The session and the three modules; a change of any of them rebuilds the reminders.
  ChangeNotifier* auth = nullptr;
  std::vector<ChangeNotifier*> modules;
  AppLifecycle* lifecycle = nullptr;
  std::function<bool()> isSignedIn;
  // The account e-mail trimmed and lower-cased: the user key of the delivered marks.
  std::function<std::optional<std::string>()> readAccountEmail;
  std::function<std::optional<std::string>()> readAccessToken;
  std::function<std::optional<std::string>()> readTokenType;
  std::function<std::vector<TaskPtr>()> readAllTasks;
  std::function<std::vector<NotePtr>()> readAllNotes;
  std::function<std::vector<StoredEvent>()> readAllEvents;
  // Null: the desktop's notification service.
  std::shared_ptr<NotificationLayer> layer;
  // Null: the process-wide preference store.
  std::shared_ptr<PreferenceStore> preferences;
  // Null: one on the configured backend, made at the first pull.
  std::shared_ptr<ReminderNotificationsRepository> reminders;
};

// Reminders and desktop notifications while a user is signed in: one timer per reminder still
// ahead on the user's tasks, notes and events, rebuilt whenever they, the session or the window's
// foreground change; each reminder is shown once per user, and a click on it brings the window
// forward and leaves the item for the main view to open. Only reads the modules. Lives for the
// process; UI thread only.
class NotificationsProvider : public ChangeNotifier {
 public:
  static constexpr std::chrono::milliseconds kRebuildDebounce{200};

  explicit NotificationsProvider(NotificationsProviderDependencies dependencies = {});
  ~NotificationsProvider() override;

  bool isInitialized() const { return initialized_; }
  bool notificationsPermitted() const { return permitted_; }
  bool isForeground() const { return foreground_; }
  // Runs once, at the end of start-up; later calls do nothing. Fails when the notification
  // service cannot start, and then nothing is ever scheduled.
  Task<void> init();
  // Brings the window forward; given the desktop's activation token of the click, if any.
  void setShowWindow(std::function<void(std::string activationToken)> showWindow) {
    showWindow_ = std::move(showWindow);
  }

  // Immediate: completes once rebuilt; otherwise the rebuild runs 200 ms after the last request.
  // Nothing happens before init.
  Task<void> rebuildLocalReminders(bool immediate = false);
  // The end of each successful sync pass.
  Task<void> rebuildLocalTaskReminders() { return rebuildLocalReminders(true); }
  // The desktop asks no permission: true, after an immediate rebuild.
  Task<bool> requestPermissionFromUser();
  Task<void> refreshPermissionState();
  void didChangeAppLifecycleState(AppLifecycleState state);

  // The item of the last clicked reminder, once; the main view opens it.
  std::optional<NotificationTarget> consumePendingNotificationTarget() {
    return std::exchange(pendingTarget_, std::nullopt);
  }

  using ReminderActionHandler = std::function<void(ReminderAction, NotificationTarget)>;
  // A pending action goes to the new handler at once.
  void setOnReminderAction(ReminderActionHandler handler);
  // The shown screens keep the action texts in their language.
  void setReminderActionLabels(ReminderActionLabels labels) {
    service_.setReminderActionLabels(std::move(labels));
  }
  const ReminderActionLabels& reminderActionLabels() const {
    return service_.reminderActionLabels();
  }
  // Absent on this desktop.
  Task<bool> syncDeviceRegistration() { co_return false; }
  // Shows what the server holds for the signed-in user since the stored cursor, each reminder
  // and notice once per user whichever way it came, then stores the new cursor. Never fails; a
  // pull asked for while one runs is dropped.
  Task<void> syncRemoteNotifications();
  bool isPullRunning() const { return pullRunning_; }

  // The desktop needs no permission, so the explainer is never offered; its answers are kept.
  bool shouldExplainNotificationPermission() const { return false; }
  Task<bool> allowNotificationsFromPrompt();
  Task<void> suppressNotificationPermissionPrompt();
  // Asks again in 24 hours.
  Task<void> dismissNotificationPermissionPrompt();
  // Acts on the prompt's answer; none counts as dismiss.
  Task<void> answerNotificationPermissionPrompt(
      std::optional<NotificationPermissionPromptResult> answer);
  bool permissionPromptAnswered() const { return promptAnswered_; }
  bool permissionPromptSuppressed() const { return promptSuppressed_; }
  const std::optional<DateTime>& permissionPromptSnoozedUntil() const {
    return promptSnoozedUntil_;
  }

  NotificationService& service() { return service_; }
  NotificationStateRepository& state() { return state_; }

  // Stops listening and cancels every timer.
  void dispose();

 private:
  bool signedIn() const { return dependencies_.isSignedIn && dependencies_.isSignedIn(); }
  std::optional<std::string> accountEmail() const;
  Task<void> prepareForAuthenticatedUser();
  void authChanged();
  void moduleChanged();
  Task<void> refreshLocalReminders();
  std::vector<ReminderNotification> collectLocalReminders() const;
  Task<void> deliverLocalReminder(ReminderNotification reminder, std::string user);
  // False when showing failed (the notice stays unmarked for a later reply).
  // Within the pull's run of deliveries.
  Task<bool> deliverPulledNotification(std::string id, std::function<Task<bool>()> show);
  Task<void> pullAndDeliver(std::string token, std::string user);
  void notificationTapped(std::string payload, std::string activationToken);
  void notificationAction(std::string actionId, std::string payload);

  NotificationsProviderDependencies dependencies_;
  NotificationService service_;
  NotificationStateRepository state_;
  Timer debounce_;
  bool initStarted_ = false;
  bool initialized_ = false;
  bool permitted_ = false;
  bool foreground_ = true;
  bool disposed_ = false;
  bool pullRunning_ = false;
  bool promptAnswered_ = false;
  bool promptSuppressed_ = false;
  std::optional<DateTime> promptSnoozedUntil_;
  std::optional<NotificationTarget> pendingTarget_;
  std::function<void(std::string)> showWindow_;
  ReminderActionHandler onReminderAction_;
  std::optional<std::pair<ReminderAction, NotificationTarget>> pendingAction_;
  std::vector<sigc::connection> connections_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The provider's steps around each sync pass.
std::shared_ptr<SyncNotificationSteps> notificationSyncSteps(NotificationsProvider& provider);

}  // namespace quorvel
