/*
 * Condenses tasks and events into the few lines a small panel can show. build() keeps the open
 * tasks due before the next local midnight, sorts them, counts the overdue ones and picks the next
 * event. redacted() derives a version for a locked screen that keeps the count and the day but
 * names no task or event.
 */
#include "app/services/home_widget_snapshot.h"

#include <algorithm>

#include "app/common/text/utf16.h"
#include "app/models/event_item.h"
#include "app/models/task.h"

namespace quorvel {
namespace {

// Gives the last two digits: 7 becomes 07 and 123 becomes 23. The value must not be negative.
std::string widgetTwoDigits(int value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// "HH:MM" on today (empty for a task without a time of day), "d/m" on any other day.
std::string widgetTimeLabel(const DateTime& moment, const DateTime& today, const DateTime& tomorrow,
                            bool task) {
  const DateTimeFields local = moment.toLocal().fields();
  if (!moment.isBefore(today) && moment.isBefore(tomorrow)) {
    if (task && !TaskItem::hasTimeOfDay(moment)) return {};
    return widgetTwoDigits(local.hour) + ":" + widgetTwoDigits(local.minute);
  }
  return std::to_string(local.day) + "/" + std::to_string(local.month);
}

// Both tasks need a due date, which build() checks before sorting. The id settles remaining ties,
// so the order does not depend on the input's.
bool widgetTaskFirst(const TaskItem& a, const TaskItem& b) {
  if (int order = a.dueDate->compareTo(*b.dueDate)) return order < 0;
  if (a.importance != b.importance) return a.importance > b.importance;
  return compareUtf16(a.id, b.id) < 0;
}

}  // namespace

HomeWidgetSnapshot HomeWidgetSnapshot::build(
    const std::vector<std::shared_ptr<const EventItem>>& events,
    const std::function<std::string(int count)>& overdueLabel,
    const std::vector<std::shared_ptr<const TaskItem>>& tasks, const DateTime& now) {
  const DateTimeFields local = now.toLocal().fields();
  const DateTime today = DateTime::local(local.year, local.month, local.day);
  // Counted in calendar days, not as 24 hours more, since a day with a clock change is shorter or
  // longer.
  const DateTime tomorrow = DateTime::local(local.year, local.month, local.day + 1);

  std::vector<const TaskItem*> open;
  for (const auto& task : tasks) {
    // There is no lower bound, so unfinished tasks from earlier days stay in.
    if (task && !task->deletedAt && !task->completed && task->dueDate &&
        task->dueDate->isBefore(tomorrow))
      open.push_back(task.get());
  }
  std::sort(open.begin(), open.end(),
            [](const TaskItem* a, const TaskItem* b) { return widgetTaskFirst(*a, *b); });

  HomeWidgetSnapshot snapshot;
  for (const TaskItem* task : open) {
    // Counted before the line limit applies, so tasks beyond kMaxLines still raise the number.
    if (TaskItem::isDuePast(*task->dueDate, now)) ++snapshot.overdue;
    if (snapshot.lines.size() < kMaxLines)
      snapshot.lines.push_back(
          {task->text, widgetTimeLabel(*task->dueDate, today, tomorrow, true)});
  }
  if (snapshot.overdue > 0 && overdueLabel) snapshot.overdueLabel = overdueLabel(snapshot.overdue);

  const EventItem* next = nullptr;
  for (const auto& event : events) {
    // An event counts until its end: one from 9:00 to 10:00 is kept at 9:30 and dropped at 10:00.
    if (!event || event->deletedAt || !event->endAt.isAfter(now)) continue;
    // A running event started earlier and so wins over later ones; with equal starts the first in
    // the list stays.
    if (!next || event->startAt.isBefore(next->startAt)) next = event.get();
  }
  if (next) {
    snapshot.event = next->name;
    snapshot.eventDetail = widgetTimeLabel(next->startAt, today, tomorrow, false);
    snapshot.eventAt = next->startAt;
  }
  snapshot.day = dayStamp(today);
  return snapshot;
}

HomeWidgetSnapshot HomeWidgetSnapshot::redacted(std::string lockText) const {
  // Starts empty and copies only what may show, so a field added later stays out until it is
  // copied here.
  HomeWidgetSnapshot locked;
  locked.lines.push_back({std::move(lockText), {}});
  locked.overdue = overdue;
  locked.overdueLabel = overdueLabel;
  locked.day = day;
  return locked;
}

std::string HomeWidgetSnapshot::dayStamp(const DateTime& date) { return date.toDayString(); }

}  // namespace quorvel
