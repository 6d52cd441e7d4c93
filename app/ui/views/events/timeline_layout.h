#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/common/time/date_time.h"

namespace quorvel {

// One timed event of one day column, in minutes after the day's midnight.
struct TimelineInterval {
  std::string id;
  int startMinute = 0;
  int endMinute = 0;

  // How the day column draws an event: the start kept inside the day, at least half an hour tall.
  // The end is not capped, so an event starting after 23:30 reaches past the column.
  static TimelineInterval drawn(std::string id, int startMinute, int endMinute);
};

// Where an interval stands: its column among the columns of its cluster of chained overlaps.
struct TimelineSlot {
  int column = 0;
  int columnCount = 1;

  friend bool operator==(const TimelineSlot&, const TimelineSlot&) = default;
  friend std::ostream& operator<<(std::ostream& out, const TimelineSlot& slot) {
    return out << "TimelineSlot(" << slot.column << " of " << slot.columnCount << ")";
  }
};

// Greedy lanes inside clusters of chained overlaps; touching intervals do not overlap. One entry
// per distinct id.
std::unordered_map<std::string, TimelineSlot> layoutTimelineSlots(
    std::vector<TimelineInterval> intervals);

// The minutes of an event on the local day of `day`: 0 when it began before the day, 1440 when
// it lasts into the next day, else its wall-clock hour and minute.
struct DayMinutes {
  int start = 0;
  int end = 0;
};
DayMinutes minutesOnDay(const DateTime& start, const DateTime& end, const DateTime& day);

// The hour grid of the day and week views for a given height and number of all-day rows.
struct TimelineGeometry {
  double visibleSpan = 0;  // half a day
  double hourHeight() const { return visibleSpan / 12; }
  double dayHeight() const { return visibleSpan * 2; }
};
inline constexpr int kTimelineMaxAllDayRows = 3;
inline constexpr double kTimelineHourColumnWidth = 56;
TimelineGeometry timelineGeometry(double height, int allDayRows);

// Where an event block sits in a day column of `columnWidth` x `columnHeight`.
struct BlockBox {
  double left = 0, top = 0, width = 0, height = 0;
};
BlockBox timelineBlockBox(const TimelineInterval& interval, const TimelineSlot& slot,
                          double columnWidth, double columnHeight);

}  // namespace quorvel
