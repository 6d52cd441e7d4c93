#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/time/date_time.h"
#include "app/services/preferences/preference_store.h"

namespace quorvel {

// A reminder or notice shown to a user: stored as "<id>|<UTC ISO-8601 time>".
struct DeliveredReminderEntry {
  std::string id;
  DateTime time;

  std::string serialize() const;
  // The id before the first "|" (trimmed, not empty) and a readable time after it; none else.
  static std::optional<DeliveredReminderEntry> tryParse(std::string_view text);
};

// The small state of notifications in the preference store: which reminders each user was shown
// (so none is shown twice, whichever way it arrived), the installation's client id, each user's
// cursor of the server's reminders, and the answers to the permission prompt. The user key is the
// account e-mail trimmed and lower-cased. Nothing is cached: every call reads the store.
class NotificationStateRepository {
 public:
  static constexpr std::string_view kDeliveredPrefix = "notification_delivered_reminders";
  static constexpr std::string_view kClientIdKey = "notification_client_id";
  static constexpr std::string_view kCursorPrefix = "notification_remote_reminder_cursor";
  static constexpr std::string_view kPromptSnoozedUntilKey =
      "notification_permission_prompt_snoozed_until";
  static constexpr std::string_view kPromptSuppressedKey =
      "notification_permission_prompt_suppressed";
  // A mark counts while it is younger than this.
  static constexpr std::chrono::seconds kDeliveredRetention{2'592'000};

  // Null: the process-wide store, looked up at every call.
  explicit NotificationStateRepository(std::shared_ptr<PreferenceStore> store = nullptr)
      : store_(std::move(store)) {}

  Task<bool> wasReminderDelivered(std::string id, std::string userKey) const;
  // Replaces an earlier mark of the id; the new one goes last.
  Task<void> markReminderDelivered(DateTime time, std::string id, std::string userKey);
  // Drops the marks that no longer count from the store.
  Task<void> pruneDeliveredReminders(std::string userKey);
  Task<std::string> readOrCreateClientId();
  Task<std::optional<DateTime>> readRemoteReminderCursor(std::string userKey) const;
  Task<void> writeRemoteReminderCursor(DateTime cursor, std::string userKey);
  Task<void> writePermissionPromptSnoozedUntil(DateTime time);
  Task<void> writePermissionPromptSuppressed();

  static std::string deliveredKey(std::string_view userKey);
  static std::string cursorKey(std::string_view userKey);

 private:
  PreferenceStore& store() const { return store_ ? *store_ : preferenceStore(); }
  std::vector<DeliveredReminderEntry> readDeliveredEntries(const std::string& userKey) const;
  void writeDeliveredEntries(const std::string& userKey,
                             const std::vector<DeliveredReminderEntry>& entries);

  std::shared_ptr<PreferenceStore> store_;
};

}  // namespace quorvel
