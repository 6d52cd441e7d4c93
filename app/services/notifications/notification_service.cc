/*
 * Shows alerts through a notification layer, passes the user's responses to tap and action
 * handlers, and keeps an in-process table of reminders that fall due. The payload links the two
 * directions of an alert: its hash gives the notification id, and it comes back with the response.
 * Reminders wait in pending_, sorted by time, with firstPending_ marking the next one. A single
 * timer covers them all: each wake-up tells the due ones and sets the timer for the rest.
 */
#include "app/services/notifications/notification_service.h"

#include <openssl/sha.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "app/common/text/unicode_text.h"
#include "app/services/notifications/dbus_notification_layer.h"

namespace quorvel {

NotificationService::NotificationService(std::shared_ptr<NotificationLayer> layer)
    : layer_(layer ? std::move(layer) : std::make_shared<DbusNotificationLayer>()) {}

NotificationService::~NotificationService() { *alive_ = false; }

Task<void> NotificationService::init() {
  if (initialized_) co_return;
  // The layer may outlive this service and still hold the callback, so the callback checks this
  // shared flag before it uses `this`.
  std::shared_ptr<bool> alive = alive_;
  // Named tasks here and below: no temporary of a co_await expression (see task.h).
  Task<void> initializing = layer_->initialize([this, alive](NotificationResponse response) {
    if (!*alive) return;
    handleNotificationResponse(std::move(response.actionId), std::move(response.payload),
                               std::move(response.activationToken));
  });
  co_await initializing;
  // Set only on success, so a failed initialization is tried again by the next call.
  if (*alive) initialized_ = true;
}

Task<bool> NotificationService::ensurePermission() {
  co_await init();
  co_return true;
}

Task<bool> NotificationService::show(ReminderNotification reminder) {
  // The reminder's id is the payload, so showing the same reminder again replaces its earlier
  // notification.
  Task<bool> showing = showAlert(reminder.title(), reminder.body(), reminder.id());
  co_return co_await showing;
}

Task<bool> NotificationService::showAlert(std::string title, std::string body,
                                          std::string payload) {
  co_await init();
  std::string shownTitle(trimUnicode(title));
  if (shownTitle.empty()) shownTitle = kProductName;
  std::optional<std::string> shownBody;
  if (std::string_view trimmed = trimUnicode(body); !trimmed.empty()) shownBody = trimmed;
  if (!co_await ensurePermission()) co_return false;
  // Must come before the payload is moved into the call below. Alerts with equal payloads share an
  // id and replace each other, including those whose payload is empty.
  const int32_t id = notificationId(payload);
  Task<void> showing =
      layer_->show(id, std::move(shownTitle), std::move(shownBody), std::move(payload));
  co_await showing;
  co_return true;
}

// Actions starting with "reminder." go to onAction_, and every other response counts as a tap. The
// early return keeps an action from becoming a tap when it has no handler or payload. A payload
// that is blank after trimming reaches neither.
void NotificationService::handleNotificationResponse(std::optional<std::string> actionId,
                                                     std::optional<std::string> payload,
                                                     std::string activationToken) {
  std::string trimmed(trimUnicode(payload.value_or("")));
  if (actionId && actionId->starts_with("reminder.")) {
    if (!trimmed.empty() && onAction_) onAction_(std::move(*actionId), std::move(trimmed));
    return;
  }
  if (!trimmed.empty() && onTap_) onTap_(std::move(trimmed), std::move(activationToken));
}

// Depends on the payload alone, so the id is the same after a restart. The first four digest bytes
// are read big-endian and the sign bit is cleared: FF 00 00 01 becomes 0x7F000001, which is never
// negative.
int32_t NotificationService::notificationId(std::string_view payload) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  if (!SHA1(reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), digest))
    throw std::runtime_error("SHA-1 is not available");
  const uint32_t value = (uint32_t{digest[0]} << 24) | (uint32_t{digest[1]} << 16) |
                         (uint32_t{digest[2]} << 8) | uint32_t{digest[3]};
  return static_cast<int32_t>(value & 0x7FFFFFFFu);
}

void NotificationService::replaceLocalReminderTimers(std::vector<ReminderNotification> reminders,
                                                     DueCallback due) {
  cancelAllLocalReminderTimers();
  due_ = std::make_shared<const DueCallback>(std::move(due));
  const DateTime now = DateTime::now();
  auto earlier = [](const ReminderNotification& a, const ReminderNotification& b) {
    return a.scheduledFor().isBefore(b.scheduledFor());
  };
  // The stable sort keeps the given order within one instant, which decides the duplicate that
  // stays.
  if (!std::is_sorted(reminders.begin(), reminders.end(), earlier))
    std::stable_sort(reminders.begin(), reminders.end(), earlier);
  // An id names its instant, so equal ids stand among those of one instant; the first one stays.
  // Passed times are dropped.
  size_t count = 0;
  // Filled only once a second reminder shares an instant. Given a and b at 10:00, a again at 10:00
  // and c at 11:00, all still ahead, the second a is skipped, c clears the set, and a, b, c
  // remain. The views point into kept elements, which the loop does not move again.
  std::unordered_set<std::string_view> atInstant;
  for (size_t i = 0; i < reminders.size(); ++i) {
    const ReminderNotification& reminder = reminders[i];
    if (!reminder.scheduledFor().isAfter(now)) continue;
    const bool sameInstant =
        count > 0 && reminders[count - 1].scheduledFor().isAtSameMomentAs(reminder.scheduledFor());
    if (!sameInstant) {
      if (!atInstant.empty()) atInstant.clear();
    } else {
      if (atInstant.empty()) atInstant.insert(reminders[count - 1].id());
      if (atInstant.contains(reminder.id())) continue;
    }
    // Closes the gaps left by dropped reminders; the test avoids moving an element onto itself.
    if (count != i) reminders[count] = std::move(reminders[i]);
    if (sameInstant) atInstant.insert(reminders[count].id());
    ++count;
  }
  reminders.erase(reminders.begin() + static_cast<std::ptrdiff_t>(count), reminders.end());
  pending_ = std::move(reminders);
  wakeAtEarliest();
}

void NotificationService::cancelAllLocalReminderTimers() {
  wake_.cancel();
  pending_.clear();
  firstPending_ = 0;
  due_.reset();
}

void NotificationService::wakeAtEarliest() {
  wake_.cancel();
  if (firstPending_ == pending_.size()) return;
  using std::chrono::microseconds;
  // A time already passed gives a wait of 0. With the 24-hour limit, a reminder 30 hours away
  // wakes once after 24 hours, finds nothing due and waits the other 6.
  const microseconds wait =
      std::clamp(pending_[firstPending_].scheduledFor().difference(DateTime::now()),
                 microseconds(0), microseconds(kMaxTimerDelay));
  wake_ = startTimer(wait, [this] { timersFired(); });
}

void NotificationService::timersFired() {
  // Woken before the earliest time (the 24-hour limit, a clock change): nothing is due yet and
  // the wake-up is set again for the rest.
  const DateTime now = DateTime::now();
  std::vector<ReminderNotification> due;
  while (firstPending_ < pending_.size() && !now.isBefore(pending_[firstPending_].scheduledFor())) {
    // Advancing the index spares an erase at the front; entries before firstPending_ are
    // moved-from and must not be read.
    due.push_back(std::move(pending_[firstPending_++]));
  }
  if (firstPending_ == pending_.size()) {
    pending_.clear();
    firstPending_ = 0;
  }
  // Set before the callbacks run, so that a table installed by one of them keeps its own timer.
  wakeAtEarliest();
  // A due callback may replace the whole table; this one stays until all are told.
  std::shared_ptr<const DueCallback> callback = due_;
  for (const ReminderNotification& reminder : due) (*callback)(reminder);
}

}  // namespace quorvel
