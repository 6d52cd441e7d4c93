#include "app/providers/events/event_day_index.h"

#include <algorithm>

namespace quorvel {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The last day an event touches: the day of its last instant (an end at midnight ends the day
// before).
int64_t lastDayOf(const EventItem& event) {
  if (!event.endAt.isAfter(event.startAt)) return localDayNumber(event.startAt);
  return localDayNumber(event.endAt.subtract(std::chrono::microseconds(1)));
}

}  // namespace

int64_t localDayNumber(const DateTime& value) {
  const DateTimeFields f = value.toLocal().fields();
  return daysFromCivil(f.year, f.month, f.day);
}

EventDayIndex::EventDayIndex(std::vector<std::shared_ptr<const EventItem>> events)
    : events_(std::move(events)) {
  byDay_.reserve(events_.size());
  firstDays_.reserve(events_.size());
  for (uint32_t i = 0; i < events_.size(); ++i) {
    const EventItem& event = *events_[i];
    const int64_t first = localDayNumber(event.startAt);
    firstDays_.push_back(first);
    const int64_t last = lastDayOf(event);
    if (last - first >= kMaxIndexedDays) {
      long_.push_back(i);
      continue;
    }
    for (int64_t day = first; day <= last; ++day) byDay_[day].push_back(i);
  }
}

std::vector<std::shared_ptr<const EventItem>> EventDayIndex::overlapping(
    const DateTime& start, const DateTime& end) const {
  std::vector<std::shared_ptr<const EventItem>> found;
  if (!end.isAfter(start)) return found;
  const int64_t firstDay = localDayNumber(start);
  const int64_t lastDay = localDayNumber(end.subtract(std::chrono::microseconds(1)));
  std::vector<uint32_t> positions;
  if (lastDay - firstDay + 1 > static_cast<int64_t>(events_.size())) {
    // A span of more days than events: walking the events is cheaper.
    for (uint32_t i = 0; i < events_.size(); ++i) positions.push_back(i);
  } else {
    for (int64_t day = firstDay; day <= lastDay; ++day) {
      auto bucket = byDay_.find(day);
      if (bucket == byDay_.end()) continue;
      for (uint32_t i : bucket->second) {
        // Listed once: under the first day of the span that it touches.
        if (day == firstDay || firstDays_[i] == day) positions.push_back(i);
      }
    }
    positions.insert(positions.end(), long_.begin(), long_.end());
    std::sort(positions.begin(), positions.end());
  }
  for (uint32_t i : positions) {
    if (events_[i]->overlaps(start, end)) found.push_back(events_[i]);
  }
  return found;
}

}  // namespace quorvel
