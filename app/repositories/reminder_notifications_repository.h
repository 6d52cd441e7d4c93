#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/json.h"
#include "app/common/time/date_time.h"
#include "app/models/reminder_notification.h"
#include "app/repositories/common_repository.h"

namespace quorvel {

// What one pull of the server's reminders brought; times are local.
struct ReminderNotificationsPullResult {
  DateTime cursor;
  std::vector<ReminderNotification> notifications;
  std::vector<SharedActionNotification> sharedActions;
};

// The backend's reminders of the user's items and notices from shared lists, since a cursor.
class ReminderNotificationsRepository : public CommonRepository {
 public:
  // Under "api/" as every backend path: a base address without it reaches the same endpoint.
  static constexpr const char* kPullPath = "api/notifications/reminders/pull";
  static constexpr const char* kInvalidCursorMessage =
      "Notification endpoint did not return a valid cursor.";

  ReminderNotificationsRepository() = default;
  explicit ReminderNotificationsRepository(std::unique_ptr<BackendApiService> api)
      : CommonRepository(std::move(api)) {}

  // Fails with CommonRepositoryException on a transport or backend error or a reply without a
  // valid cursor.
  virtual Task<ReminderNotificationsPullResult> pullReminders(std::string accessToken,
                                                              std::string clientId,
                                                              std::optional<DateTime> cursor,
                                                              std::string tokenType);

  // The request body: the cursor as UTC ISO-8601 or null, the client id, the platform.
  static OrderedJson pullRequestBody(const std::optional<DateTime>& cursor,
                                     const std::string& clientId);
  // Throws CommonRepositoryException without a readable cursor. A reminder without a readable
  // time is skipped with a debug line naming it (one such entry must not stall every later pull
  // on the same reply), as is a notice without an id or a readable time.
  static ReminderNotificationsPullResult readPullReply(const OrderedJson& reply);
};

// The one the notifications own.
class TaskReminderNotificationsRepository : public ReminderNotificationsRepository {
 public:
  using ReminderNotificationsRepository::ReminderNotificationsRepository;
};

}  // namespace quorvel
