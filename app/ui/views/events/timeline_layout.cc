/*
 * Turns events into block positions for a day column. minutesOnDay() cuts an event to one day,
 * layoutTimelineSlots() spreads overlapping intervals over side-by-side columns, and
 * timelineBlockBox() converts interval and slot to pixels at the scale that timelineGeometry()
 * sets. The functions keep no state.
 */
#include "app/ui/views/events/timeline_layout.h"

#include <algorithm>
#include <utility>

namespace quorvel {

TimelineInterval TimelineInterval::drawn(std::string id, int startMinute, int endMinute) {
  const int start = std::clamp(startMinute, 0, 1440);
  // A start at 1430 with an end at 1435 gives 1430 to 1460, past the 1440 of the day.
  return {std::move(id), start, std::max(endMinute, start + 30)};
}

std::unordered_map<std::string, TimelineSlot> layoutTimelineSlots(
    std::vector<TimelineInterval> intervals) {
  // Lanes are handed out in start order, longer intervals first. The id settles ties, so the input
  // order does not affect the result.
  std::sort(intervals.begin(), intervals.end(),
            [](const TimelineInterval& a, const TimelineInterval& b) {
              if (a.startMinute != b.startMinute) return a.startMinute < b.startMinute;
              if (a.endMinute != b.endMinute) return a.endMinute > b.endMinute;
              return a.id < b.id;
            });

  std::unordered_map<std::string, TimelineSlot> result;
  // The cluster: ids in the order they joined, with their columns.
  std::vector<std::pair<std::string, int>> members;
  std::vector<int> laneEnds;
  int clusterEnd = 0;
  // The lane count is known just when the cluster ends, so its members get their slots together.
  // With 0-60, 30-90 and 60-120, the third reuses lane 0 and the three share a count of 2.
  auto close = [&] {
    const int lanes = static_cast<int>(laneEnds.size());
    for (const auto& [id, column] : members) result[id] = TimelineSlot{column, lanes};
    members.clear();
    laneEnds.clear();
  };

  for (const auto& interval : intervals) {
    if (!members.empty() && interval.startMinute >= clusterEnd) close();
    int column = -1;
    for (std::size_t lane = 0; lane < laneEnds.size(); ++lane) {
      if (laneEnds[lane] <= interval.startMinute) {
        column = static_cast<int>(lane);
        laneEnds[lane] = interval.endMinute;
        break;
      }
    }
    if (column < 0) {
      column = static_cast<int>(laneEnds.size());
      laneEnds.push_back(interval.endMinute);
    }
    auto known = std::find_if(members.begin(), members.end(),
                              [&](const auto& member) { return member.first == interval.id; });
    if (known != members.end()) {
      known->second = column;
    } else {
      members.emplace_back(interval.id, column);
    }
    clusterEnd =
        members.size() == 1 ? interval.endMinute : std::max(clusterEnd, interval.endMinute);
  }
  close();
  return result;
}

DayMinutes minutesOnDay(const DateTime& start, const DateTime& end, const DateTime& day) {
  const DateTime midnight = DateTime::local(day.year(), day.month(), day.day());
  const DateTime nextMidnight = DateTime::local(day.year(), day.month(), day.day() + 1);
  DayMinutes minutes;
  minutes.start = start.isBefore(midnight) ? 0 : start.hour() * 60 + start.minute();
  // An end exactly at the next midnight counts as 1440, not 0, so the block reaches the bottom.
  minutes.end = end.isBefore(nextMidnight) ? end.hour() * 60 + end.minute() : 1440;
  return minutes;
}

TimelineGeometry timelineGeometry(double height, int allDayRows) {
  // A height of 800 with 2 rows gives 698 px for twelve hours; the floor of 240 keeps an hour at
  // 20 px.
  return {std::max(240.0, height - (allDayRows * 22.0 + 58.0))};
}

BlockBox timelineBlockBox(const TimelineInterval& interval, const TimelineSlot& slot,
                          double columnWidth, double columnHeight) {
  const double minute = columnHeight / 1440.0;
  const int count = std::max(1, slot.columnCount);
  const double cw = (columnWidth - 3) / count;
  BlockBox box;
  // With a column 203 wide and two lanes, cw is 100: lane 1 starts at 101.5 and is 99 wide.
  box.left = slot.column * cw + 1.5;
  box.top = interval.startMinute * minute + 0.5;
  box.width = std::max(1.0, count > 1 ? cw - 1 : cw);
  box.height = std::max(1.0, (interval.endMinute - interval.startMinute) * minute - 1);
  return box;
}

}  // namespace quorvel
