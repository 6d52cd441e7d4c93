/*
 * Schedules local reminders from tasks, notes and events, shows notices pulled from the server,
 * and passes taps and actions on to the app. init connects the service handlers and then the
 * lifecycle, sign-in and module listeners; their events lead to rebuildLocalReminders, which
 * replaces the timers at once or after a debounce. A timer that fires goes through
 * deliverLocalReminder, which shows the reminder, marks it delivered and rebuilds. Pulled notices
 * take a separate path with a cursor and marks kept per user. Coroutines and timer callbacks share
 * the alive_ flag to learn after a wait whether the provider still exists.
 */
#include "app/providers/notifications_provider.h"

#include <utility>

#include "app/common/async/spawn.h"
#include "app/common/debug_log.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/local_reminders.h"
#include "app/providers/sync_collaborators.h"

namespace quorvel {

// service_ and state_ are built from the member dependencies_, not the moved-from parameter, so
// dependencies_ must be declared before them in the class.
NotificationsProvider::NotificationsProvider(NotificationsProviderDependencies dependencies)
    : dependencies_(std::move(dependencies)),
      service_(dependencies_.layer),
      state_(dependencies_.preferences) {}

// The flag is shared with suspended coroutines and timer callbacks, which keep their own pointer
// to it and so can still read it once the provider is gone. It is cleared before anything is torn
// down.
NotificationsProvider::~NotificationsProvider() {
  *alive_ = false;
  dispose();
}

Task<void> NotificationsProvider::init() {
  if (initStarted_) co_return;
  // Set before the first wait, so a second call returns at once even while the first is still
  // starting the service.
  initStarted_ = true;
  // Both handlers are in place before the service starts, so a tap or action reported during its
  // start is not lost.
  service_.setTapHandler([this](std::string payload, std::string activationToken) {
    notificationTapped(std::move(payload), std::move(activationToken));
  });
  service_.setActionHandler([this](std::string actionId, std::string payload) {
    notificationAction(std::move(actionId), std::move(payload));
  });
  std::shared_ptr<bool> alive = alive_;
  co_await service_.init();
  // The provider may have been destroyed or disposed during the wait; connecting listeners now
  // would leave them calling into it.
  if (!*alive || disposed_) co_return;
  if (dependencies_.lifecycle) {
    connections_.push_back(dependencies_.lifecycle->addObserver(
        [this](AppLifecycleState state) { didChangeAppLifecycleState(state); }));
  }
  if (dependencies_.auth)
    connections_.push_back(dependencies_.auth->addListener([this] { authChanged(); }));
  for (ChangeNotifier* module : dependencies_.modules) {
    if (module) connections_.push_back(module->addListener([this] { moduleChanged(); }));
  }
  // Must come before the first rebuild, because rebuildLocalReminders returns at once while this
  // is false.
  initialized_ = true;
  if (signedIn()) co_await prepareForAuthenticatedUser();
}

// An empty address counts as no account, so callers need to test only for a missing value.
std::optional<std::string> NotificationsProvider::accountEmail() const {
  if (!dependencies_.readAccountEmail) return std::nullopt;
  std::optional<std::string> email = dependencies_.readAccountEmail();
  if (!email || email->empty()) return std::nullopt;
  return email;
}

Task<void> NotificationsProvider::prepareForAuthenticatedUser() {
  co_await refreshPermissionState();
  co_await rebuildLocalReminders(true);
}

Task<void> NotificationsProvider::refreshPermissionState() {
  permitted_ = true;
  co_return;
}

void NotificationsProvider::authChanged() {
  if (signedIn()) {
    spawn(prepareForAuthenticatedUser(), "preparing reminders");
    return;
  }
  // Signing out drops both the rebuild still waiting and the timers already set, so reminders of
  // the account do not fire afterwards.
  debounce_.cancel();
  permitted_ = false;
  service_.cancelAllLocalReminderTimers();
  notifyListeners();
}

// A burst of changes costs one refresh: each call restarts the debounce timer, and the refresh
// runs once kRebuildDebounce has passed since the last.
void NotificationsProvider::moduleChanged() {
  if (initialized_ && signedIn()) spawn(rebuildLocalReminders(), "rebuilding reminders");
}

void NotificationsProvider::didChangeAppLifecycleState(AppLifecycleState state) {
  const bool foreground = state == AppLifecycleState::resumed;
  // Only a switch between resumed and any other state counts; moving from one background state to
  // another does nothing.
  if (foreground == foreground_) return;
  // Recorded even when signed out, so the next change after sign-in is compared with the true
  // state.
  foreground_ = foreground;
  if (!signedIn()) return;
  spawn(rebuildLocalReminders(true), "rebuilding reminders");
  if (foreground) spawn(refreshPermissionState(), "reading the notification permission");
}

Task<void> NotificationsProvider::rebuildLocalReminders(bool immediate) {
  if (!initialized_ || disposed_) co_return;
  // An immediate rebuild reads the current data and so covers the waiting one; a debounced rebuild
  // starts its wait again.
  debounce_.cancel();
  if (immediate) {
    co_await refreshLocalReminders();
    co_return;
  }
  debounce_ = startTimer(kRebuildDebounce,
                         [this] { spawn(refreshLocalReminders(), "rebuilding reminders"); });
}

std::vector<ReminderNotification> NotificationsProvider::collectLocalReminders() const {
  // A reader that was not supplied yields an empty list of its own return type, so the other
  // sources still give their reminders.
  auto read = [](const auto& reader) { return reader ? reader() : decltype(reader()){}; };
  return local_reminders::collect(read(dependencies_.readAllTasks),
                                  read(dependencies_.readAllNotes),
                                  read(dependencies_.readAllEvents), DateTime::now());
}

Task<void> NotificationsProvider::refreshLocalReminders() {
  std::optional<std::string> user = accountEmail();
  // Delivery marks are kept per account address, so without one no timer may stay set.
  if (!signedIn() || !user) {
    service_.cancelAllLocalReminderTimers();
    co_return;
  }
  try {
    std::vector<ReminderNotification> reminders = collectLocalReminders();
    std::shared_ptr<bool> alive = alive_;
    service_.replaceLocalReminderTimers(
        std::move(reminders), [this, alive, user = *user](const ReminderNotification& reminder) {
          if (*alive) spawn(deliverLocalReminder(reminder, user), "showing a reminder");
        });
  } catch (...) {
    // A store that cannot be read keeps the timers of the last rebuild.
  }
  // Reached after a failed read as well, so listeners are told either way.
  notifyListeners();
}

// Both arguments are taken by value because the coroutine outlives the timer callback that passes
// them.
Task<void> NotificationsProvider::deliverLocalReminder(ReminderNotification reminder,
                                                       std::string user) {
  std::shared_ptr<bool> alive = alive_;
  // Named tasks: no temporary of a co_await expression (see task.h).
  Task<bool> reading = state_.wasReminderDelivered(reminder.id(), user);
  if (co_await reading) co_return;
  // A timer that fires early shows nothing and only leads to a rebuild: a reminder for 9:00 whose
  // timer fires at 8:59 is scheduled again. One due exactly now is shown.
  if (!reminder.scheduledFor().isAfter(DateTime::now())) {
    Task<bool> showing = service_.show(reminder);
    // The mark is written only after a successful show, so a reminder that was not shown stays
    // unmarked.
    if (!co_await showing || !*alive) co_return;
    Task<void> marking = state_.markReminderDelivered(DateTime::now(), reminder.id(), user);
    co_await marking;
  }
  if (*alive) co_await rebuildLocalReminders(true);
}

// Any exception on the way gives false. permitted_ is set only once ensurePermission has returned
// without throwing, so a refusal reported by a throw leaves it as it was.
Task<bool> NotificationsProvider::requestPermissionFromUser() {
  std::shared_ptr<bool> alive = alive_;
  try {
    co_await service_.ensurePermission();
    if (!*alive) co_return false;
    permitted_ = true;
    notifyListeners();
    co_await rebuildLocalReminders(true);
    co_return true;
  } catch (...) {
  }
  if (*alive) notifyListeners();
  co_return false;
}

Task<void> NotificationsProvider::syncRemoteNotifications() {
  // pullRunning_ keeps two passes from overlapping, since they would share one delivery run in
  // state_. Nothing suspends between this test and setting the flag.
  if (!initialized_ || disposed_ || pullRunning_ || !signedIn()) co_return;
  std::optional<std::string> token =
      dependencies_.readAccessToken ? dependencies_.readAccessToken() : std::nullopt;
  std::optional<std::string> user = accountEmail();
  if (!token || token->empty() || !user) co_return;
  std::shared_ptr<bool> alive = alive_;
  pullRunning_ = true;
  try {
    Task<void> pulling = pullAndDeliver(std::move(*token), std::move(*user));
    co_await pulling;
  } catch (const std::exception& error) {
    // Nothing of the failure is kept: the cursor stays and the next pass asks again.
    if (*alive) debugLog(std::string("the reminder pull failed: ") + error.what());
  }
  if (!*alive) co_return;
  // Runs after a finished and a failed pass alike, because an exception in pullAndDeliver can skip
  // finishDeliveries.
  state_.abandonDeliveries();
  pullRunning_ = false;
  notifyListeners();
}

Task<void> NotificationsProvider::pullAndDeliver(std::string token, std::string user) {
  std::shared_ptr<bool> alive = alive_;
  Task<std::optional<DateTime>> readingCursor = state_.readRemoteReminderCursor(user);
  std::optional<DateTime> cursor = co_await readingCursor;
  std::string tokenType =
      (dependencies_.readTokenType ? dependencies_.readTokenType() : std::nullopt)
          .value_or("Bearer");
  Task<std::string> readingClientId = state_.readOrCreateClientId();
  std::string clientId = co_await readingClientId;
  // Made on the first pull when none was supplied, then kept for later ones.
  if (!dependencies_.reminders)
    dependencies_.reminders = std::make_shared<TaskReminderNotificationsRepository>();
  // This local owner keeps the repository alive through the wait, even if the provider is
  // destroyed meanwhile.
  std::shared_ptr<ReminderNotificationsRepository> repository = dependencies_.reminders;
  Task<ReminderNotificationsPullResult> pulling = repository->pullReminders(
      std::move(token), std::move(clientId), cursor, std::move(tokenType));
  ReminderNotificationsPullResult result = co_await pulling;
  if (!*alive) co_return;
  // Thousands of notices may come at once: the user's marks are read once and written once.
  state_.beginDeliveries(user);
  // One notice at a time, with the flag tested after each wait because the next round uses
  // service_ and state_ again. deliverPulledNotification catches standard exceptions, so one
  // notice that cannot be shown does not stop the rest.
  for (const ReminderNotification& reminder : result.notifications) {
    Task<bool> delivering = deliverPulledNotification(
        reminder.id(), [this, reminder] { return service_.show(reminder); });
    co_await delivering;
    if (!*alive) co_return;
  }
  for (const SharedActionNotification& notice : result.sharedActions) {
    Task<bool> delivering = deliverPulledNotification(notice.id(), [this, notice] {
      return service_.showAlert(notice.title(), notice.body(), notice.id());
    });
    co_await delivering;
    if (!*alive) co_return;
  }
  // The marks of the shown notices, the old ones dropped, and the new cursor.
  Task<void> finishing = state_.finishDeliveries(result.cursor);
  co_await finishing;
}

Task<bool> NotificationsProvider::deliverPulledNotification(std::string id,
                                                            std::function<Task<bool>()> show) {
  std::string failure;
  try {
    // Skips a notice already marked for this user, for example one that the server sends twice in
    // the same answer after its first copy was shown.
    if (state_.deliveredInRun(id)) co_return true;
    Task<bool> showing = show();
    if (!co_await showing) co_return true;
    state_.markInRun(id);
    co_return true;
  } catch (const std::exception& error) {
    // Carries the message out of the handler, so the log line is written after the exception is
    // done with.
    failure = error.what();
  }
  debugLog("could not display notification " + id + ": " + failure);
  co_return false;
}

Task<bool> NotificationsProvider::allowNotificationsFromPrompt() {
  promptAnswered_ = true;
  co_return co_await requestPermissionFromUser();
}

Task<void> NotificationsProvider::suppressNotificationPermissionPrompt() {
  promptAnswered_ = true;
  promptSuppressed_ = true;
  // Listeners hear of it before the write, so the prompt can go away without waiting for the
  // store.
  notifyListeners();
  Task<void> writing = state_.writePermissionPromptSuppressed();
  co_await writing;
}

Task<void> NotificationsProvider::dismissNotificationPermissionPrompt() {
  promptAnswered_ = true;
  // 86,400 seconds are 24 hours, counted from the moment of dismissal.
  promptSnoozedUntil_ = DateTime::now().add(std::chrono::seconds(86'400));
  notifyListeners();
  Task<void> writing = state_.writePermissionPromptSnoozedUntil(*promptSnoozedUntil_);
  co_await writing;
}

Task<void> NotificationsProvider::answerNotificationPermissionPrompt(
    std::optional<NotificationPermissionPromptResult> answer) {
  // A prompt closed without an answer counts as dismissed: it is snoozed, not suppressed for good.
  switch (answer.value_or(NotificationPermissionPromptResult::dismiss)) {
    case NotificationPermissionPromptResult::allow: {
      Task<bool> allowing = allowNotificationsFromPrompt();
      co_await allowing;
      break;
    }
    case NotificationPermissionPromptResult::never: {
      Task<void> suppressing = suppressNotificationPermissionPrompt();
      co_await suppressing;
      break;
    }
    case NotificationPermissionPromptResult::dismiss: {
      Task<void> dismissing = dismissNotificationPermissionPrompt();
      co_await dismissing;
      break;
    }
  }
}

void NotificationsProvider::notificationTapped(std::string payload, std::string activationToken) {
  // The window comes up for every tap, even when the payload names no target that can be parsed.
  if (showWindow_) showWindow_(std::move(activationToken));
  if (std::optional<NotificationTarget> target = ReminderNotification::tryParse(payload)) {
    // Replaces a target not yet taken, so the latest tap wins.
    pendingTarget_ = std::move(target);
    notifyListeners();
  }
}

void NotificationsProvider::notificationAction(std::string actionId, std::string payload) {
  std::optional<NotificationTarget> target = ReminderNotification::tryParse(payload);
  if (!target) return;
  std::optional<ReminderAction> action;
  if (actionId == "reminder.done") action = ReminderAction::done;
  if (actionId == "reminder.snooze.hour") action = ReminderAction::snoozeHour;
  if (actionId == "reminder.snooze.tomorrow") action = ReminderAction::snoozeTomorrow;
  // An unknown action id is dropped here, before a handler is called or anything is kept.
  if (!action) return;
  if (onReminderAction_) {
    onReminderAction_(*action, std::move(*target));
  } else {
    // No handler is set yet, so the action waits for setOnReminderAction. There is one place, and
    // a later action replaces an earlier one.
    pendingAction_.emplace(*action, std::move(*target));
  }
}

void NotificationsProvider::setOnReminderAction(ReminderActionHandler handler) {
  onReminderAction_ = std::move(handler);
  if (onReminderAction_ && pendingAction_) {
    // The slot is emptied before the handler runs, so a handler that calls setOnReminderAction
    // again does not get the same action twice.
    auto [action, target] = std::move(*std::exchange(pendingAction_, std::nullopt));
    onReminderAction_(action, std::move(target));
  }
}

void NotificationsProvider::dispose() {
  // Callable early and again from the destructor; the second call does nothing.
  if (disposed_) return;
  disposed_ = true;
  debounce_.cancel();
  // The observed objects may live on, and a listener left connected would call into a destroyed
  // provider.
  for (sigc::connection& connection : connections_) connection.disconnect();
  connections_.clear();
  service_.cancelAllLocalReminderTimers();
}

namespace {

// Lets the sync engine run the provider's steps through the SyncNotificationSteps interface, each
// call forwarding to the method of the same name. It holds a plain reference, so the provider must
// outlive it.
class ProviderSyncSteps final : public SyncNotificationSteps {
 public:
  explicit ProviderSyncSteps(NotificationsProvider& provider) : provider_(provider) {}

  Task<void> syncRemoteNotifications() override { co_await provider_.syncRemoteNotifications(); }
  Task<void> syncDeviceRegistration() override { co_await provider_.syncDeviceRegistration(); }
  Task<void> rebuildLocalTaskReminders() override {
    co_await provider_.rebuildLocalTaskReminders();
  }

 private:
  NotificationsProvider& provider_;
};

}  // namespace

// The shared pointer owns only the adapter; holding it does not keep the provider alive.
std::shared_ptr<SyncNotificationSteps> notificationSyncSteps(NotificationsProvider& provider) {
  return std::make_shared<ProviderSyncSteps>(provider);
}

}  // namespace quorvel
