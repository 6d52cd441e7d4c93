#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/event_item.h"

namespace quorvel {

// The local calendar day of a date-time as a running day number (days since 1970-01-01 in the
// proleptic calendar), so that days of 23 or 25 hours count as one each.
int64_t localDayNumber(const DateTime& value);

// Finds the events that overlap a span without walking every event: each event is listed under
// every local day it touches. Events longer than kMaxIndexedDays are kept aside and tested on
// every query, so one event spanning decades cannot blow the index up.
class EventDayIndex {
 public:
  static constexpr int64_t kMaxIndexedDays = 62;

  EventDayIndex() = default;
  // `events` must be in event order; the index keeps them alive.
  explicit EventDayIndex(std::vector<std::shared_ptr<const EventItem>> events);

  // The events overlapping [start, end), in event order.
  std::vector<std::shared_ptr<const EventItem>> overlapping(const DateTime& start,
                                                            const DateTime& end) const;
  const std::vector<std::shared_ptr<const EventItem>>& events() const { return events_; }

 private:
  std::vector<std::shared_ptr<const EventItem>> events_;
  // Positions in events_, ascending within each day.
  std::unordered_map<int64_t, std::vector<uint32_t>> byDay_;
  std::vector<uint32_t> long_;
  // The first local day of each event.
  std::vector<int64_t> firstDays_;
};

}  // namespace quorvel
