/*
 * Turns the reminder times on tasks, notes and events into one list of notifications still ahead
 * of now, sorted by time. collect() passes each kind to its own function, and these skip null and
 * deleted items and append to a shared vector. Tasks may repeat, so their past times go through
 * nextTaskOccurrence, which steps by days or months; past times of notes and events are dropped.
 * Times equal to now count as past throughout. Dates beyond the calendar's range end in no
 * reminder instead of an error for the whole collection.
 */
#include "app/providers/local_reminders.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "app/common/retention.h"
#include "app/common/text/unicode_text.h"
#include "app/common/time/civil.h"

namespace quorvel::local_reminders {
namespace {

// Counts days by date alone, so a difference across months or years comes out in whole days,
// whatever the time of day.
int64_t dayNumber(const DateTimeFields& f) { return civil::daysFromCivil(f.year, f.month, f.day); }

std::string trimmed(std::string_view text) { return std::string(trimUnicode(text)); }

void addTaskReminders(const std::vector<TaskPtr>& tasks, const DateTime& now,
                      std::vector<ReminderNotification>& out) {
  for (const TaskPtr& task : tasks) {
    if (!task || task->completed || task->deletedAt) continue;
    for (const DateTime& time : task->notifications) {
      // Each stored time gives at most one reminder, its next occurrence; later repetitions appear
      // only when the reminders are collected again.
      std::optional<DateTime> next = nextTaskOccurrence(time, task->repeat, now);
      if (!next) continue;
      // The id is built from the occurrence, not the stored time, so it goes with the time
      // actually scheduled.
      out.emplace_back(ReminderNotification::buildId(task->id, ReminderItemType::task, *next),
                       trimmed(task->text), trimmed(task->notes), *next);
    }
  }
}

void addNoteReminders(const std::vector<NotePtr>& notes, const DateTime& now,
                      std::vector<ReminderNotification>& out) {
  for (const NotePtr& note : notes) {
    if (!note || note->completed || note->deletedAt) continue;
    std::string title = trimmed(note->title);
    std::string body;
    // A note without a title shows its preview as the title and leaves the body empty, so the same
    // text does not appear twice.
    if (title.empty()) {
      title = trimmed(note->previewText());
    } else {
      body = trimmed(note->previewText());
    }
    for (const DateTime& time : note->notifications) {
      if (!time.isAfter(now)) continue;
      out.emplace_back(ReminderNotification::buildId(note->id, ReminderItemType::note, time), title,
                       body, time);
    }
  }
}

std::string eventBody(const EventItem& event) {
  // The first text that is not blank wins, summary before description; the meeting link is the
  // last resort and may itself be empty.
  for (const std::string* text : {&event.summary, &event.description}) {
    std::string value = trimmed(*text);
    if (!value.empty()) return value;
  }
  return trimmed(event.meetingUrl);
}

void addEventReminders(const std::vector<StoredEvent>& events, const DateTime& now,
                       std::vector<ReminderNotification>& out) {
  for (const StoredEvent& event : events) {
    if (!event || event->deletedAt || event->reminderMinutes.empty()) continue;
    // The set drops repeated minutes: 10, 10, 30 for an event at 09:00 gives 08:50 and 08:30, once
    // each.
    const std::set<int64_t> minutes(event->reminderMinutes.begin(), event->reminderMinutes.end());
    for (int64_t minute : minutes) {
      std::optional<DateTime> time;
      try {
        time = event->startAt.subtract(std::chrono::minutes(minute));
      } catch (const std::range_error&) {
        continue;  // a reminder minute beyond any date
      }
      if (!time->isAfter(now)) continue;
      out.emplace_back(ReminderNotification::buildId(event->id, ReminderItemType::event, *time),
                       trimmed(event->name), eventBody(*event), time->toLocal());
    }
  }
}

}  // namespace

DateTime advanceByDays(const DateTime& time, const DateTime& now, int64_t stepDays) {
  const DateTimeFields t = time.toLocal().fields();
  const int64_t days = dayNumber(now.toLocal().fields()) - dayNumber(t);
  // Starts near now instead of stepping from the stored time. It cannot skip an occurrence, since
  // the one before this count falls on a day before today. A time on a later day gives a negative
  // count, raised to 0. stepDays must be positive.
  int64_t k = std::max<int64_t>(days / stepDays, 0);
  auto candidate = [&](int64_t count) {
    // The day may run past the end of the month, and DateTime::local has to carry it over.
    return DateTime::local(t.year, t.month, t.day + count * stepDays, t.hour, t.minute, t.second,
                           t.millisecond, t.microsecond);
  };
  // Weekly from the 1st at 09:00, with now the 17th at 10:00: 16 days give k = 2, the 15th is
  // past, so k = 3 gives the 22nd.
  DateTime next = candidate(k);
  while (!next.isAfter(now)) next = candidate(++k);
  return next;
}

DateTime advanceByMonths(const DateTime& time, const DateTime& now, int64_t stepMonths) {
  DateTime next = time.toLocal();
  // Each step starts from the previous one's result, so a cut day stays cut.
  do {
    // A negative count moves forward. Monthly from 31 January, with now 10 March in a common year,
    // passes 28 February and ends at 28 March. At least one step is taken, so times still ahead
    // must be handled by the caller, and stepMonths must be positive for the loop to end.
    next = subtractCalendarMonths(next, -stepMonths);
  } while (!next.isAfter(now));
  return next;
}

std::optional<DateTime> nextTaskOccurrence(const DateTime& time, TaskRepeatInterval repeat,
                                           const DateTime& now) {
  // Comes before the switch, so a time still ahead is kept whatever the repetition, none and
  // custom included.
  if (time.isAfter(now)) return time.toLocal();
  try {
    switch (repeat) {
      case TaskRepeatInterval::daily:
        return advanceByDays(time, now, 1);
      case TaskRepeatInterval::weekly:
        return advanceByDays(time, now, 7);
      case TaskRepeatInterval::monthly:
        return advanceByMonths(time, now, 1);
      case TaskRepeatInterval::yearly:
        return advanceByMonths(time, now, 12);
      case TaskRepeatInterval::none:
      case TaskRepeatInterval::custom:
        return std::nullopt;
    }
  } catch (const std::range_error&) {
    // A stored time at the edge of the calendar has no next occurrence.
  }
  return std::nullopt;
}

std::vector<ReminderNotification> collect(const std::vector<TaskPtr>& tasks,
                                          const std::vector<NotePtr>& notes,
                                          const std::vector<StoredEvent>& events,
                                          const DateTime& now) {
  std::vector<ReminderNotification> reminders;
  // An upper bound, as each stored time or minute gives at most one reminder, so the vector never
  // has to grow while it is filled.
  size_t most = 0;
  for (const TaskPtr& task : tasks) most += task ? task->notifications.size() : 0;
  for (const NotePtr& note : notes) most += note ? note->notifications.size() : 0;
  for (const StoredEvent& event : events) most += event ? event->reminderMinutes.size() : 0;
  reminders.reserve(most);
  addTaskReminders(tasks, now, reminders);
  addNoteReminders(notes, now, reminders);
  addEventReminders(events, now, reminders);
  // Sorted through their times and positions (ties keep their order): each reminder moves once.
  std::vector<std::pair<int64_t, size_t>> order;
  order.reserve(reminders.size());
  for (size_t i = 0; i < reminders.size(); ++i)
    order.emplace_back(reminders[i].scheduledFor().microsecondsSinceEpoch(), i);
  // Pairs compare by time, then position, which keeps ties in order although std::sort is not
  // stable: times 20, 10, 10 give positions 1, 2, 0.
  std::sort(order.begin(), order.end());
  std::vector<ReminderNotification> sorted;
  sorted.reserve(reminders.size());
  for (const auto& [time, index] : order) sorted.push_back(std::move(reminders[index]));
  return sorted;
}

}  // namespace quorvel::local_reminders
