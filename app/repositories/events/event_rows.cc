/*
 * Turns events and their tags into the JSON rows exchanged in a sync, and received rows back into
 * fresh objects. Both directions have to agree on the same keys, and event stamps go through the
 * shared writeStamps and readStamps. All-day events are the special case: when a row is read,
 * their day texts win over the instants. Nothing here touches a box; the caller decides what
 * becomes of an object.
 */
#include "app/repositories/events/event_rows.h"

#include "app/repositories/sync/sync_rows.h"
#include "app/repositories/tasks/task_sync_rows.h"

namespace quorvel {

namespace {

using namespace sync_row;

// Taken when a tag row has no readable color_value, so that a received tag still gets a colour.
constexpr int64_t kDefaultTagColor = 0xFF00BCD4;

}  // namespace

OrderedJson eventToSyncRow(const EventItem& event) {
  OrderedJson row = OrderedJson::object();
  row["id"] = event.id;
  row["project_id"] = orNull(event.projectId);
  row["name"] = syncSafeText(event.name);
  row["summary"] = event.summary;
  row["description"] = event.description;
  row["start_at"] = *toIsoString(event.startAt);
  row["end_at"] = *toIsoString(event.endAt);
  row["is_all_day"] = event.isAllDay;
  // The day is taken in local time: two hours ahead of UTC, midnight on 5 March is 22:00 on 4
  // March in UTC, yet the text has to name 5 March. Timed events send null.
  row["start_day"] = event.isAllDay ? OrderedJson(toDayString(event.startAt.toLocal())) : nullptr;
  row["end_day"] = event.isAllDay ? OrderedJson(toDayString(event.endAt.toLocal())) : nullptr;
  row["reminder_minutes"] = event.reminderMinutes;
  row["participant_emails"] = event.participantEmails;
  row["meeting_url"] = event.meetingUrl;
  row["background_color_key"] = orNull(event.backgroundColorKey);
  row["tag_ids"] = event.tagIds;
  row["source_type"] = event.sourceType;
  row["source_provider"] = event.sourceProvider;
  row["source_calendar_id"] = event.sourceCalendarId;
  row["source_event_id"] = event.sourceEventId;
  writeStamps(row, event);
  return row;
}

std::shared_ptr<EventItem> eventFromSyncRow(const OrderedJson& row) {
  auto event = std::make_shared<EventItem>();
  event->id = text(row, "id");
  event->projectId = readNullableString(member(row, "project_id"));
  event->name = text(row, "name");
  event->summary = text(row, "summary");
  event->description = text(row, "description");
  event->startAt = instant(row, "start_at");
  event->endAt = instant(row, "end_at");
  event->isAllDay = flag(row, "is_all_day");
  if (event->isAllDay) {
    // Without a usable day text, the local midnight nearest the instant is used.
    event->startAt =
        parseDayString(member(row, "start_day")).value_or(nearestLocalMidnight(event->startAt));
    event->endAt =
        parseDayString(member(row, "end_day")).value_or(nearestLocalMidnight(event->endAt));
    // An all-day event covers at least one day: a row with 5 March as both days ends on 6 March.
    if (!event->endAt.isAfter(event->startAt)) event->endAt = event->startAt.addCalendarDays(1);
  }
  const OrderedJson& reminders = member(row, "reminder_minutes");
  if (reminders.is_array()) {
    for (const OrderedJson& minutes : reminders) {
      // An unreadable entry counts as 0 instead of being dropped.
      event->reminderMinutes.push_back(readNullableInt(minutes).value_or(0));
    }
  }
  event->participantEmails = readStringList(member(row, "participant_emails"));
  event->meetingUrl = text(row, "meeting_url");
  event->backgroundColorKey = readNullableInt(member(row, "background_color_key"));
  event->tagIds = readStringList(member(row, "tag_ids"));
  // A row that names no source counts as the user's own event.
  event->sourceType = readNullableString(member(row, "source_type")).value_or(kEventSourceApp);
  event->sourceProvider = text(row, "source_provider");
  event->sourceCalendarId = text(row, "source_calendar_id");
  event->sourceEventId = text(row, "source_event_id");
  readStamps(row, *event);
  return event;
}

OrderedJson eventTagToSyncRow(const TaskTag& tag) { return taskTagToSyncRow(tag); }

std::shared_ptr<TaskTag> eventTagFromSyncRow(const OrderedJson& row) {
  auto tag = std::make_shared<TaskTag>();
  tag->id = text(row, "id");
  tag->name = text(row, "name");
  tag->colorValue = readNullableInt(member(row, "color_value")).value_or(kDefaultTagColor);
  readStamps(row, *tag);
  return tag;
}

}  // namespace quorvel
