/*
 * Asks the backend for due reminders and shared-list notices with one POST and turns the JSON
 * reply into typed notifications. pullReminders builds the body, awaits postJson and hands the
 * reply to readPullReply, which is static and touches no member. A reply without a cursor fails as
 * a whole, while an entry without a readable time is left out on its own. The set of skipped ids
 * already logged is the state this class adds from one pull to the next.
 */
#include "app/repositories/reminder_notifications_repository.h"

#include <array>
#include <utility>

#include "app/common/debug_log.h"
#include "app/models/sync_values.h"
#include "app/repositories/sync/sync_rows.h"
#include "app/services/notifications/notification_service.h"

namespace quorvel {

namespace {

std::string textOrEmpty(const OrderedJson& object, const char* key) {
  return readNullableString(sync_row::member(object, key)).value_or(std::string());
}

// An absent or unknown type counts as a task, so buildId has a type to work with in every case.
ReminderItemType itemTypeOf(const OrderedJson& reminder) {
  const std::string type = textOrEmpty(reminder, "item_type");
  if (type == "note") return ReminderItemType::note;
  if (type == "event") return ReminderItemType::event;
  return ReminderItemType::task;
}

// The general key wins over the specific ones: with both "item_id": "i1" and "task_id": "t1" the
// answer is "i1". A key without a readable string falls through to the next.
std::optional<std::string> itemIdOf(const OrderedJson& reminder) {
  for (const char* key : std::array{"item_id", "task_id", "note_id", "event_id"}) {
    if (auto id = readNullableString(sync_row::member(reminder, key))) return id;
  }
  return std::nullopt;
}

}  // namespace

OrderedJson ReminderNotificationsRepository::pullRequestBody(const std::optional<DateTime>& cursor,
                                                             const std::string& clientId) {
  OrderedJson body = OrderedJson::object();
  std::optional<std::string> cursorText = toIsoString(cursor);
  // A default-constructed OrderedJson is JSON null, so a pull without a cursor still sends the
  // key.
  body["cursor"] = cursorText ? OrderedJson(*cursorText) : OrderedJson();
  body["client_id"] = clientId;
  body["platform"] = "linux";
  return body;
}

ReminderNotificationsPullResult ReminderNotificationsRepository::readPullReply(
    const OrderedJson& reply, std::vector<std::string>* skipped) {
  std::optional<DateTime> cursor;
  // A reply that is no object leaves the cursor unset and so ends in the same exception as a
  // missing cursor.
  if (reply.is_object()) cursor = parseNullableDateTime(sync_row::member(reply, "cursor"));
  if (!cursor) throw CommonRepositoryException(kInvalidCursorMessage);
  ReminderNotificationsPullResult result{*cursor, {}, {}};
  for (const OrderedJson& entry : readMapList(sync_row::member(reply, "notifications"))) {
    std::optional<std::string> id = readNullableString(sync_row::member(entry, "id"));
    std::optional<std::string> itemId = itemIdOf(entry);
    std::optional<DateTime> scheduledFor =
        parseNullableDateTime(sync_row::member(entry, "scheduled_for"));
    if (!scheduledFor) {
      // With neither id the entry is reported as "", which pullReminders logs as "(no id)".
      if (skipped) skipped->push_back(id.value_or(itemId.value_or("")));
      continue;
    }
    // The built id contains the time, so this has to stay below the check that drops entries
    // without one.
    if (!id)
      id = ReminderNotification::buildId(itemId.value_or(""), itemTypeOf(entry), *scheduledFor);
    result.notifications.emplace_back(std::move(*id), textOrEmpty(entry, "title"),
                                      textOrEmpty(entry, "body"), *scheduledFor);
  }
  for (const OrderedJson& entry : readMapList(sync_row::member(reply, "shared_actions"))) {
    std::optional<std::string> id = readNullableString(sync_row::member(entry, "id"));
    std::optional<DateTime> occurredAt =
        parseNullableDateTime(sync_row::member(entry, "occurred_at"));
    // Unlike a reminder, a notice gets no built id, and a dropped one is not reported to the
    // caller.
    if (!id || !occurredAt) continue;
    std::optional<std::string> title = readNullableString(sync_row::member(entry, "title"));
    result.sharedActions.emplace_back(std::move(*id),
                                      title.value_or(NotificationService::kProductName),
                                      textOrEmpty(entry, "body"), *occurredAt);
  }
  return result;
}

// The parameters are taken by value because the coroutine outlives the call expression: references
// to a caller's temporaries could dangle after the first wait.
Task<ReminderNotificationsPullResult> ReminderNotificationsRepository::pullReminders(
    std::string accessToken, std::string clientId, std::optional<DateTime> cursor,
    std::string tokenType) {
  JsonRequestOptions options;
  options.bearerToken = std::move(accessToken);
  options.tokenType = std::move(tokenType);
  OrderedJson reply =
      co_await postJson(kPullPath, pullRequestBody(cursor, clientId), std::move(options));
  std::vector<std::string> skipped;
  ReminderNotificationsPullResult result = readPullReply(reply, &skipped);
  for (std::string& id : skipped) {
    // insert answers false for an id logged before. Entries without any id share the key "", so
    // only the first of them leaves a line.
    if (!reportedSkips_.insert(id).second) continue;
    debugLog("skipped a pulled reminder without a valid time: " +
             (id.empty() ? std::string("(no id)") : id));
  }
  co_return result;
}

}  // namespace quorvel
