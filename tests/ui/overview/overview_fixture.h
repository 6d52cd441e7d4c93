/*
 * Adds tasks and events holders to the notes fixture and gives tests short ways to create entries.
 * startHolders() has to run before addTask() or addEvent(), because it builds both holders and
 * picks the list that new tasks go to. The holders share the store and preferences of the base
 * fixture, so they are destroyed before it is torn down.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/providers/events/events_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/repositories/sync_files_repository.h"
#include "app/services/backend_api_service.h"
#include "tests/support/await_task.h"
#include "tests/support/zone_guard.h"
#include "tests/ui/notes/notes_view_fixture.h"

namespace quorvel::testing {

// The notes fixture's window, store, notes and projects holders, with the tasks and events
// holders beside, in Berlin at a fixed now: what the overviews read.
class OverviewUiTest : public NotesUiTest {
 protected:
  void startHolders(const DateTime& now) {
    // The clock is set first, so the holders already start at the given time.
    time_.clock().setNowMicroseconds(now.microsecondsSinceEpoch());
    startNotes();
    // Each call makes a new service, as every repository takes ownership of its own.
    auto api = [this] { return std::make_unique<BackendApiService>(backend_.url("")); };
    auto repository = std::make_unique<TasksRepository>(
        api(), std::make_unique<SyncFilesRepository>(api(), *files_), *store_, *files_);
    awaitTask(repository->init());
    tasks_ = std::make_unique<TasksProvider>(
        std::move(repository), &preferences_,
        std::make_unique<SyncedFileAccess>(*files_,
                                           std::make_unique<SyncFilesRepository>(api(), *files_)));
    awaitTask(tasks_->init(true));
    // Needs at least one list after init(); addTask() puts its tasks there.
    listId_ = tasks_->lists().front()->id;
    events_ = std::make_unique<EventsProvider>(std::make_unique<EventsRepository>(*store_),
                                               &preferences_);
    awaitTask(events_->init());
  }

  void TearDown() override {
    // Pending callbacks run while the holders they may use still exist.
    drainMainLoop();
    pumpEvents();
    events_.reset();
    tasks_.reset();
    NotesUiTest::TearDown();
  }

  TaskPtr addTask(const std::string& text, std::optional<DateTime> due) {
    return tasks_->createTask(listId_, text, {.dueDate = due});
  }
  StoredEvent addEvent(const std::string& name, DateTime start, DateTime end, std::string url = {},
                       bool allDay = false) {
    return events_->createEvent(
        {.name = name, .startAt = start, .endAt = end, .isAllDay = allDay, .meetingUrl = url});
  }

  // In place before SetUp() runs, so local times in the tests are Berlin times.
  ZoneGuard zone_{"Europe/Berlin"};
  std::unique_ptr<TasksProvider> tasks_;
  std::unique_ptr<EventsProvider> events_;
  NavigationProvider navigation_;
  std::string listId_;
};

}  // namespace quorvel::testing
