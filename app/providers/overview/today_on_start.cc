/*
 * Decides and records in one call: a true answer uses up the day, so call it only when Today will
 * really be opened.
 */
#include "app/providers/overview/today_on_start.h"

#include <algorithm>

#include "app/providers/app_settings_provider.h"

namespace quorvel {

bool takeTodayForNewDay(AppSettingsProvider& settings, const std::vector<TaskPtr>& tasks,
                        const std::vector<StoredEvent>& events, const DateTime& now) {
  if (!settings.showTodayOnFirstRun()) return false;
  // Compared for equality, not order, so a clock set back to an earlier date also counts as a new
  // day.
  if (AppSettingsProvider::dateText(now) == settings.lastTodayShownDate()) return false;
  const bool something =
      std::any_of(tasks.begin(), tasks.end(),
                  [](const TaskPtr& task) { return task && !task->deletedAt && task->dueDate; }) ||
      std::any_of(events.begin(), events.end(),
                  [](const StoredEvent& event) { return event && !event->deletedAt; });
  if (!something) return false;
  settings.markTodayShown(now);
  return true;
}

}  // namespace quorvel
