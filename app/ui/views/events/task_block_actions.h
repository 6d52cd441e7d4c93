#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/common/async/task.h"
#include "app/l10n/catalog_holder.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/links/links_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/common/alive_token.h"

namespace quorvel::ui {

class SnackBarManager;

// What a task block reads and writes. The snack bars are asked for when needed: a view that is
// not in a window has none.
struct TaskBlockServices {
  EventsProvider& events;
  TasksProvider& tasks;
  LinksProvider* links = nullptr;
  const CatalogHolder& catalog;
  std::function<SnackBarManager*()> snackBars = {};
  // Creates the block's event; none: on the holder's default target.
  std::function<Task<StoredEvent>(NewEvent)> createEvent = {};
};

// Makes `task` an event from `start` for its estimated length, links the task to it and moves the
// task's due date to `start`. A failing create shows its message and writes nothing (none); once
// `screen` is gone the event is kept as it is, unlinked.
Task<StoredEvent> scheduleTaskBlock(TaskBlockServices services, AliveToken::Watch screen,
                                    DateTime start, TaskPtr task);

// The persistent "is on the calendar" snack bar with its undo.
void announceTaskBlock(SnackBarManager& snackBars, const AppLocalizations& l10n,
                       std::function<void()> undo, const TaskItem& task);

// What an undo needs, taken when the task was dropped: it works after the view has gone.
struct TaskBlockUndo {
  StoredEvent event;
  EventsProvider* events = nullptr;
  TasksProvider* tasks = nullptr;
  LinksProvider* links = nullptr;
  const CatalogHolder* catalog = nullptr;
  std::function<SnackBarManager*()> snackBars = {};
  std::optional<DateTime> dueBefore;
  std::string taskId;
};

// Deletes the event, forgets its links and gives the task its old due date back (when the task
// is still there). A failing step shows the calendar message; the steps done stay done.
Task<bool> undoTaskBlock(TaskBlockUndo undo);

// After an event was saved: every live task linked to it takes the event's start as due date.
Task<void> syncTaskBlockDueDate(TasksProvider& tasks, LinksProvider* links, StoredEvent event);

// The first live task among the event's links, oldest link first.
TaskPtr taskBlockedBy(const TasksProvider& tasks, const LinksProvider* links,
                      const std::string& eventId);

}  // namespace quorvel::ui
