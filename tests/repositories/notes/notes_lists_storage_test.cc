/*
 * Pins what writes to lists, tags and orders do to the stored records: which ones raise the
 * version and the update stamp, which store nothing, and how deleting or leaving a list reaches
 * its notes and their pictures. The tests put a record into a known state, move the test clock so
 * that a new stamp differs from the old one, write through the repository and read the record
 * back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/repositories/notes/notes_fixture.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::Optional;

// Keeps the order of the input, so the expectations on it check sorting as well as membership.
std::vector<std::string> idsOf(const std::vector<NoteListPtr>& lists) {
  std::vector<std::string> ids;
  for (const auto& list : lists) ids.push_back(list->id);
  return ids;
}

// The version stays at its default of 1, which the reorder test counts on when it expects 2 after
// a single write. No sync stamp is set.
NoteListPtr listNamed(const std::string& id) {
  auto list = std::make_shared<TaskList>();
  list->id = id;
  list->name = id;
  list->createdAt = list->updatedAt = DateTime::now();
  return list;
}

TEST_F(NotesRepositoryTest, ListWritesStampWhatChangesAndStoreNothingOtherwise) {
  // A null before leaves the plain list as it is. The check runs only for cases that expect a
  // stored change, so it may be null only where stored is false.
  struct Case {
    const char* what;
    std::function<void(TaskList&)> before;
    std::function<bool(NotesRepository&)> write;
    bool stored;
    std::function<void(const TaskList&)> check;
  };
  const std::vector<Case> cases = {
      {"rename", nullptr,
       [](NotesRepository& repo) {
         return repo.updateList(*editedCopy(*repo.getList("l"), [](TaskList& l) { l.name = "B"; }))
             .success;
       },
       true, [](const TaskList& l) { EXPECT_EQ(l.name, "B"); }},
      {"share", nullptr,
       [](NotesRepository& repo) { return repo.shareList("l", "Ann@x.org").success; }, true,
       [](const TaskList& l) {
         EXPECT_THAT(l.sharedWith, ElementsAre("Ann@x.org"));
         EXPECT_TRUE(l.isShared);
         EXPECT_EQ(l.sharingRole, "owner");
       }},
      {"share an address it holds", [](TaskList& l) { l.sharedWith = {"ann@x.org"}; },
       [](NotesRepository& repo) { return repo.shareList("l", "ann@x.org").success; }, false,
       nullptr},
      {"share the same address in other letters", [](TaskList& l) { l.sharedWith = {"ann@x.org"}; },
       [](NotesRepository& repo) { return repo.shareList("l", "ANN@x.org").success; }, true,
       [](const TaskList& l) { EXPECT_THAT(l.sharedWith, ElementsAre("ann@x.org", "ANN@x.org")); }},
      {"unshare the last address",
       [](TaskList& l) {
         l.sharedWith = {"ann@x.org"};
         l.sharedMemberEmails = {"bob@x.org", "ann@x.org"};
         l.isShared = true;
         l.sharingRole = "owner";
       },
       [](NotesRepository& repo) { return repo.unshareList("l", "ann@x.org").success; }, true,
       [](const TaskList& l) {
         // Taking off the last invited address ends the sharing even though bob is still among the
         // members. The address leaves both lists, and the owner role stays.
         EXPECT_TRUE(l.sharedWith.empty());
         EXPECT_THAT(l.sharedMemberEmails, ElementsAre("bob@x.org"));
         EXPECT_FALSE(l.isShared);
         EXPECT_EQ(l.sharingRole, "owner");
       }},
      {"archive", [](TaskList& l) { l.syncedAt = l.updatedAt; },
       [](NotesRepository& repo) { return repo.setListArchived("l", true); }, true,
       [](const TaskList& l) {
         EXPECT_TRUE(l.archivedAt);
         EXPECT_FALSE(l.syncedAt) << "the whole list is sent again";
       }},
      {"archive an archived list", [](TaskList& l) { l.archivedAt = DateTime::now(); },
       [](NotesRepository& repo) { return repo.setListArchived("l", true); }, false, nullptr},
      {"unarchive an active list", nullptr,
       [](NotesRepository& repo) { return repo.setListArchived("l", false); }, false, nullptr},
      {"archive a deleted list", [](TaskList& l) { l.deletedAt = DateTime::now(); },
       [](NotesRepository& repo) { return repo.setListArchived("l", true); }, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto list = std::make_shared<TaskList>(*listNamed("l"));
    list->version = 3;
    if (c.before) c.before(*list);
    // Every case overwrites the same id with a fresh list at version 3, so nothing carries over
    // from the case before.
    put(NoteListPtr(list));
    // Without this step the stamp set by listNamed would equal the current time, and the check of
    // updatedAt below would pass even if the write had not stamped the list.
    time.advance(1s);
    const bool answered = c.write(*repository);
    auto stored = repository->getList("l");
    if (!c.stored) {
      EXPECT_EQ(stored->version, 3) << "nothing stored";
      continue;
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(stored->version, 4);
    EXPECT_TRUE(stored->updatedAt == DateTime::now());
    c.check(*stored);
  }
}

TEST_F(NotesRepositoryTest, WritesOfMissingRecordsAnswerNotFound) {
  struct Case {
    std::function<NotesResult()> write;
    const char* message;
  };
  const std::vector<Case> cases = {
      {[&] { return repository->shareList("none", "a@x.org"); }, "List not found"},
      {[&] { return repository->unshareList("none", "a@x.org"); }, "List not found"},
      {[&] { return repository->leaveSharedList("none"); }, "List not found"},
      {[&] { return repository->deleteList("none"); }, "List not found"},
      {[&] { return repository->deleteTag("none"); }, "Tag not found"},
      {[&] { return repository->deleteNote("none"); }, "Note not found"},
  };
  for (const auto& c : cases) {
    const NotesResult result = c.write();
    EXPECT_FALSE(result.success);
    EXPECT_THAT(result.message, Optional(std::string(c.message)));
  }
  // Stands outside the table because it answers a plain bool and carries no message.
  EXPECT_FALSE(repository->setListArchived("none", true));
}

TEST_F(NotesRepositoryTest, DeletingAListTombstonesItsLiveNotesAtTheListsInstant) {
  put(listNamed("l"));
  auto earlier = repository->createNote({.listId = "l", .title = "earlier"});
  auto live = repository->createNote({.listId = "l", .title = "live"});
  // No list record "other" is stored; creating a note does not require one.
  auto other = repository->createNote({.listId = "other", .title = "other"});
  ASSERT_TRUE(repository->deleteNote(earlier->id).success);
  // This note was in the trash before its list was deleted, so the list's deletion must not
  // overwrite the earlier instant. The minute added below keeps the two apart.
  const DateTime earlierDeletion = *repository->getNote(earlier->id)->deletedAt;
  time.advance(1min);

  ASSERT_TRUE(repository->deleteList("l").success);
  const DateTime deletion = *repository->getList("l")->deletedAt;
  EXPECT_TRUE(repository->getNote(live->id)->deletedAt == deletion);
  // The pointer from createNote still shows the version at creation, because a write stores a new
  // record and leaves this one unchanged. The same holds for the other pointers kept in these
  // tests.
  EXPECT_EQ(repository->getNote(live->id)->version, live->version + 1);
  EXPECT_TRUE(repository->getNote(earlier->id)->deletedAt == earlierDeletion);
  EXPECT_FALSE(repository->getNote(other->id)->deletedAt);
}

TEST_F(NotesRepositoryTest, LeavingASharedListRemovesAllItsNotesAndOnlyUnsharedPictures) {
  auto shared = std::make_shared<TaskList>(*listNamed("shared"));
  // An owner id and the subscriber role mark the list as someone else's, which is what makes it
  // one to leave rather than to delete.
  shared->sharedByUserId = "owner";
  shared->sharingRole = "subscriber";
  put(NoteListPtr(shared));
  const std::string own = managedFile("files/notes/own.png", "1");
  const std::string common = managedFile("files/notes/common.png", "2");
  auto first =
      repository->createNote({.contentJson = bodyWithImage("file", own), .listId = "shared"});
  auto trashed =
      repository->createNote({.contentJson = bodyWithImage("file", common), .listId = "shared"});
  ASSERT_TRUE(repository->deleteNote(trashed->id).success);
  // A note in another list names the same picture, and this reference alone keeps common.png on
  // disk.
  auto elsewhere =
      repository->createNote({.contentJson = bodyWithImage("file", common), .listId = "mine"});

  // Unlike deleteList, which leaves tombstones, leaving removes the note records themselves, those
  // already in the trash included. Only the list stays behind as a tombstone.
  ASSERT_TRUE(repository->leaveSharedList("shared").success);
  EXPECT_FALSE(repository->getNote(first->id));
  EXPECT_FALSE(repository->getNote(trashed->id)) << "no tombstone is left to upload";
  EXPECT_TRUE(repository->getNote(elsewhere->id));
  EXPECT_FALSE(std::filesystem::exists(supportPath(own)));
  EXPECT_TRUE(std::filesystem::exists(supportPath(common)));
  EXPECT_TRUE(repository->getList("shared")->deletedAt);
  EXPECT_TRUE(repository->getDeleted().empty()) << "a revoked copy keeps nothing in the trash";
}

TEST_F(NotesRepositoryTest, DeletingATagTakesItOffLiveNotesOnce) {
  auto tag = repository->createTag(0xFF2196F3, "  Ideas ");
  EXPECT_EQ(tag->name, "  Ideas ") << "the caller's name unchanged";
  auto twice = repository->createNote({.tagIds = {tag->id, "x", tag->id}});
  auto trashed = repository->createNote({.tagIds = {tag->id}});
  ASSERT_TRUE(repository->deleteNote(trashed->id).success);
  // Read after the deletion, which raises the version itself, so the comparison below shows only
  // what deleting the tag does.
  const int64_t trashedVersion = repository->getNote(trashed->id)->version;

  ASSERT_TRUE(repository->deleteTag(tag->id).success);
  EXPECT_TRUE(repository->getTag(tag->id)->deletedAt);
  EXPECT_TRUE(repository->getTags().empty());
  // Only the first occurrence is taken off: tag, x, tag becomes x, tag. The trashed note keeps its
  // tag and its version.
  EXPECT_THAT(repository->getNote(twice->id)->tagIds, ElementsAre("x", tag->id));
  EXPECT_THAT(repository->getNote(trashed->id)->tagIds, ElementsAre(tag->id));
  EXPECT_EQ(repository->getNote(trashed->id)->version, trashedVersion);
}

TEST_F(NotesRepositoryTest, ReordersNumberTheGivenOrderAtOneInstant) {
  for (const char* id : {"a", "b", "c"}) put(listNamed(id));
  // This list is not passed to the reorder, so its order of 7 has to survive the renumbering of
  // the others.
  auto archived = std::make_shared<TaskList>(*listNamed("archived"));
  archived->sortOrder = 7;
  archived->archivedAt = DateTime::now();
  put(NoteListPtr(archived));
  time.advance(1s);
  repository->reorderLists(
      {repository->getList("c"), repository->getList("a"), repository->getList("b")});
  EXPECT_THAT(idsOf(repository->getLists()), ElementsAre("c", "a", "b"));
  EXPECT_EQ(repository->getList("archived")->sortOrder, 7);
  EXPECT_EQ(repository->getList("c")->version, 2);
  EXPECT_THAT(idsOf(repository->getArchivedLists()), ElementsAre("archived"));

  auto one = repository->createNote({.listId = "a", .title = "one"});
  auto two = repository->createNote({.listId = "b", .title = "two"});
  time.advance(1s);
  // The notes are in different lists but are numbered in one run, 0 and 1. Numbering per list
  // would give both 0.
  repository->reorderNotes({two, one});
  EXPECT_EQ(repository->getNote(two->id)->sortOrder, 0);
  EXPECT_EQ(repository->getNote(one->id)->sortOrder, 1) << "positions span the lists given";
  EXPECT_TRUE(repository->getNote(one->id)->updatedAt == repository->getNote(two->id)->updatedAt);
}

TEST_F(NotesRepositoryTest, ArchivedListsComeNewestFirstAndNeedTheBox) {
  for (const char* id : {"old", "new", "gone"}) {
    auto list = std::make_shared<TaskList>(*listNamed(id));
    list->archivedAt = DateTime::now();
    // "gone" has the latest archive stamp and would come first if deleted lists were not left out.
    if (std::string(id) == "gone") list->deletedAt = DateTime::now();
    put(NoteListPtr(list));
    time.advance(1s);
  }
  EXPECT_THAT(idsOf(repository->getArchivedLists()), ElementsAre("new", "old"));
  // init() is not called on this repository, so its boxes are not open although the store holds
  // archived lists. Reads must answer empty and writes false; unarchiving "old" would otherwise be
  // a real change.
  NotesRepository unopened(*store, *files, &preferences);
  EXPECT_TRUE(unopened.getArchivedLists().empty());
  EXPECT_FALSE(unopened.setListArchived("old", false));
}

}  // namespace
}  // namespace quorvel::testing
