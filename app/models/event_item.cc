#include "app/models/event_item.h"

#include "app/models/copy_rules.h"

namespace quorvel {

std::shared_ptr<EventItem> EventItem::copyWith(const EventItemEdit& edit) const {
  auto copy = std::make_shared<EventItem>(*this);
  copy->name = edit.name;
  copy->summary = edit.summary;
  copy->description = edit.description;
  copy->startAt = edit.startAt;
  copy->endAt = edit.endAt;
  copy->isAllDay = edit.isAllDay;
  copy->reminderMinutes = edit.reminderMinutes;
  copy->participantEmails = edit.participantEmails;
  copy->meetingUrl = edit.meetingUrl;
  copy->tagIds = edit.tagIds;
  copy->backgroundColorKey =
      clearedOrGiven(edit.clearBackgroundColor, edit.backgroundColorKey, backgroundColorKey);
  copy->projectId = clearedOrGiven(edit.clearProject, edit.projectId, projectId);
  copy->touch(DateTime::now());
  return copy;
}

bool EventItem::overlaps(const DateTime& rangeStart, const DateTime& rangeEnd) const {
  return startAt.isBefore(rangeEnd) && endAt.isAfter(rangeStart);
}

bool EventItem::occursOnDay(const DateTime& day) const {
  DateTimeFields f = day.fields();
  return overlaps(DateTime::local(f.year, f.month, f.day),
                  DateTime::local(f.year, f.month, f.day + 1));
}

}  // namespace quorvel
