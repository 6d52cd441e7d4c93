/*
 * Drives the holder's synchronisation against a scripted endpoint and checks the lists, the
 * selection and the notifications that remain. serveLists() sets the reply, sync() waits for the
 * pass to end, and syncedList() with deletedRow() play a list that the server knows and then
 * removes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/common/common_repository_exception.h"
#include "app/common/sync/sync_cancelled_exception.h"
#include "app/providers/sync_collaborators.h"
#include "app/repositories/tasks/task_sync_rows.h"
#include "app/repositories/tasks/tasks_repository.h"
#include "tests/providers/notes/notes_provider_fixture.h"

namespace quorvel::testing {
namespace {

using ::testing::IsEmpty;
using json = nlohmann::json;

class NotesProviderSyncTest : public NotesProviderTest {
 public:
  // Every notes request gets one page with these list rows and no notes.
  void serveLists(json lists = json::array()) {
    // The handler copies the rows because it runs when a request arrives, after serveLists() has
    // returned. The reply says that no more pages follow, so the exchange ends after one request.
    backend.on("POST", "/api/sync/notes", [lists](const RecordedRequest&) {
      return ScriptedResponse::json({{"cursor", "2024-01-01T00:00:00.000Z"},
                                     {"lists", lists},
                                     {"tags", json::array()},
                                     {"notes", json::array()},
                                     {"has_more", false}});
    });
  }
  void sync(bool fullResync = false, SyncCancellationTest isCancelled = nullptr) {
    awaitTask(holder->synchronize("tok", std::nullopt, fullResync, std::move(isCancelled)));
  }
  // A list as the last exchange left it.
  std::shared_ptr<TaskList> syncedList(const std::string& name) {
    auto list = std::make_shared<TaskList>();
    list->id = name;
    list->name = name;
    // Places the list last: in a store without lists, three calls give 0, 1 and 2.
    list->sortOrder = static_cast<int64_t>(repo().getLists().size());
    list->createdAt = list->updatedAt = DateTime::now();
    // Equal times mean that there is no local edit since the last exchange.
    list->syncedAt = list->updatedAt;
    put(NoteListPtr(list));
    return list;
  }
  static json deletedRow(const TaskList& list) {
    auto gone = std::make_shared<TaskList>(list);
    gone->deletedAt = gone->updatedAt = DateTime::now();
    // The deletion has to be newer than the stored list: version 1 is removed by a row at version
    // 2.
    gone->version = list.version + 1;
    return json::parse(taskListToSyncRow(*gone).dump());
  }
};

TEST_F(NotesProviderSyncTest, ASignedInStoreGetsItsInboxOnlyFromAFullResync) {
  serveLists();
  // Starts without defaults, so a list that shows up later can only come from a sync.
  start(false);
  EXPECT_THAT(holder->lists(), IsEmpty());
  auto module = notesSyncModule(*holder);
  EXPECT_EQ(module->name(), "notes");
  SyncExchangeRequest request;
  request.token = "tok";
  request.tokenType = "Bearer";
  awaitTask(module->synchronize(std::move(request)));
  EXPECT_THAT(holder->lists(), IsEmpty()) << "an ordinary pass makes no list";
  EXPECT_EQ(backend.requestsTo("/api/sync/notes").size(), 1u);

  // The server still sends no lists, so the inbox is made on this side, and it becomes the
  // selection.
  sync(true);
  ASSERT_EQ(holder->lists().size(), 1u);
  EXPECT_EQ(holder->lists()[0]->name, defaultInboxListName());
  EXPECT_EQ(holder->selectedListId(), holder->lists()[0]->id);
  EXPECT_TRUE(holder->hasPulledNotes());
}

TEST_F(NotesProviderSyncTest, ASyncThatRemovesTheSelectedListSelectsTheFirst) {
  start(false);
  auto first = syncedList("first");
  auto second = syncedList("second");
  auto third = syncedList("third");
  holder->reloadFromRepository();
  // Selects the middle list: once it is gone, its old position belongs to "third", so landing on
  // "first" shows that the position is not reused.
  holder->selectList(second->id);

  serveLists(json::array({deletedRow(*second)}));
  sync();
  EXPECT_EQ(holder->selectedListId(), first->id);
  EXPECT_EQ(preferences.getString(kNotesSelectedListKey), first->id);

  // In the tag view no list is selected, and a sync leaves it so.
  auto tag = holder->createTag(1, "t");
  holder->selectTagFilter({tag->id});
  serveLists(json::array({deletedRow(*third)}));
  sync();
  EXPECT_FALSE(holder->selectedListId());
  EXPECT_TRUE(holder->tagViewActive());
}

TEST_F(NotesProviderSyncTest, AFailedPassLeavesTheHolderReloadedAndACancelledOneUntouched) {
  start();
  backend.on("POST", "/api/sync/notes", [](const RecordedRequest&) {
    return ScriptedResponse::json({{"error", "x"}}, 500);
  });
  // Goes into the store behind the holder's back, so seeing it after the failed pass shows that
  // the holder reloaded.
  auto stored = add(holder->lists()[0]->id, "stored meanwhile");
  const int before = notified;
  EXPECT_THROW(sync(), CommonRepositoryException);
  EXPECT_EQ(notified, before + 1);
  ASSERT_EQ(holder->notes().size(), 1u);
  EXPECT_EQ(holder->notes()[0]->id, stored->id);

  add(holder->lists()[0]->id, "unseen");
  // The check reports a cancellation from the start. The unchanged count and the missing "unseen"
  // note show that no reload took place.
  EXPECT_THROW(sync(false, [] { return true; }), SyncCancelledException);
  EXPECT_EQ(notified, before + 1);
  EXPECT_EQ(holder->notes().size(), 1u);
}

}  // namespace
}  // namespace quorvel::testing
