#include "app/models/adapters/event_item_adapter.h"

namespace quorvel {

std::shared_ptr<EventItem> EventItemAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "EventItem");
  auto event = std::make_shared<EventItem>();
  event->id = f.required<std::string>(0);
  event->name = f.required<std::string>(1);
  event->summary = f.required<std::string>(2);
  event->description = f.required<std::string>(3);
  event->startAt = f.required<DateTime>(4);
  event->endAt = f.required<DateTime>(5);
  event->isAllDay = f.required<bool>(6);
  event->reminderMinutes = f.required<std::vector<int64_t>>(7);
  event->participantEmails = f.required<std::vector<std::string>>(8);
  event->meetingUrl = f.required<std::string>(9);
  event->backgroundColorKey = f.nullable<int64_t>(10);
  event->tagIds = f.required<std::vector<std::string>>(11);
  event->createdAt = f.required<DateTime>(12);
  event->updatedAt = f.required<DateTime>(13);
  event->deletedAt = f.nullable<DateTime>(14);
  event->version = f.required<int64_t>(15);
  event->sourceType = f.orDefault<std::string>(16, kEventSourceApp);
  event->sourceProvider = f.orDefault<std::string>(17, "");
  event->sourceCalendarId = f.orDefault<std::string>(18, "");
  event->sourceEventId = f.orDefault<std::string>(19, "");
  event->syncedAt = f.nullable<DateTime>(20);
  event->projectId = f.nullable<std::string>(21);
  return event;
}

void EventItemAdapter::write(vurn::BinaryWriter& writer, const EventItem& e) const {
  RecordWriter w(writer, 22);
  w.field(0, e.id);
  w.field(1, e.name);
  w.field(2, e.summary);
  w.field(3, e.description);
  w.field(4, e.startAt);
  w.field(5, e.endAt);
  w.field(6, e.isAllDay);
  w.field(7, e.reminderMinutes);
  w.field(8, e.participantEmails);
  w.field(9, e.meetingUrl);
  w.field(10, e.backgroundColorKey);
  w.field(11, e.tagIds);
  w.field(12, e.createdAt);
  w.field(13, e.updatedAt);
  w.field(14, e.deletedAt);
  w.field(15, e.version);
  w.field(16, e.sourceType);
  w.field(17, e.sourceProvider);
  w.field(18, e.sourceCalendarId);
  w.field(19, e.sourceEventId);
  w.field(20, e.syncedAt);
  w.field(21, e.projectId);
}

}  // namespace quorvel
