#include "app/services/notifications/notification_service.h"

#include <openssl/sha.h>

#include <algorithm>
#include <set>
#include <utility>

#include "app/common/text/unicode_text.h"
#include "app/services/notifications/dbus_notification_layer.h"

namespace quorvel {

NotificationService::NotificationService(std::shared_ptr<NotificationLayer> layer)
    : layer_(layer ? std::move(layer) : std::make_shared<DbusNotificationLayer>()) {}

NotificationService::~NotificationService() { *alive_ = false; }

Task<void> NotificationService::init() {
  if (initialized_) co_return;
  std::shared_ptr<bool> alive = alive_;
  // Named tasks here and below: no temporary of a co_await expression (see task.h).
  Task<void> initializing = layer_->initialize([this, alive](NotificationResponse response) {
    if (!*alive) return;
    handleNotificationResponse(std::move(response.actionId), std::move(response.payload),
                               std::move(response.activationToken));
  });
  co_await initializing;
  if (*alive) initialized_ = true;
}

Task<bool> NotificationService::ensurePermission() {
  co_await init();
  co_return true;
}

Task<bool> NotificationService::show(ReminderNotification reminder) {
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
  const int32_t id = notificationId(payload);
  Task<void> showing =
      layer_->show(id, std::move(shownTitle), std::move(shownBody), std::move(payload));
  co_await showing;
  co_return true;
}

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

int32_t NotificationService::notificationId(std::string_view payload) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), digest);
  const uint32_t value = (uint32_t{digest[0]} << 24) | (uint32_t{digest[1]} << 16) |
                         (uint32_t{digest[2]} << 8) | uint32_t{digest[3]};
  return static_cast<int32_t>(value & 0x7FFFFFFFu);
}

void NotificationService::replaceLocalReminderTimers(
    const std::vector<ReminderNotification>& reminders, DueCallback due) {
  timers_.clear();
  auto shared = std::make_shared<const DueCallback>(std::move(due));
  const DateTime now = DateTime::now();
  std::set<std::string_view> seen;
  for (const ReminderNotification& reminder : reminders) {
    if (!seen.insert(reminder.id()).second) continue;
    if (reminder.scheduledFor().isAfter(now)) arm(reminder, shared);
  }
}

void NotificationService::arm(ReminderNotification reminder,
                              std::shared_ptr<const DueCallback> due) {
  using std::chrono::microseconds;
  const microseconds delay = std::clamp(reminder.scheduledFor().difference(DateTime::now()),
                                        microseconds(0), microseconds(kMaxTimerDelay));
  std::string id = reminder.id();
  Timer timer = startTimer(delay, [this, reminder = std::move(reminder), due] {
    if (DateTime::now().isBefore(reminder.scheduledFor())) {
      arm(reminder, due);
      return;
    }
    timers_.erase(reminder.id());
    (*due)(reminder);
  });
  timers_.insert_or_assign(std::move(id), std::move(timer));
}

}  // namespace quorvel
