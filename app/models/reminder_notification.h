#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/common/time/date_time.h"
#include "app/models/app_module.h"

namespace quorvel {

// The kinds of item that have reminders; the names are those of the reminder id.
enum class ReminderItemType { task, note, event };

inline constexpr std::array<ReminderItemType, 3> kReminderItemTypes{
    ReminderItemType::task, ReminderItemType::note, ReminderItemType::event};

// "task", "note", "event".
std::string_view reminderItemTypeName(ReminderItemType type);
// The exact name (letter case counts); none for anything else.
std::optional<ReminderItemType> reminderItemTypeFromName(std::string_view name);
// The module that opens an item of the type.
AppModule appModuleOf(ReminderItemType type);

// The item a notification opens. The id is never empty.
class NotificationTarget {
 public:
  // Throws std::invalid_argument for an empty item id.
  NotificationTarget(ReminderItemType itemType, std::string itemId);

  ReminderItemType itemType() const { return itemType_; }
  const std::string& itemId() const { return itemId_; }

  friend bool operator==(const NotificationTarget&, const NotificationTarget&) = default;

 private:
  ReminderItemType itemType_;
  std::string itemId_;
};

// A reminder ready to show. Its id names the item and the due instant (buildId) and is the
// reminder's identity: the notification's payload and the key of delivered reminders.
class ReminderNotification {
 public:
  ReminderNotification(std::string id, std::string title, std::string body, DateTime scheduledFor)
      : id_(std::move(id)),
        title_(std::move(title)),
        body_(std::move(body)),
        scheduledFor_(scheduledFor) {}

  const std::string& id() const { return id_; }
  const std::string& title() const { return title_; }
  const std::string& body() const { return body_; }
  const DateTime& scheduledFor() const { return scheduledFor_; }

  friend bool operator==(const ReminderNotification&, const ReminderNotification&) = default;

  // "<type>-reminder:<trimmed item id>:<due instant in UTC ISO-8601>", the same in every time
  // zone, e.g. task-reminder:abc:2025-03-04T08:30:00.000Z.
  static std::string buildId(std::string_view itemId, ReminderItemType itemType,
                             const DateTime& scheduledFor);

  // The item a reminder id names, none for any other text. The item id runs from the first ":" to
  // the first later ":" that is followed by a complete ISO-8601 timestamp up to the end, so it may
  // hold ":" itself, but it cannot begin with one. The instant is not kept.
  static std::optional<NotificationTarget> tryParse(std::string_view text);

 private:
  std::string id_;
  std::string title_;
  std::string body_;
  DateTime scheduledFor_;
};

// A notice that another member acted on a shared list. The id, from the server, is never empty.
class SharedActionNotification {
 public:
  // Throws std::invalid_argument for an empty id.
  SharedActionNotification(std::string id, std::string title, std::string body,
                           DateTime occurredAt);

  const std::string& id() const { return id_; }
  const std::string& title() const { return title_; }
  const std::string& body() const { return body_; }
  const DateTime& occurredAt() const { return occurredAt_; }

  friend bool operator==(const SharedActionNotification&,
                         const SharedActionNotification&) = default;

 private:
  std::string id_;
  std::string title_;
  std::string body_;
  DateTime occurredAt_;
};

}  // namespace quorvel
