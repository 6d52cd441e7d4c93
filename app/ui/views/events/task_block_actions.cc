/*
 * Turns a task into a calendar event, undoes that, and keeps the task's due date in step with the
 * event. Scheduling creates the event, links it to the task and then moves the due date; undo
 * deletes the event, forgets its links and restores the earlier date. A failed creation or undo
 * comes back as null or false, not as an exception. The link is the only tie between the two, so
 * syncing and lookup do nothing without a links provider.
 */
#include "app/ui/views/events/task_block_actions.h"

#include <exception>

#include "app/common/debug_log.h"
#include "app/services/calendar/calendar_failure_message.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/views/events/task_block.h"

namespace quorvel::ui {
namespace {

// The ids of the tasks linked to the event, oldest link first.
std::vector<std::string> linkedTaskIds(const LinksProvider& links, const std::string& eventId) {
  std::vector<std::string> ids;
  const std::string_view events = backendKey(AppModule::events);
  const std::string_view tasks = backendKey(AppModule::tasks);
  for (const auto& link : links.repository().linksFor(AppModule::events, eventId)) {
    // Reads the opposite end of the link as seen from the event, and passes over ends in other
    // modules.
    auto other = link->otherEnd(events, eventId);
    if (other && other->module == tasks) ids.push_back(other->id);
  }
  return ids;
}

TaskPtr liveTask(const TasksProvider& tasks, const std::string& id) {
  for (const auto& task : tasks.allTasks()) {
    if (task->id == id && !task->deletedAt) return task;
  }
  return nullptr;
}

void showFailure(const std::function<SnackBarManager*()>& snackBars, const AppLocalizations& l10n,
                 std::exception_ptr error) {
  SnackBarManager* host = snackBars ? snackBars() : nullptr;
  if (host == nullptr) return;
  host->clear();
  host->show({.text = calendarErrorMessage(l10n, error)});
}

}  // namespace

Task<StoredEvent> scheduleTaskBlock(TaskBlockServices services, AliveToken::Watch screen,
                                    DateTime start, TaskPtr task) {
  const int length = TaskBlock::lengthFor(*task);
  NewEvent fields;
  fields.name = task->text;
  fields.startAt = start;
  fields.endAt = start.add(std::chrono::minutes(length));
  fields.isAllDay = false;
  fields.backgroundColorKey = task->backgroundColorKey;
  fields.projectId = task->projectId;
  StoredEvent event;
  std::exception_ptr failure;
  try {
    if (services.createEvent) {
      event = co_await services.createEvent(std::move(fields));
    } else {
      event = co_await services.events.createEventInTarget(std::move(fields),
                                                           services.events.defaultEventTargetId());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The screen may have closed during the wait; the failure is then returned without a message.
    if (screen) showFailure(services.snackBars, services.catalog.l10n(), failure);
    co_return nullptr;
  }
  // The event already exists, so it is returned even when the screen is gone; only the link and
  // due date are left out.
  if (!screen) co_return event;
  // A failed link is logged and the due date still moves, but syncTaskBlockDueDate() will not find
  // this task through the event.
  if (services.links) {
    try {
      services.links->link(task->id, AppModule::tasks, event->id, AppModule::events);
    } catch (const std::exception& error) {
      debugLog(std::string("task block: link failed: ") + error.what());
    }
  }
  if (!screen) co_return event;
  co_await services.tasks.updateTask(task->copyWith({.dueDate = start}));
  co_return event;
}

void announceTaskBlock(SnackBarManager& snackBars, const AppLocalizations& l10n,
                       std::function<void()> undo, const TaskItem& task) {
  snackBars.clear();
  snackBars.show({.text = l10n.taskBlockCreated(task.text),
                  .actionLabel = l10n.taskBlockUndo(),
                  .action = std::move(undo),
                  .floating = true,
                  .persist = true});
}

Task<bool> undoTaskBlock(TaskBlockUndo undo) {
  std::exception_ptr failure;
  try {
    // Deletion goes first: if it throws, links and due date stay untouched.
    co_await undo.events->deleteEventInCalendar(undo.event->id);
    if (undo.links) undo.links->forgetRecord(undo.event->id);
    // Looked up afresh, so edits made since scheduling survive and a deleted task is left alone.
    if (TaskPtr task = liveTask(*undo.tasks, undo.taskId)) {
      TaskCopyOptions copy;
      if (undo.dueBefore) {
        copy.dueDate = *undo.dueBefore;
      } else {
        // Needs its own flag, as a field left unset in the copy options keeps its present value.
        copy.clearDueDate = true;
      }
      co_await undo.tasks->updateTask(task->copyWith(copy));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return true;
  if (undo.catalog) showFailure(undo.snackBars, undo.catalog->l10n(), failure);
  co_return false;
}

Task<void> syncTaskBlockDueDate(TasksProvider& tasks, LinksProvider* links, StoredEvent event) {
  if (!links || !event) co_return;
  for (const auto& id : linkedTaskIds(*links, event->id)) {
    for (const auto& task : tasks.allTasks()) {
      if (task->id != id || task->deletedAt) continue;
      // Skips tasks already in step, so repeating the sync writes nothing.
      if (task->dueDate && task->dueDate->compareTo(event->startAt) == 0) continue;
      co_await tasks.updateTask(task->copyWith({.dueDate = event->startAt}));
    }
  }
}

TaskPtr taskBlockedBy(const TasksProvider& tasks, const LinksProvider* links,
                      const std::string& eventId) {
  if (!links) return nullptr;
  for (const auto& id : linkedTaskIds(*links, eventId)) {
    if (TaskPtr task = liveTask(tasks, id)) return task;
  }
  return nullptr;
}

}  // namespace quorvel::ui
