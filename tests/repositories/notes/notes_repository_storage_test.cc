/*
 * Takes notes, lists and tags through creation, sorted reads, trash, pruning and the sweep of
 * picture files, and checks what remains in the store and on disk. States that ordinary calls
 * would not produce, such as months-old tombstones or an order at the top of its range, are
 * written with put, which stores a record without stamping it. Whether a picture file may go
 * depends on the records that still name it, so the tests add and remove such references step by
 * step.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "app/common/retention.h"
#include "tests/repositories/notes/notes_fixture.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

template <typename P>
std::vector<std::string> namesOf(const std::vector<P>& records) {
  std::vector<std::string> names;
  for (const auto& record : records) {
    // Notes carry a title, lists and tags a name. The choice is made at compile time, so the
    // branch for the member a record lacks is never compiled.
    if constexpr (requires { record->title; }) {
      names.push_back(record->title);
    } else {
      names.push_back(record->name);
    }
  }
  return names;
}

TEST_F(NotesRepositoryTest, NewRecordsGoAfterTheHighestOrderEverUsed) {
  EXPECT_EQ(repository->createList(1, "first")->sortOrder, 1);
  // This list would have had order 2. Raising it to 3 and deleting it shows that the next order
  // comes from the highest one stored, tombstones included: 4, not 2.
  auto three = editedCopy(*repository->createList(1, "three"), [](TaskList& list) {
    list.sortOrder = 3;
    list.deletedAt = DateTime::now();
  });
  put(three);
  EXPECT_EQ(repository->createList(1, "next")->sortOrder, 4) << "tombstoned lists count";

  auto a = repository->createNote({.listId = "l", .title = "a"});
  auto b = repository->createNote({.listId = "l", .title = "b"});
  auto c = repository->createNote({.listId = "l", .title = "c"});
  put(editedCopy(*c, [](Note& note) { note.deletedAt = DateTime::now(); }));
  // Orders of notes are counted per list, so another list starts again at 0, whereas the first
  // list itself got 1.
  EXPECT_EQ(repository->createNote({.listId = "other", .title = "x"})->sortOrder, 0);
  // Counting live notes would answer 2, the order of the deleted note.
  auto d = repository->createNote({.listId = "l", .title = "d"});
  EXPECT_EQ(d->sortOrder, 3);
  EXPECT_EQ(d->version, 1);
  EXPECT_FALSE(d->syncedAt);
  EXPECT_THAT(namesOf(repository->getNotesForList("l")), ElementsAre("a", "b", "d"));
}

TEST_F(NotesRepositoryTest, OrdersAtTheTopRenumberInsteadOfWrapping) {
  // One more than this does not fit in an int64_t, so the repository cannot simply add 1 to the
  // highest order.
  constexpr int64_t kTop = std::numeric_limits<int64_t>::max();
  repository->createList(1, "low");
  put(editedCopy(*repository->createList(1, "top"), [&](TaskList& l) { l.sortOrder = kTop; }));
  // The two existing lists are numbered afresh from the bottom and the new one follows them at 2.
  // Their relative order has to survive, which the next line checks.
  EXPECT_EQ(repository->createList(1, "next")->sortOrder, 2);
  EXPECT_THAT(namesOf(repository->getLists()), ElementsAre("low", "top", "next"));

  auto a = repository->createNote({.listId = "l", .title = "a"});
  put(editedCopy(*a, [&](Note& note) { note.sortOrder = kTop; }));
  EXPECT_EQ(repository->createNote({.listId = "l", .title = "b"})->sortOrder, 1);
  EXPECT_THAT(namesOf(repository->getNotesForList("l")), ElementsAre("a", "b"));
}

TEST_F(NotesRepositoryTest, ReadsFilterTombstonesAndSort) {
  // Creates the note normally and then overwrites it with the wanted due date and order. The calls
  // below run in neither of the expected orders, so a match comes from sorting and not from
  // creation.
  auto dated = [&](std::string title, std::optional<DateTime> due, int64_t order) {
    auto note = repository->createNote({.listId = "l", .tagIds = {"t"}, .title = title});
    put(editedCopy(*note, [&](Note& n) {
      n.dueDate = due;
      n.sortOrder = order;
      n.projectId = "p";
    }));
  };
  dated("undated 5", std::nullopt, 5);
  dated("next week", DateTime::local(2024, 1, 8), 0);
  dated("undated 2", std::nullopt, 2);
  dated("tomorrow", DateTime::local(2024, 1, 2), 9);
  auto gone = repository->createNote({.listId = "l", .tagIds = {"t"}, .title = "gone"});
  put(editedCopy(*gone, [](Note& n) {
    n.deletedAt = DateTime::now();
    n.projectId = "p";
  }));
  // Notes with a due date come first, the earliest leading, whatever their order: "tomorrow" has
  // order 9 and still precedes "next week" with 0. Undated notes follow by order.
  EXPECT_THAT(namesOf(repository->getAllNotes()),
              ElementsAre("tomorrow", "next week", "undated 2", "undated 5"));
  // One matching tag is enough, since no note has "x". Here the due date plays no part and the
  // orders run 0, 2, 5, 9.
  EXPECT_THAT(namesOf(repository->getNotesWithTags({"x", "t"})),
              ElementsAre("next week", "undated 2", "undated 5", "tomorrow"));
  EXPECT_EQ(repository->getNotesForProject("p").size(), 4u);

  for (const char* name : {"b", "a", "B"}) put(newTaskTag(1, name, DateTime::now()));
  auto deletedTag = newTaskTag(1, "0", DateTime::now());
  deletedTag->deletedAt = DateTime::now();
  put(deletedTag);
  // Names compare with case, so the capital "B" precedes "a". The deleted tag "0" would lead the
  // result if tombstones were shown.
  EXPECT_THAT(namesOf(repository->getTags()), ElementsAre("B", "a", "b"));
  auto archived = editedCopy(*repository->createList(1, "archived"),
                             [](TaskList& list) { list.archivedAt = DateTime::now(); });
  put(archived);
  repository->createList(1, "shown");
  EXPECT_THAT(namesOf(repository->getLists()), ElementsAre("shown"));
}

TEST_F(NotesRepositoryTest, ProjectReferencesLeaveTombstonesAlone) {
  auto live = repository->createNote({.listId = "l", .projectId = "p", .title = "live"});
  auto dead = editedCopy(*repository->createNote({.listId = "l", .projectId = "p"}),
                         [](Note& n) { n.deletedAt = DateTime::now(); });
  put(dead);
  // Clearing counts as an edit of the live note and raises its version from 1 to 2. The tombstone
  // keeps both its project and its version.
  repository->clearProjectReferences("p");
  EXPECT_FALSE(repository->getNote(live->id)->projectId);
  EXPECT_EQ(repository->getNote(live->id)->version, 2);
  EXPECT_EQ(repository->getNote(dead->id)->projectId, "p");
  EXPECT_EQ(repository->getNote(dead->id)->version, 1);
}

TEST_F(NotesRepositoryTest, PruneRemovesSyncedOldTombstonesTheirFilesAndOldSubtasks) {
  const DateTime now = DateTime::now();
  const DateTime sevenMonthsAgo = subtractCalendarMonths(now, 7);
  auto tombstone = [&](std::string id, std::string body, bool syncedAfterDeletion) {
    auto note = syncedNote(std::move(id), std::move(body));
    note->deletedAt = sevenMonthsAgo;
    note->updatedAt = sevenMonthsAgo;
    // A sync stamp an hour after the deletion means the server has heard of it; an hour before
    // means the deletion still waits to be sent. Only the first kind may be removed.
    note->syncedAt = syncedAfterDeletion ? sevenMonthsAgo.add(1h) : sevenMonthsAgo.subtract(1h);
    put(note);
  };
  const std::string only = managedFile("files/notes/only.png", "a");
  const std::string shared = managedFile("files/notes/shared.png", "b");
  tombstone("synced", bodyWithImage("file", only), true);
  tombstone("synced-2", bodyWithImage("file", shared), true);
  tombstone("unsynced", bodyWithImage("file", "files/notes/kept.png"), false);
  // Another tombstone, kept for now, still names the shared picture.
  auto other = syncedNote("other", bodyWithImage("file", shared));
  // A day-old tombstone is too recent to prune. It is synced, so its age alone keeps it.
  other->deletedAt = now.subtract(24h);
  other->syncedAt = now;
  put(other);

  auto withSubtasks = syncedNote("subtasks");
  auto subtask = [](std::string id, std::optional<DateTime> deletedAt) {
    TaskSubtask subtask;
    subtask.id = std::move(id);
    subtask.deletedAt = deletedAt;
    return subtask;
  };
  // Only the subtask deleted seven months ago goes; the recent tombstone and the open one make up
  // the 2 expected below. The removal is stored as an edit, so version 1 becomes 2 and the note is
  // pending again.
  withSubtasks->subtasks = {subtask("old", sevenMonthsAgo), subtask("recent", now.subtract(24h)),
                            subtask("open", std::nullopt)};
  put(withSubtasks);

  repository->pruneDeletedData(now);
  EXPECT_FALSE(repository->getNote("synced"));
  EXPECT_FALSE(repository->getNote("synced-2"));
  EXPECT_TRUE(repository->getNote("unsynced")) << "its deletion never reached the server";
  EXPECT_FALSE(std::filesystem::exists(supportPath(only)));
  EXPECT_TRUE(std::filesystem::exists(supportPath(shared))) << "a tombstone still names it";
  auto pruned = repository->getNote("subtasks");
  ASSERT_EQ(pruned->subtasks.size(), 2u);
  EXPECT_EQ(pruned->version, 2);
  EXPECT_TRUE(hasPendingSync(pruned->updatedAt, pruned->syncedAt));

  repository->pruneDeletedData(now);
  EXPECT_EQ(repository->getNote("subtasks")->version, 2) << "a second prune changes nothing";
}

TEST_F(NotesRepositoryTest, SweepDeletesOnlyOldUnreferencedPictures) {
  auto age = [&](const std::string& stored, std::chrono::hours old) {
    std::filesystem::last_write_time(supportPath(stored),
                                     noteFileTimeOf(DateTime::now().subtract(old)));
  };
  const std::string young = managedFile("files/notes/young.png", "1");
  const std::string old = managedFile("files/notes/old.png", "2");
  const std::string named = managedFile("files/notes/named.png", "3");
  const std::string nested = managedFile("files/notes/sub/deep.png", "4");
  // The age limit lies between these two, 29 and 31 days. The 400-day files are far past it, so
  // something other than age must protect them.
  age(young, 29 * 24h);
  age(old, 31 * 24h);
  age(named, 400 * 24h);
  age(nested, 400 * 24h);
  put(syncedNote("n", bodyWithImage("file", named)));

  // A synced note whose inlined picture still waits for upload stops the sweep.
  auto waiting = pending(syncedNote("w", bodyWithImage("data", "data:image/png;base64,AAAA")));
  put(waiting);
  // old.png already qualifies here, so the 0 comes from the waiting note alone.
  EXPECT_EQ(awaitTask(repository->deleteUnreferencedImageFiles()), 0);
  EXPECT_TRUE(std::filesystem::exists(supportPath(old)));

  // The same id and body, now without a pending edit: the sync state is the only difference, and
  // it lets the sweep go ahead.
  auto synced = syncedNote("w", waiting->contentJson);
  put(synced);
  EXPECT_EQ(awaitTask(repository->deleteUnreferencedImageFiles()), 1);
  EXPECT_FALSE(std::filesystem::exists(supportPath(old)));
  EXPECT_TRUE(std::filesystem::exists(supportPath(young)));
  EXPECT_TRUE(std::filesystem::exists(supportPath(named)));
  EXPECT_TRUE(std::filesystem::exists(supportPath(nested))) << "sub-folders are not entered";
}

TEST_F(NotesRepositoryTest, TrashRestoresWithItsListAndPurgesWithUnsharedPictures) {
  auto deletedList = std::make_shared<TaskList>();
  deletedList->id = "deleted-list";
  deletedList->deletedAt = DateTime::now();
  put(deletedList);
  auto revoked = std::make_shared<TaskList>();
  revoked->id = "revoked";
  revoked->sharedByUserId = "someone";
  revoked->deletedAt = DateTime::now();
  put(revoked);
  const std::string picture = managedFile("files/notes/p.png", "png");
  auto first = repository->createNote({.contentJson = bodyWithImage("file", picture),
                                       .listId = "deleted-list",
                                       .title = "first"});
  auto second = repository->createNote({.listId = "deleted-list", .title = "second"});
  auto ofRevoked = repository->createNote({.listId = "revoked", .title = "revoked"});
  for (const auto& note : {first, second, ofRevoked}) {
    ASSERT_TRUE(repository->deleteNote(note->id).success);
    // Gives every deletion its own instant, so the newest-first order of the trash is well
    // defined.
    time.advance(1s);
  }
  EXPECT_FALSE(repository->deleteNote("missing").success);
  EXPECT_THAT(namesOf(repository->getDeleted()), ElementsAre("second", "first"));
  // A note of a revoked list is neither shown in the trash nor restorable, although its tombstone
  // is stored.
  EXPECT_FALSE(repository->restoreDeleted(ofRevoked->id));

  ASSERT_TRUE(repository->restoreDeleted(second->id));
  // Restoring a note also brings back its deleted list, as a live note in a deleted list would
  // have no place to appear.
  EXPECT_FALSE(repository->getList("deleted-list")->deletedAt);
  EXPECT_FALSE(repository->getNote(second->id)->deletedAt);
  EXPECT_TRUE(repository->getNote(first->id)->deletedAt) << "the other note stays in the trash";

  // A second reference to the picture, made before the purge so that purging "first" must leave
  // the file alone.
  auto alsoNamesIt = repository->createNote({.contentJson = bodyWithImage("file", picture)});
  ASSERT_TRUE(repository->purgeDeleted(first->id));
  EXPECT_FALSE(repository->getNote(first->id));
  EXPECT_TRUE(std::filesystem::exists(supportPath(picture)));
  put(editedCopy(*alsoNamesIt, [](Note& note) { note.contentJson = "[]"; }));
  ASSERT_TRUE(repository->deleteNote(second->id).success);
  // Starts from the stored record, not from second, which dates from before the deletion and would
  // put a live note back. With the other reference cleared above, this note is now the last to
  // name the picture.
  put(editedCopy(*repository->getNote(second->id),
                 [&](Note& note) { note.contentJson = bodyWithImage("file", picture); }));
  ASSERT_TRUE(repository->purgeDeleted(second->id));
  EXPECT_FALSE(std::filesystem::exists(supportPath(picture)));
  EXPECT_FALSE(repository->purgeDeleted(second->id));
}

TEST_F(NotesRepositoryTest, ClearLocalDataEmptiesBoxesAndForgetsInsertedPictures) {
  repository->createList(1, "l");
  repository->createNote({.listId = "l"});
  repository->rememberImageInsertedHere("n", "/home/user/pic.png");
  repository->noteOpenedInEditor("n");
  awaitTask(repository->clearLocalData());
  EXPECT_TRUE(repository->getAllNotes().empty());
  EXPECT_TRUE(repository->getLists().empty());
  // The remembered paths are kept in the preferences, not in the store, so emptying the boxes
  // alone would leave them behind.
  EXPECT_FALSE(preferences.containsKey("notes_local_image_paths"));
}

}  // namespace
}  // namespace quorvel::testing
