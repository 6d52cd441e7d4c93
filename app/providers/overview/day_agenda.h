#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/app_module.h"
#include "app/models/event_item.h"
#include "app/models/task.h"

namespace quorvel {

// One row of an agenda: a task or an event as the Today panel lists it.
struct AgendaEntry {
  AppModule module = AppModule::tasks;
  std::string itemId;
  std::string title;
  // The event's summary when it has one; never for a task.
  std::optional<std::string> summary;
  // A task's due time when it has a time of day; an event's start unless it lasts all day.
  std::optional<DateTime> time;
  // An open task whose deadline has passed; never an event.
  bool overdue = false;
  bool completed = false;
  // The event's meeting address when it has one; never for a task.
  std::optional<std::string> meetingUrl;

  bool operator==(const AgendaEntry&) const = default;
};

// One day of the week agenda: its local midnight and its entries in agenda order.
struct AgendaDay {
  DateTime day;
  std::vector<AgendaEntry> entries;
};

// The agenda of a calendar day, or of seven, from the task and event lists as held in memory.
// Pure: equal inputs at an equal now give equal results, and the inputs are never changed.
class DayAgenda {
 public:
  // The entries of the calendar day that holds `day`: tasks due that day (and, when the day is
  // today and `includeOverdue`, every overdue task), then events overlapping it, sorted: overdue
  // first, open before completed, timed by time before untimed, untimed by lower-cased title.
  static std::vector<AgendaEntry> forDay(
      const DateTime& day, const std::vector<std::shared_ptr<const EventItem>>& events,
      const DateTime& now, const std::vector<std::shared_ptr<const TaskItem>>& tasks,
      bool includeOverdue = true);
  // Seven consecutive local midnights from the day of `start`; only the first day takes the
  // overdue tasks, and only when it is today.
  static std::vector<AgendaDay> forWeek(const std::vector<std::shared_ptr<const EventItem>>& events,
                                        const DateTime& start, const DateTime& now,
                                        const std::vector<std::shared_ptr<const TaskItem>>& tasks);

  // Whether a meeting address can be joined: trimmed, an http or https URI with a host.
  static bool isJoinable(const std::string& meetingUrl);
};

}  // namespace quorvel
