#include "app/providers/overview/day_agenda.h"

#include <glib.h>

#include <algorithm>
#include <utility>

#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"

namespace quorvel {

namespace {

struct DayRange {
  DateTime start;
  DateTime end;
  bool today = false;
};

bool sameDate(const DateTimeFields& a, const DateTimeFields& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

// Midnights from calendar fields, so a day of 23 or 25 hours ends at its real next midnight.
DayRange rangeOf(const DateTime& day, const DateTime& now) {
  const DateTimeFields f = day.fields();
  return {DateTime::local(f.year, f.month, f.day), DateTime::local(f.year, f.month, f.day + 1),
          sameDate(f, now.fields())};
}

// An entry with what the sort compares of its title, lower-cased once.
struct Sortable {
  AgendaEntry entry;
  std::string loweredTitle;
};

int compareEntries(const Sortable& a, const Sortable& b) {
  if (a.entry.overdue != b.entry.overdue) return a.entry.overdue ? -1 : 1;
  if (a.entry.completed != b.entry.completed) return a.entry.completed ? 1 : -1;
  const auto& at = a.entry.time;
  const auto& bt = b.entry.time;
  if (at && bt) return at->compareTo(*bt);
  if (at || bt) return at ? -1 : 1;
  return compareUtf16(a.loweredTitle, b.loweredTitle);
}

void collectTasks(const DayRange& range, const DateTime& now,
                  const std::vector<std::shared_ptr<const TaskItem>>& tasks, bool includeOverdue,
                  std::vector<Sortable>& out) {
  const bool overdueToo = includeOverdue && range.today;
  for (const auto& task : tasks) {
    if (!task || task->deletedAt || !task->dueDate) continue;
    const DateTime& due = *task->dueDate;
    const bool inDay = !due.isBefore(range.start) && due.isBefore(range.end);
    // A deadline never lies before its due date: a task due from now on cannot be overdue yet.
    if (!inDay && (!overdueToo || task->completed || !due.isBefore(now))) continue;
    const bool overdue = !task->completed && TaskItem::isDuePast(due, now);
    if (!inDay && !overdue) continue;
    AgendaEntry entry;
    entry.module = AppModule::tasks;
    entry.itemId = task->id;
    entry.title = task->text;
    if (TaskItem::hasTimeOfDay(due)) entry.time = due;
    entry.overdue = overdue;
    entry.completed = task->completed;
    out.push_back({std::move(entry), {}});
  }
}

void collectEvents(const DayRange& range,
                   const std::vector<std::shared_ptr<const EventItem>>& events,
                   std::vector<Sortable>& out) {
  std::optional<DateTimeFields> dayFields;
  for (const auto& event : events) {
    if (!event || event->deletedAt || !event->endAt.isAfter(range.start)) continue;
    bool starts = event->startAt.isBefore(range.end);
    // A start held in UTC counts by its own date too; a local start on the day is before its end.
    if (!starts && event->startAt.isUtc()) {
      if (!dayFields) dayFields = range.start.fields();
      starts = sameDate(event->startAt.fields(), *dayFields);
    }
    if (!starts) continue;
    AgendaEntry entry;
    entry.module = AppModule::events;
    entry.itemId = event->id;
    entry.title = event->name;
    if (!event->summary.empty()) entry.summary = event->summary;
    if (!event->isAllDay) entry.time = event->startAt;
    if (!event->meetingUrl.empty()) entry.meetingUrl = event->meetingUrl;
    out.push_back({std::move(entry), {}});
  }
}

}  // namespace

std::vector<AgendaEntry> DayAgenda::forDay(
    const DateTime& day, const std::vector<std::shared_ptr<const EventItem>>& events,
    const DateTime& now, const std::vector<std::shared_ptr<const TaskItem>>& tasks,
    bool includeOverdue) {
  const DayRange range = rangeOf(day, now);
  std::vector<Sortable> found;
  collectTasks(range, now, tasks, includeOverdue, found);
  collectEvents(range, events, found);
  for (Sortable& item : found) {
    if (!item.entry.time) item.loweredTitle = toLowerCase(item.entry.title);
  }
  // Entries that compare as equal keep their input order: tasks before events.
  std::stable_sort(found.begin(), found.end(),
                   [](const Sortable& a, const Sortable& b) { return compareEntries(a, b) < 0; });
  std::vector<AgendaEntry> entries;
  entries.reserve(found.size());
  for (Sortable& item : found) entries.push_back(std::move(item.entry));
  return entries;
}

std::vector<AgendaDay> DayAgenda::forWeek(
    const std::vector<std::shared_ptr<const EventItem>>& events, const DateTime& start,
    const DateTime& now, const std::vector<std::shared_ptr<const TaskItem>>& tasks) {
  const DateTimeFields f = start.fields();
  std::vector<DateTime> days;
  for (int offset = 0; offset < 7; ++offset)
    days.push_back(DateTime::local(f.year, f.month, f.day + offset));
  // One pass keeps what may fall in the week, so the seven days read a short list each; every
  // day still applies its own rules, in the same order.
  const DateTime weekStart = rangeOf(days.front(), now).start;
  const DateTime weekEnd = rangeOf(days.back(), now).end;
  std::vector<std::shared_ptr<const TaskItem>> weekTasks;
  for (const auto& task : tasks) {
    if (!task || task->deletedAt || !task->dueDate || !task->dueDate->isBefore(weekEnd)) continue;
    // Before the week only an open task can show: overdue, on the first day.
    if (task->dueDate->isBefore(weekStart) && task->completed) continue;
    weekTasks.push_back(task);
  }
  std::vector<std::shared_ptr<const EventItem>> weekEvents;
  for (const auto& event : events) {
    if (event && !event->deletedAt && event->endAt.isAfter(weekStart)) weekEvents.push_back(event);
  }
  std::vector<AgendaDay> week;
  week.reserve(days.size());
  for (size_t offset = 0; offset < days.size(); ++offset)
    week.push_back({days[offset], forDay(days[offset], weekEvents, now, weekTasks, offset == 0)});
  return week;
}

bool DayAgenda::isJoinable(const std::string& meetingUrl) {
  const std::string trimmed(trimUnicode(meetingUrl));
  if (trimmed.empty()) return false;
  GUri* uri = g_uri_parse(trimmed.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool joinable = scheme &&
                        (g_strcmp0(scheme, "http") == 0 || g_strcmp0(scheme, "https") == 0) &&
                        host && *host;
  g_uri_unref(uri);
  return joinable;
}

}  // namespace quorvel
