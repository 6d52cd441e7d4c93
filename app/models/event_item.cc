/*
 * Builds edited copies of events and tests events against time ranges with strict comparisons, so
 * one that only touches a boundary does not count.
 */
#include "app/models/event_item.h"

#include "app/models/copy_rules.h"

namespace quorvel {

std::shared_ptr<EventItem> EventItem::copyWith(const EventItemEdit& edit) const {
  auto copy = std::make_shared<EventItem>(*this);
  copyEventContent(edit, *copy);
  copy->tagIds = edit.tagIds;
  applyColorAndProject(*copy, edit);
  copy->touch(DateTime::now());
  return copy;
}

bool EventItem::overlaps(const DateTime& rangeStart, const DateTime& rangeEnd) const {
  return startAt.isBefore(rangeEnd) && endAt.isAfter(rangeStart);
}

bool EventItem::occursOnDay(const DateTime& day) const {
  DateTimeFields f = day.fields();
  // For 31 January this passes day 32, which DateTime::local must carry into 1 February.
  return overlaps(DateTime::local(f.year, f.month, f.day),
                  DateTime::local(f.year, f.month, f.day + 1));
}

}  // namespace quorvel
