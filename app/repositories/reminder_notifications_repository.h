#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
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
  // Joined to the base address as it is: under ".../api/" when the address ends there.
  static constexpr const char* kPullPath = "/notifications/reminders/pull";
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
  // time is skipped (one such entry must not stall every later pull on the same reply) and its id,
  // else its item id, goes to `skipped`; a notice without an id or a readable time is dropped.
  static ReminderNotificationsPullResult readPullReply(const OrderedJson& reply,
                                                       std::vector<std::string>* skipped = nullptr);

 private:
  // Each skipped reminder leaves one debug line, however often the server sends it again.
  std::unordered_set<std::string> reportedSkips_;
};

// The one the notifications own.
class TaskReminderNotificationsRepository : public ReminderNotificationsRepository {
 public:
  using ReminderNotificationsRepository::ReminderNotificationsRepository;
};

}  // namespace quorvel
