/*
 * Builds the text id of a reminder from an item type, an item id and a due instant, and reads such
 * an id back into the item it names. Both directions use the same type names and the same suffix,
 * so changing either makes ids built earlier unreadable. Parsing checks the instant but drops it
 * from the result. The target and the shared notice refuse an empty id by throwing.
 */
#include "app/models/reminder_notification.h"

#include <stdexcept>

#include "app/common/text/unicode_text.h"

namespace quorvel {
namespace {

constexpr std::string_view kReminderSuffix = "-reminder";

}  // namespace

std::string_view reminderItemTypeName(ReminderItemType type) {
  switch (type) {
    case ReminderItemType::task:
      return "task";
    case ReminderItemType::note:
      return "note";
    case ReminderItemType::event:
      return "event";
  }
  return "task";
}

std::optional<ReminderItemType> reminderItemTypeFromName(std::string_view name) {
  for (ReminderItemType type : kReminderItemTypes) {
    if (reminderItemTypeName(type) == name) return type;
  }
  return std::nullopt;
}

AppModule appModuleOf(ReminderItemType type) {
  switch (type) {
    case ReminderItemType::task:
      return AppModule::tasks;
    case ReminderItemType::note:
      return AppModule::notes;
    case ReminderItemType::event:
      return AppModule::events;
  }
  return AppModule::tasks;
}

NotificationTarget::NotificationTarget(ReminderItemType itemType, std::string itemId)
    : itemType_(itemType), itemId_(std::move(itemId)) {
  // Tests the member, because the parameter has already been moved from.
  if (itemId_.empty()) throw std::invalid_argument("notification target without an item id");
}

std::string ReminderNotification::buildId(std::string_view itemId, ReminderItemType itemType,
                                          const DateTime& scheduledFor) {
  std::string id(reminderItemTypeName(itemType));
  id += kReminderSuffix;
  id += ':';
  id += trimUnicode(itemId);
  id += ':';
  id += scheduledFor.toUtc().toIso8601String();
  return id;
}

std::optional<NotificationTarget> ReminderNotification::tryParse(std::string_view text) {
  const std::string_view trimmed = trimUnicode(text);
  const size_t colon = trimmed.find(':');
  // A colon at position 0 would leave no type name before it.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;

  std::string_view head = trimmed.substr(0, colon);
  if (!head.ends_with(kReminderSuffix)) return std::nullopt;
  head.remove_suffix(kReminderSuffix.size());
  const std::optional<ReminderItemType> type = reminderItemTypeFromName(head);
  if (!type) return std::nullopt;

  const std::string_view rest = trimmed.substr(colon + 1);
  // A ":" at the start of the rest leaves no item id at all.
  for (size_t at = rest.find(':'); at != std::string_view::npos && at > 0;
       at = rest.find(':', at + 1)) {
    // In task-reminder:a:b:2025-03-04T08:30:00.000Z the colon after "a" fails, as "b:2025-..." is
    // no timestamp; the one after "b" succeeds and gives the id "a:b". Returning at the first
    // success keeps the colons inside the time out of the search.
    if (!DateTime::tryParse(rest.substr(at + 1))) continue;
    const std::string_view itemId = trimUnicode(rest.substr(0, at));
    // An id of blanks ends here as none; passed on, it would make the constructor throw.
    if (itemId.empty()) return std::nullopt;
    return NotificationTarget(*type, std::string(itemId));
  }
  return std::nullopt;
}

SharedActionNotification::SharedActionNotification(std::string id, std::string title,
                                                   std::string body, DateTime occurredAt)
    : id_(std::move(id)),
      title_(std::move(title)),
      body_(std::move(body)),
      occurredAt_(occurredAt) {
  if (id_.empty()) throw std::invalid_argument("shared action notice without an id");
}

}  // namespace quorvel
