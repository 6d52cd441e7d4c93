/*
 * Runs the task, note, document, event and link repositories over one store in a test folder and
 * fills them with deleted items. The constructor opens the store and waits until the repositories
 * are ready. The deletion helpers then create an item, move the fake clock on and delete it
 * through its repository, while sources() gives the trash code those same repositories. Edits of
 * stored records go straight to the store's boxes, beneath the repositories. The destructor takes
 * things down in the reverse order, with the store after the repositories built on it.
 */
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/async/fake_timer_service.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/trash/trash_provider.h"
#include "app/repositories/documents/documents_repository.h"
#include "app/repositories/events/events_repository.h"
#include "app/repositories/links/item_links_repository.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/repositories/sync_files_repository.h"
#include "app/repositories/tasks/tasks_repository.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {

// The four module repositories of the trash and the links on a store and managed files of their
// own under `folder`, and what puts deleted items into them. Each deletion comes a minute after
// the one before on the fake clock, so the trash's order is known.
class TrashStore {
 public:
  TrashStore(const std::filesystem::path& folder, const std::string& backendUrl,
             ScopedFakeTime& time)
      : folder_(folder), backendUrl_(backendUrl), time_(time) {
    // The support directory lambda copies `folder`, because the constructor's argument is a
    // reference that may be gone when the lambda is called later.
    ManagedFileLocations locations;
    locations.supportDirectory = [folder] { return folder / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
      std::filesystem::rename(from, to);
    };
    files = std::make_unique<ManagedFileService>(locations);
    store = std::make_unique<vurn::VurnImpl>();
    registerVurnAdapters(*store);
    store->init((folder / "vurn").string());
    // Tasks and documents each own a sync files repository with an API service of its own, but the
    // store and the managed files are shared by them all.
    tasks = std::make_unique<TasksRepository>(
        api(), std::make_unique<SyncFilesRepository>(api(), *files), *store, *files);
    notes = std::make_unique<NotesRepository>(api(), *store, *files, &preferences);
    documents = std::make_unique<DocumentsRepository>(
        api(), std::make_unique<SyncFilesRepository>(api(), *files), *store, *files);
    events = std::make_unique<EventsRepository>(*store, api());
    links = std::make_unique<ItemLinksRepository>(*store);
    // These three start asynchronously, so each is awaited in turn; events and links are ready
    // when their init returns.
    awaitTask(tasks->init());
    awaitTask(notes->init());
    awaitTask(documents->init());
    events->init();
    links->init();
  }
  ~TrashStore() {
    // Callbacks already queued run now, while the repositories they may refer to still exist.
    drainMainLoop();
    links.reset();
    events.reset();
    documents.reset();
    notes.reset();
    tasks.reset();
    // The store goes after every repository, since each was built on it. `files` and `preferences`
    // are freed later still, as ordinary members.
    store.reset();
  }

  TrashSources sources(std::function<void(AppModule)> onModuleChanged,
                       std::function<bool()> isSignedIn) {
    return TrashSources{.tasks = *tasks,
                        .notes = *notes,
                        .documents = *documents,
                        .events = *events,
                        .links = *links,
                        .onModuleChanged = std::move(onModuleChanged),
                        .isSignedIn = std::move(isSignedIn)};
  }

  std::string deletedTask(const std::string& text) {
    // The list is made on the first deletion and its id kept, so later tasks share it. A test that
    // fills `taskList` beforehand gets its tasks in that list instead.
    if (taskList.empty()) taskList = tasks->createList(0xFF2196F3, "Inbox")->id;
    const std::string id = tasks->createTask(taskList, text, "", {})->id;
    // The minute passes between creation and deletion. Starting at 12:00, with nothing else moving
    // the clock, two calls delete at 12:01 and 12:02.
    time_.advance(std::chrono::minutes(1));
    tasks->deleteTask(id);
    return id;
  }
  std::string deletedNote(const std::string& title) {
    if (noteList.empty()) noteList = notes->createList(0xFF2196F3, "Notes")->id;
    const std::string id = notes->createNote({.listId = noteList, .title = title})->id;
    time_.advance(std::chrono::minutes(1));
    notes->deleteNote(id);
    return id;
  }
  std::string deletedDocument(const std::string& title, const std::string& fileName) {
    if (documentList.empty()) documentList = documents->createList(0xFF2196F3, "Files")->id;
    const auto source = folder_ / fileName;
    // The content is the three letters "pdf", which is what the file size of 3 below states.
    writeFile(source, "pdf");
    DocumentsRepository::NewDocument fields;
    fields.fileExtension = "pdf";
    fields.fileName = fileName;
    fields.sourcePath = source.string();
    fields.fileSize = 3;
    fields.listId = documentList;
    const std::string id = awaitTask(documents->createItem(fields))->id;
    // Stored as it may come from another device: a title of its own, or none.
    edit<DocumentItem>("media_items", id, [&](DocumentItem& document) { document.title = title; });
    time_.advance(std::chrono::minutes(1));
    documents->deleteItem(id);
    return id;
  }
  // Creates an event lasting an hour from now and leaves it undeleted; deletedEvent builds on it.
  std::string event(const std::string& name) {
    NewEvent fields;
    fields.name = name;
    fields.startAt = DateTime::now();
    fields.endAt = DateTime::now().add(std::chrono::hours(1));
    return events->createEvent(fields)->id;
  }
  std::string deletedEvent(const std::string& name) {
    const std::string id = event(name);
    time_.advance(std::chrono::minutes(1));
    events->deleteEvent(id);
    return id;
  }

  // The stored record changed as it is, stamps and all.
  template <typename R, typename Change>
  void edit(const std::string& box, const std::string& id, Change change) {
    // The change is made on a copy, so whoever still holds the stored object does not see it
    // alter. The result is dereferenced at once, so `id` must name a record of type R in that box.
    auto copy = std::make_shared<R>(*store->box<R>(box).template getAs<R>(id));
    change(*copy);
    // Putting the copy into the box directly bypasses the repository, so only the fields touched
    // by `change` differ.
    store->box<R>(box).put(id, vurn::Value::object(std::shared_ptr<const R>(copy)));
  }
  // The record as the last exchange left it: synced at `at` (none: never).
  template <typename R>
  void syncedAt(const std::string& box, const std::string& id, std::optional<DateTime> at) {
    edit<R>(box, id, [&](R& record) { record.syncedAt = at; });
  }

  // Declared before the notes repository, which is given its address, and so destroyed after it.
  MemoryPreferenceStore preferences;
  std::unique_ptr<ManagedFileService> files;
  std::unique_ptr<vurn::VurnImpl> store;
  std::unique_ptr<TasksRepository> tasks;
  std::unique_ptr<NotesRepository> notes;
  std::unique_ptr<DocumentsRepository> documents;
  std::unique_ptr<EventsRepository> events;
  std::unique_ptr<ItemLinksRepository> links;
  // Ids of the lists the deletion helpers file into; empty until the first item of that kind.
  std::string taskList, noteList, documentList;

 private:
  // Makes a new service on each call, because every repository takes ownership of the one it gets.
  std::unique_ptr<BackendApiService> api() {
    return std::make_unique<BackendApiService>(backendUrl_);
  }

  std::filesystem::path folder_;
  std::string backendUrl_;
  // The caller's clock, held by reference: it must outlive this object.
  ScopedFakeTime& time_;
};

}  // namespace quorvel::testing
