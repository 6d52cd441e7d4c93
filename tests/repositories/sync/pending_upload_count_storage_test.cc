/*
 * Checks that a repository's pending upload count takes in records edited since their last
 * exchange and records never sent, but not records an exchange left untouched. Records go straight
 * into the store's boxes while the repository is already open, so the count has to follow the
 * store's present contents. One test runs the same before-and-after check over a table of modules,
 * where an entry opens its repository and then fills one box. The other adds an event with a
 * calendar source, which must stay out of the count.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/models/scratchpad.h"
#include "app/models/task_tag.h"
#include "app/repositories/documents/documents_repository.h"
#include "app/repositories/events/events_repository.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/repositories/scratchpad/scratchpad_repository.h"
#include "app/repositories/sync_files_repository.h"
#include "app/repositories/tasks/tasks_repository.h"
#include "app/services/preferences/preference_store.h"
#include "tests/support/await_task.h"
#include "tests/support/module_store_fixture.h"

namespace quorvel::testing::pending_upload_count_test {
namespace {

// Stamps one record as an exchange left it (synced, untouched), one as edited after its exchange
// and one as never sent.
template <typename R>
std::vector<std::shared_ptr<R>> threeStates(const std::function<std::shared_ptr<R>()>& make) {
  // One base time serves both exchanged records, so the synced one has updatedAt exactly equal to
  // syncedAt.
  const DateTime dayAgo = DateTime::now().subtract(std::chrono::hours(24));
  auto synced = make();
  synced->id = "synced";
  synced->createdAt = synced->updatedAt = dayAgo;
  synced->syncedAt = dayAgo;
  auto edited = make();
  edited->id = "edited";
  edited->createdAt = dayAgo;
  edited->syncedAt = dayAgo;
  // One millisecond past syncedAt is enough to count as edited. A smaller difference would not do,
  // since times within the same millisecond are taken as equal.
  edited->updatedAt = dayAgo.add(std::chrono::milliseconds(1));
  auto fresh = make();
  fresh->id = "fresh";
  // syncedAt stays unset here, and that is what marks the record as never sent.
  fresh->createdAt = fresh->updatedAt = DateTime::now();
  // The order matters to callers that pick a record by index: position 2 is the never-sent one.
  return {synced, edited, fresh};
}

class PendingUploadCountTest : public ModuleStoreTest {
 public:
  // Puts each record in the box under its own id. The stored value shares the caller's object as
  // const, so no copy is made here.
  template <typename R>
  void putAll(const std::string& box, const std::vector<std::shared_ptr<R>>& records) {
    for (const auto& record : records)
      store->box<R>(box).put(record->id, vurn::Value::object(std::shared_ptr<const R>(record)));
  }
  // The tag boxes of the different modules all take TaskTag records, so only the box name varies
  // between callers.
  void putTags(const std::string& box) {
    putAll<TaskTag>(box, threeStates<TaskTag>([] {
                      auto tag = std::make_shared<TaskTag>();
                      tag->name = "tag";
                      return tag;
                    }));
  }

  // The notes repository receives a pointer to this. As a fixture member it outlives the
  // repositories, which are owned by locals of the test body.
  MemoryPreferenceStore preferences;
};

TEST_F(PendingUploadCountTest, EachModuleCountsTheEditedAndTheNeverSentRecords) {
  struct Case {
    const char* module;
    // Opens the module's repository on the store and answers its count.
    std::function<std::function<size_t()>(PendingUploadCountTest&)> open;
    std::function<void(PendingUploadCountTest&)> fill;
  };
  // Owns every opened repository until the test body ends, so none is destroyed before the main
  // loop has been drained. The void pointers still delete through the original type.
  std::vector<std::shared_ptr<void>> keep;
  // Turns a unique_ptr into a shared one: one reference goes into `keep`, the other is returned
  // for the counting lambda to capture.
  auto held = [&keep](auto repository) {
    auto shared =
        std::shared_ptr<typename decltype(repository)::element_type>(std::move(repository));
    keep.push_back(shared);
    return shared;
  };
  const std::vector<Case> cases = {
      {"tasks",
       [&](PendingUploadCountTest& t) -> std::function<size_t()> {
         auto repository = held(std::make_unique<TasksRepository>(
             t.api(), std::make_unique<SyncFilesRepository>(t.api(), *t.files), *t.store,
             *t.files));
         // Opening is asynchronous here, so it is run to its end before the first count is taken.
         awaitTask(repository->init());
         return [repository] { return repository->pendingUploadCount(); };
       },
       [](PendingUploadCountTest& t) { t.putTags("task_tags"); }},
      {"notes",
       [&](PendingUploadCountTest& t) -> std::function<size_t()> {
         auto repository =
             held(std::make_unique<NotesRepository>(t.api(), *t.store, *t.files, &t.preferences));
         awaitTask(repository->init());
         return [repository] { return repository->pendingUploadCount(); };
       },
       [](PendingUploadCountTest& t) { t.putTags("note_tags"); }},
      {"documents",
       [&](PendingUploadCountTest& t) -> std::function<size_t()> {
         auto repository = held(std::make_unique<DocumentsRepository>(
             t.api(), std::make_unique<SyncFilesRepository>(t.api(), *t.files), *t.store,
             *t.files));
         awaitTask(repository->init());
         return [repository] { return repository->pendingUploadCount(); };
       },
       [](PendingUploadCountTest& t) { t.putTags("media_tags"); }},
      {"events",
       [&](PendingUploadCountTest& t) -> std::function<size_t()> {
         auto repository = held(std::make_unique<EventsRepository>(*t.store));
         // This init is a plain call with nothing to await, unlike the other modules.
         repository->init();
         return [repository] { return repository->pendingUploadCount(); };
       },
       [](PendingUploadCountTest& t) { t.putTags("events_tags"); }},
      {"scratchpad",
       [&](PendingUploadCountTest& t) -> std::function<size_t()> {
         // Scratchpad has no tag box in this table, so its entry fills the pages box with page
         // records instead.
         auto repository = held(std::make_unique<ScratchpadRepository>(
             t.api(), std::make_unique<SyncFilesRepository>(t.api(), *t.files), *t.store,
             *t.files));
         awaitTask(repository->init());
         return [repository] { return repository->pendingUploadCount(); };
       },
       [](PendingUploadCountTest& t) {
         t.putAll<ScratchpadPage>("scratchpad_pages", threeStates<ScratchpadPage>([] {
                                    auto page = std::make_shared<ScratchpadPage>();
                                    page->name = "page";
                                    return page;
                                  }));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    std::function<size_t()> count = c.open(*this);
    // Whatever a fresh store holds of its own (a default list) is not yet on the server either.
    const size_t before = count();
    // The box is filled after the first count, and the same repository is asked again. A number
    // remembered from init would fail here.
    c.fill(*this);
    // Of the three records added, the edited and the fresh one count and the synced one does not:
    // a store that began at 1 must now answer 3.
    EXPECT_EQ(count(), before + 2);
  }
  // Pending main loop work runs while `keep` still holds the repositories.
  drainMainLoop();
}

TEST_F(PendingUploadCountTest, ImportedCalendarEventsAreNotCounted) {
  EventsRepository repository(*store);
  repository.init();
  auto own = threeStates<EventItem>([] {
    auto event = std::make_shared<EventItem>();
    event->name = "own";
    event->startAt = DateTime::now();
    event->endAt = DateTime::now().add(std::chrono::hours(1));
    return event;
  });
  // A copy of the never-sent event, which would count by its sync state. Apart from the id only
  // the source type differs, so the source alone can keep it out.
  auto imported = std::make_shared<EventItem>(*own[2]);
  imported->id = "imported";
  imported->sourceType = kEventSourceCalendar;
  own.push_back(imported);
  putAll<EventItem>("events_items", own);
  ASSERT_TRUE(isImportedEvent(*imported));
  // Four events are in the box: synced is up to date, edited and fresh count, and imported is left
  // out, which gives 2.
  EXPECT_EQ(repository.pendingUploadCount(), 2u);
}

}  // namespace
}  // namespace quorvel::testing::pending_upload_count_test
