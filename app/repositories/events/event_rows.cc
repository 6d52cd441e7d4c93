#include "app/repositories/events/event_rows.h"

#include "app/repositories/sync/sync_rows.h"

namespace quorvel {

namespace {

constexpr int64_t kDefaultTagColor = 0xFF00BCD4;

const OrderedJson& eventMember(const OrderedJson& row, const char* key) {
  static const OrderedJson kNull;
  auto found = row.find(key);
  return found == row.end() ? kNull : *found;
}

DateTime epoch() { return DateTime::fromMicrosecondsSinceEpoch(0, false); }

std::string text(const OrderedJson& row, const char* key) {
  return readNullableString(eventMember(row, key)).value_or("");
}

DateTime time(const OrderedJson& row, const char* key) {
  return parseNullableDateTime(eventMember(row, key)).value_or(epoch());
}

bool flag(const OrderedJson& row, const char* key) {
  const OrderedJson& value = eventMember(row, key);
  return value.is_boolean() && value.get<bool>();
}

OrderedJson optionalText(const std::optional<std::string>& value) {
  return value ? OrderedJson(*value) : OrderedJson(nullptr);
}

OrderedJson iso(const DateTime& value) { return *toIsoString(value); }

}  // namespace

OrderedJson eventToSyncRow(const EventItem& event) {
  OrderedJson row = OrderedJson::object();
  row["id"] = event.id;
  row["project_id"] = optionalText(event.projectId);
  row["name"] = syncSafeText(event.name);
  row["summary"] = event.summary;
  row["description"] = event.description;
  row["start_at"] = iso(event.startAt);
  row["end_at"] = iso(event.endAt);
  row["is_all_day"] = event.isAllDay;
  row["start_day"] = event.isAllDay ? OrderedJson(toDayString(event.startAt.toLocal())) : nullptr;
  row["end_day"] = event.isAllDay ? OrderedJson(toDayString(event.endAt.toLocal())) : nullptr;
  row["reminder_minutes"] = event.reminderMinutes;
  row["participant_emails"] = event.participantEmails;
  row["meeting_url"] = event.meetingUrl;
  row["background_color_key"] =
      event.backgroundColorKey ? OrderedJson(*event.backgroundColorKey) : OrderedJson(nullptr);
  row["tag_ids"] = event.tagIds;
  row["source_type"] = event.sourceType;
  row["source_provider"] = event.sourceProvider;
  row["source_calendar_id"] = event.sourceCalendarId;
  row["source_event_id"] = event.sourceEventId;
  row["created_at"] = iso(event.createdAt);
  row["updated_at"] = iso(event.updatedAt);
  row["deleted_at"] = optionalText(toIsoString(event.deletedAt));
  row["version"] = event.version;
  return row;
}

std::shared_ptr<EventItem> eventFromSyncRow(const OrderedJson& row) {
  auto event = std::make_shared<EventItem>();
  event->id = text(row, "id");
  event->projectId = readNullableString(eventMember(row, "project_id"));
  event->name = text(row, "name");
  event->summary = text(row, "summary");
  event->description = text(row, "description");
  event->startAt = time(row, "start_at");
  event->endAt = time(row, "end_at");
  event->isAllDay = flag(row, "is_all_day");
  if (event->isAllDay) {
    event->startAt = parseDayString(eventMember(row, "start_day"))
                         .value_or(nearestLocalMidnight(event->startAt));
    event->endAt =
        parseDayString(eventMember(row, "end_day")).value_or(nearestLocalMidnight(event->endAt));
    if (!event->endAt.isAfter(event->startAt)) event->endAt = event->startAt.addCalendarDays(1);
  }
  const OrderedJson& reminders = eventMember(row, "reminder_minutes");
  if (reminders.is_array()) {
    for (const OrderedJson& minutes : reminders) {
      event->reminderMinutes.push_back(readNullableInt(minutes).value_or(0));
    }
  }
  event->participantEmails = readStringList(eventMember(row, "participant_emails"));
  event->meetingUrl = text(row, "meeting_url");
  event->backgroundColorKey = readNullableInt(eventMember(row, "background_color_key"));
  event->tagIds = readStringList(eventMember(row, "tag_ids"));
  event->sourceType = readNullableString(eventMember(row, "source_type")).value_or(kEventSourceApp);
  event->sourceProvider = text(row, "source_provider");
  event->sourceCalendarId = text(row, "source_calendar_id");
  event->sourceEventId = text(row, "source_event_id");
  event->createdAt = time(row, "created_at");
  event->updatedAt = time(row, "updated_at");
  event->deletedAt = parseNullableDateTime(eventMember(row, "deleted_at"));
  event->version = readNullableInt(eventMember(row, "version")).value_or(1);
  return event;
}

OrderedJson eventTagToSyncRow(const TaskTag& tag) {
  OrderedJson row = OrderedJson::object();
  row["id"] = tag.id;
  row["name"] = syncSafeText(tag.name);
  row["color_value"] = tag.colorValue;
  row["created_at"] = iso(tag.createdAt);
  row["updated_at"] = iso(tag.updatedAt);
  row["deleted_at"] = optionalText(toIsoString(tag.deletedAt));
  row["version"] = tag.version;
  return row;
}

std::shared_ptr<TaskTag> eventTagFromSyncRow(const OrderedJson& row) {
  auto tag = std::make_shared<TaskTag>();
  tag->id = text(row, "id");
  tag->name = text(row, "name");
  tag->colorValue = readNullableInt(eventMember(row, "color_value")).value_or(kDefaultTagColor);
  tag->createdAt = time(row, "created_at");
  tag->updatedAt = time(row, "updated_at");
  tag->deletedAt = parseNullableDateTime(eventMember(row, "deleted_at"));
  tag->version = readNullableInt(eventMember(row, "version")).value_or(1);
  return tag;
}

}  // namespace quorvel
