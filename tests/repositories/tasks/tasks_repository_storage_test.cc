/*
 * Exercises the stored side of a tasks repository: how sort orders are handed out, how deleting,
 * restoring and pruning treat tombstones, and which calls raise a record's version. The tests make
 * records through the repository's own calls, then use put with editedCopy to store states that
 * are awkward to reach otherwise, such as a huge sort order or a chosen sync time. A record
 * returned earlier is a snapshot, so current values are fetched again by id before they are
 * compared. Where times matter, the fixture's clock is moved by hand or explicit dates are used.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "tests/repositories/tasks/tasks_fixture.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;

// Serves tasks and lists alike: the requires test picks text at compile time where the record has
// it and falls back to name. The input order is kept, so ElementsAre on the result also checks the
// repository's sorting.
template <typename P>
std::vector<std::string> textsOf(const std::vector<P>& records) {
  std::vector<std::string> texts;
  for (const auto& record : records) {
    if constexpr (requires { record->text; }) {
      texts.push_back(record->text);
    } else {
      texts.push_back(record->name);
    }
  }
  return texts;
}

TEST_F(TasksRepositoryTest, NewRecordsGoAfterTheHighestOrderEverUsed) {
  EXPECT_EQ(repository->createList(1, "first")->sortOrder, 1);
  auto seven = repository->createList(1, "seven");
  // Leaves a gap, with orders 1 and 7 in use. The next list must get 7 + 1 = 8, even though the
  // list holding 7 is archived by then.
  put(editedCopy(*seven, [](TaskList& l) { l.sortOrder = 7; }));
  ASSERT_TRUE(repository->setListArchived(seven->id, true));
  EXPECT_EQ(repository->createList(1, "next")->sortOrder, 8) << "archived lists count";

  const TasksRepository::NewTask plain;
  // These three get 0, 1 and 2. Orders are counted per list, so the first task of another list
  // starts at 0 again, while the first list above started at 1.
  auto a = repository->createTask("l", "a", "", plain);
  auto b = repository->createTask("l", "b", "", plain);
  auto c = repository->createTask("l", "c", "", plain);
  EXPECT_EQ(repository->createTask("other", "x", "", plain)->sortOrder, 0);
  ASSERT_TRUE(repository->deleteTask(b->id).success);
  // Counting live tasks would answer 2 here, the order c already has.
  auto d = repository->createTask("l", "d", "", plain);
  EXPECT_EQ(d->sortOrder, 3);
  EXPECT_THAT(textsOf(repository->getTasksForList("l")), ElementsAre("a", "c", "d"));
}

TEST_F(TasksRepositoryTest, OrdersAtTheTopRenumberInsteadOfWrapping) {
  constexpr int64_t kTop = std::numeric_limits<int64_t>::max();
  auto low = repository->createList(1, "low");
  auto top = repository->createList(1, "top");
  // One more than this value does not fit in int64_t, so appending cannot simply add 1. The
  // existing lists are renumbered first, which keeps their sequence and leaves 2 for the third.
  put(editedCopy(*top, [&](TaskList& l) { l.sortOrder = kTop; }));
  auto next = repository->createList(1, "next");
  EXPECT_EQ(next->sortOrder, 2);
  EXPECT_THAT(textsOf(repository->getLists()), ElementsAre("low", "top", "next"));
  EXPECT_GT(repository->getList(top->id)->version, top->version) << "the renumbering is sent";

  const TasksRepository::NewTask plain;
  auto a = repository->createTask("l", "a", "", plain);
  auto b = repository->createTask("l", "b", "", plain);
  // Adding 1 would still fit here, giving kTop itself, yet the expected answer is 2. Renumbering
  // starts before the largest value is handed out.
  put(editedCopy(*b, [&](TaskItem& t) { t.sortOrder = kTop - 1; }));
  EXPECT_EQ(repository->createTask("l", "c", "", plain)->sortOrder, 2) << "the top is reached";
  // Copies the record as it is stored now, because the renumbering may have changed it since a was
  // returned. With a moved to the top, asking for the next order must answer 3, the place after
  // three tasks.
  put(editedCopy(*repository->getTask(a->id), [&](TaskItem& t) { t.sortOrder = kTop; }));
  EXPECT_EQ(repository->nextTaskSortOrder("l"), 3);
  EXPECT_THAT(textsOf(repository->getTasksForList("l")), ElementsAre("b", "c", "a"));
}

// An appender looks a list's end up once, then follows every write: a task stored meanwhile, by
// anyone, moves the end on, and nothing shares an order.
TEST_F(TasksRepositoryTest, AnAppenderPlacesTasksAfterEveryOtherWrite) {
  const TasksRepository::NewTask plain;
  repository->createTask("l", "stored", "", plain);
  // Builds a record without storing it, so its place in the list comes from the appender alone.
  auto record = [](const std::string& listId, const std::string& text) {
    return TasksRepository::newTaskRecord(listId, text, "", {}, DateTime::now());
  };
  TasksRepository::Appender appender(*repository);
  // List l already holds order 0, so i1 and i2 take 1 and 2, while m1 starts list m on its own
  // count. The task created next without the appender therefore gets 3.
  appender.append({record("l", "i1"), record("m", "m1"), record("l", "i2")});
  auto meanwhile = repository->createTask("l", "meanwhile", "", plain);
  EXPECT_EQ(meanwhile->sortOrder, 3);
  put(editedCopy(*repository->createTask("m", "synced", "", plain),
                 [](TaskItem& t) { t.sortOrder = 40; }));
  // The appender must have noticed both writes made in between: i3 follows order 3 with 4, and m2
  // follows the stored 40 with 41.
  appender.append({record("l", "i3"), record("m", "m2")});
  EXPECT_THAT(textsOf(repository->getTasksForList("l")),
              ElementsAre("stored", "i1", "i2", "meanwhile", "i3"));
  EXPECT_EQ(repository->getTasksForList("l").back()->sortOrder, 4);
  EXPECT_THAT(textsOf(repository->getTasksForList("m")), ElementsAre("m1", "synced", "m2"));
  EXPECT_EQ(repository->getTasksForList("m").back()->sortOrder, 41);
}

TEST_F(TasksRepositoryTest, DueDayOnlyForExactMidnight) {
  // Local midnight to the millisecond counts as a whole day and gets a dueDay. One millisecond
  // later is a time of day, and dueDay stays empty.
  TasksRepository::NewTask midnight{.dueDate = DateTime::local(2024, 3, 5)};
  TasksRepository::NewTask later{.dueDate = DateTime::local(2024, 3, 5).add(1ms)};
  EXPECT_EQ(repository->createTask("l", "a", "", midnight)->dueDay, "2024-03-05");
  EXPECT_EQ(repository->createTask("l", "b", "", later)->dueDay, std::nullopt);
}

TEST_F(TasksRepositoryTest, AllTasksPutDatedFirstThenBySortOrder) {
  auto undated1 = repository->createTask("l", "undated 0", "", {});
  auto undated2 = repository->createTask("l", "undated 1", "", {});
  // The dated pair is created with the later date first, so sort order alone would list tomorrow
  // before today. The undated pair is swapped by the reorder and must follow the dated ones in its
  // new order.
  repository->createTask("l", "tomorrow", "", {.dueDate = DateTime::local(2024, 1, 2)});
  repository->createTask("l", "today", "", {.dueDate = DateTime::local(2024, 1, 1, 9)});
  repository->reorderTasks({undated2, undated1});
  EXPECT_THAT(textsOf(repository->getAllTasks()),
              ElementsAre("today", "tomorrow", "undated 1", "undated 0"));
}

TEST_F(TasksRepositoryTest, DeletingAListTombstonesItsLiveTasksAndRestoreBringsItBack) {
  auto list = repository->createList(1, "L");
  auto early = repository->createTask(list->id, "early", "", {});
  ASSERT_TRUE(repository->deleteTask(early->id).success);
  time.advance(1h);
  auto a = repository->createTask(list->id, "a", "", {});
  auto b = repository->createTask(list->id, "b", "", {});
  time.advance(1h);
  ASSERT_TRUE(repository->deleteList(list->id).success);
  // Equal to the time the deletion recorded, because the clock has not been advanced since. The
  // early task was deleted two advances of one hour before that.
  const DateTime deletedAt = DateTime::now();
  EXPECT_EQ(repository->getTask(a->id)->deletedAt, deletedAt);
  // Created at version 1 and raised once by the list's deletion, so the tombstone is a change of
  // the task itself.
  EXPECT_EQ(repository->getTask(a->id)->version, 2);
  EXPECT_EQ(repository->getTask(early->id)->deletedAt, deletedAt.subtract(2h))
      << "an older tombstone keeps its own time";

  // Restoring one task also brings back its deleted list, since the task would otherwise have no
  // live list. Its sibling b stays deleted, and a second restore reports false.
  EXPECT_TRUE(repository->restoreDeleted(a->id));
  EXPECT_FALSE(repository->getList(list->id)->deletedAt);
  EXPECT_FALSE(repository->getTask(a->id)->deletedAt);
  EXPECT_TRUE(repository->getTask(b->id)->deletedAt);
  EXPECT_FALSE(repository->restoreDeleted(a->id)) << "not tombstoned";

  EXPECT_EQ(repository->deleteList("nope").message, "List not found");
  EXPECT_EQ(repository->deleteTask("nope").message, "Task not found");
  EXPECT_EQ(repository->deleteTag("nope").message, "Tag not found");
}

TEST_F(TasksRepositoryTest, TasksOfARevokedSharedListStayOutOfTheTrash) {
  auto list = repository->createList(1, "Shared");
  // An owner's id with the subscriber role makes this a list shared by someone else, which is what
  // keeps its tasks out of the trash once it is deleted.
  put(editedCopy(*list, [](TaskList& l) {
    l.sharedByUserId = "owner-1";
    l.sharingRole = "subscriber";
  }));
  auto task = repository->createTask(list->id, "t", "", {});
  // No list with the id mine is stored, and the deleted task still shows in the trash. A missing
  // list is not treated like a revoked one.
  auto own = repository->createTask("mine", "own", "", {});
  ASSERT_TRUE(repository->deleteList(list->id).success);
  ASSERT_TRUE(repository->deleteTask(own->id).success);
  EXPECT_THAT(textsOf(repository->getDeleted()), ElementsAre("own"));
  EXPECT_FALSE(repository->restoreDeleted(task->id));
}

TEST_F(TasksRepositoryTest, SharingArchivingAndAttachingFollowTheVersionRules) {
  auto list = repository->createList(1, "L");
  ASSERT_TRUE(repository->shareList(list->id, "a@x.org").success);
  EXPECT_EQ(repository->getList(list->id)->version, 2);
  EXPECT_EQ(repository->getList(list->id)->sharingRole, "owner");
  ASSERT_TRUE(repository->shareList(list->id, "a@x.org").success);
  EXPECT_EQ(repository->getList(list->id)->version, 2) << "already shared: nothing changes";
  ASSERT_TRUE(repository->unshareList(list->id, "b@x.org").success);
  EXPECT_EQ(repository->getList(list->id)->version, 3) << "an absent e-mail still bumps";
  ASSERT_TRUE(repository->unshareList(list->id, "a@x.org").success);
  EXPECT_FALSE(repository->getList(list->id)->isShared);

  // Marks the list as fully synced, so that the archiving below can be seen to clear syncedAt.
  // Setting the same archived state again returns false.
  put(editedCopy(*repository->getList(list->id), [](TaskList& l) { l.syncedAt = l.updatedAt; }));
  EXPECT_TRUE(repository->setListArchived(list->id, true));
  EXPECT_FALSE(repository->getList(list->id)->syncedAt);
  EXPECT_FALSE(repository->setListArchived(list->id, true));
  EXPECT_TRUE(repository->getLists().empty());
  EXPECT_EQ(repository->getArchivedLists().size(), 1u);
  ASSERT_TRUE(repository->deleteList(list->id).success);
  EXPECT_FALSE(repository->setListArchived(list->id, false)) << "tombstoned";

  auto task = repository->createTask("l", "t", "", {});
  put(editedCopy(*task, [](TaskItem& t) { t.attachments.push_back(attachmentOf("f1")); }));
  // The attachment is found by its file id. Where the file lies on this device is no edit, so
  // version and updatedAt stay as they were.
  repository->attachLocalFile("f1", "files/task_attachments/f1.pdf", task->id);
  auto stored = repository->getTask(task->id);
  EXPECT_EQ(stored->attachments[0].filePath, "files/task_attachments/f1.pdf");
  EXPECT_EQ(stored->version, 1);
  EXPECT_EQ(stored->updatedAt, task->updatedAt);
}

TEST_F(TasksRepositoryTest, DeletingATagStripsItFromLiveTasksOnly) {
  auto tag = repository->createTag(0xFF2196F3, "home");
  // The second id belongs to no stored tag and must survive: only the deleted tag's id is taken
  // out, not everything unknown.
  auto live = repository->createTask("l", "live", "", {.tagIds = {tag->id, "other"}});
  auto gone = repository->createTask("l", "gone", "", {.tagIds = {tag->id}});
  ASSERT_TRUE(repository->deleteTask(gone->id).success);
  ASSERT_TRUE(repository->deleteTag(tag->id).success);
  EXPECT_THAT(repository->getTask(live->id)->tagIds, ElementsAre("other"));
  EXPECT_THAT(repository->getTask(gone->id)->tagIds, ElementsAre(tag->id));
  EXPECT_TRUE(repository->getTags().empty());
}

TEST_F(TasksRepositoryTest, PruningRemovesSyncedTombstonesPastSixMonths) {
  const DateTime now = DateTime::local(2024, 8, 31, 12);
  // Six months before 31 August would be 31 February, so the day falls back to the 29th, the last
  // of February in 2024. The time of day, 12:00, is kept.
  const DateTime cutoff = DateTime::local(2024, 2, 29, 12);
  auto tombstone = [&](std::string id, DateTime deletedAt, std::optional<DateTime> syncedAt) {
    auto task = std::make_shared<TaskItem>();
    task->id = id;
    task->deletedAt = deletedAt;
    task->updatedAt = deletedAt;
    task->syncedAt = syncedAt;
    put(task);
  };
  // The cutoff itself is included, so this one goes while the next, a millisecond younger, stays.
  // The third is a day older than the cutoff but was never synced, so its deletion still has to
  // reach the server.
  tombstone("at-cutoff", cutoff, cutoff);
  tombstone("just-after", cutoff.add(1ms), cutoff.add(1ms));
  tombstone("never-synced", cutoff.subtract(24h), std::nullopt);

  TaskSubtask old;
  old.id = "s";
  old.deletedAt = DateTime::local(2024, 1, 1);
  TaskSubtask kept;
  kept.id = "kept";
  for (const char* id : {"clean", "pending"}) {
    auto task = std::make_shared<TaskItem>();
    task->id = id;
    task->updatedAt = DateTime::local(2024, 1, 1);
    // Equal times mean nothing is pending. A sync time one hour before the last update marks an
    // edit that has not gone out yet.
    task->syncedAt = std::string(id) == "clean" ? task->updatedAt : task->updatedAt.subtract(1h);
    task->subtasks = {old, kept};
    put(task);
  }

  repository->pruneDeletedData(now);
  EXPECT_FALSE(repository->getTask("at-cutoff"));
  EXPECT_TRUE(repository->getTask("just-after"));
  EXPECT_TRUE(repository->getTask("never-synced"));
  auto clean = repository->getTask("clean");
  ASSERT_EQ(clean->subtasks.size(), 1u);
  EXPECT_EQ(clean->subtasks[0].id, "kept");
  // Dropping the old subtask counts as an edit of the task: it is stamped with the time given to
  // the pruning and its version goes up. The pending task is left alone and keeps both subtasks.
  EXPECT_EQ(clean->updatedAt, now);
  EXPECT_EQ(clean->version, 2);
  EXPECT_EQ(repository->getTask("pending")->subtasks.size(), 2u);
}

}  // namespace
}  // namespace quorvel::testing
