#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/time/date_time.h"
#include "app/services/preferences/preference_store.h"

namespace quorvel {

// A reminder or notice shown to a user, with when it was shown: stored as
// "<id>|<UTC ISO-8601 time>".
struct DeliveredReminderEntry {
  std::string id;
  DateTime time;

  std::string serialize() const;
  // The id before the first "|" (trimmed, not empty) and a readable time after it; none else.
  static std::optional<DeliveredReminderEntry> tryParse(std::string_view text);
};

// The marks of one user held in memory, in the order they were made; an id has one mark.
class DeliveredReminderSet {
 public:
  DeliveredReminderSet() = default;
  explicit DeliveredReminderSet(std::vector<DeliveredReminderEntry> entries);

  bool contains(const std::string& id) const { return positions_.contains(id); }
  // Replaces an earlier mark of the id; the new one goes last. A time after now is taken as now:
  // a mark counts from when it was made at the latest.
  void mark(DateTime time, std::string id);
  // The stored texts of the newest marks younger than the retention, oldest mark first: at most
  // kMaxStored, none with an id longer than kMaxStoredIdBytes. A server chooses the ids and their
  // number, so what it can make this device keep is bounded; a reminder's id is far shorter.
  std::vector<std::string> storedTexts() const;

  static constexpr size_t kMaxStored = 10'000;
  static constexpr size_t kMaxStoredIdBytes = 256;

 private:
  void add(DateTime time, std::string id, const DateTime& now);

  // A replaced mark keeps its place with an empty id.
  std::vector<DeliveredReminderEntry> entries_;
  std::unordered_map<std::string, size_t> positions_;
};

// The small state of notifications in the preference store: which reminders each user was shown
// (so none is shown twice, whichever way it arrived), the installation's client id, each user's
// cursor of the server's reminders, and the answers to the permission prompt. The user key is the
// account e-mail trimmed and lower-cased. Every call reads the store, but for a run of deliveries:
// a pull of thousands of notices reads the user's marks once and writes them once.
class NotificationStateRepository {
 public:
  static constexpr std::string_view kDeliveredPrefix = "notification_delivered_reminders";
  static constexpr std::string_view kClientIdKey = "notification_client_id";
  static constexpr std::string_view kCursorPrefix = "notification_remote_reminder_cursor";
  static constexpr std::string_view kPromptSnoozedUntilKey =
      "notification_permission_prompt_snoozed_until";
  static constexpr std::string_view kPromptSuppressedKey =
      "notification_permission_prompt_suppressed";
  // A mark counts while it is younger than this, from when it was delivered.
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

  // A run of deliveries for one user, one at a time: the user's marks are read once, checked and
  // marked in memory, and `finishDeliveries` writes those that still count and the cursor in one
  // write of the store. Meanwhile `wasReminderDelivered` for that user answers from the run too,
  // and `markReminderDelivered` (a local timer) joins it and writes at once.
  void beginDeliveries(std::string userKey);
  bool deliveredInRun(const std::string& id) const { return run_ && run_->marks.contains(id); }
  // Marks the id as delivered now.
  void markInRun(std::string id);
  Task<void> finishDeliveries(DateTime cursor);
  // Ends the run; its marks not yet written are lost.
  void abandonDeliveries() { run_.reset(); }
  bool deliveriesRunning() const { return run_.has_value(); }

  static std::string deliveredKey(std::string_view userKey);
  static std::string cursorKey(std::string_view userKey);

 private:
  PreferenceStore& store() const { return store_ ? *store_ : preferenceStore(); }
  // The user's marks that still count.
  DeliveredReminderSet readDelivered(const std::string& userKey) const;

  struct DeliveryRun {
    std::string userKey;
    DeliveredReminderSet marks;
  };
  DeliveryRun* runFor(const std::string& userKey) {
    return run_ && run_->userKey == userKey ? &*run_ : nullptr;
  }
  const DeliveryRun* runFor(const std::string& userKey) const {
    return run_ && run_->userKey == userKey ? &*run_ : nullptr;
  }

  std::shared_ptr<PreferenceStore> store_;
  std::optional<DeliveryRun> run_;
};

}  // namespace quorvel
