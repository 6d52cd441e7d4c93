/*
 * Checks the trash: what it lists and counts, and when an item may be restored or erased. A test
 * puts deleted items into a TrashStore, calls load() so that the provider lists them, then acts on
 * items looked up by title. The provider reaches the store through its sources, which also carry
 * two hooks: one records which modules were told to reload, the other answers whether the user is
 * signed in. Tests change the store directly as well, and then need another load() or check that
 * the provider copes with a stale item.
 */
#include "app/providers/trash/trash_provider.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/common/retention.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trash_store.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// The trash over its own store; the holders' reloads are recorded and the sign-in test is set by
// the test.
class TrashProviderTest : public TempDirTest {
 protected:
  // The store needs the temporary folder and the provider needs the store's sources, hence the
  // order. The sign-in hook reads the member each time it is called, so a test can switch signedIn
  // between steps without building a new provider.
  void SetUp() override {
    TempDirTest::SetUp();
    data = std::make_unique<TrashStore>(tempPath(), "http://127.0.0.1:9/", time);
    trash = std::make_unique<TrashProvider>(
        data->sources([this](AppModule module) { reloaded.push_back(module); },
                      [this] { return signedIn; }));
    trash->addListener([this] { ++notified; });
  }
  // Reverse of the set-up: the provider goes before the store it reads from, and both go before
  // the base class's own teardown.
  void TearDown() override {
    trash.reset();
    data.reset();
    TempDirTest::TearDown();
  }

  std::vector<std::string> titles() const {
    std::vector<std::string> shown;
    for (const TrashedItem& item : trash->items()) shown.push_back(item.title());
    return shown;
  }
  // Searches only what the current filter shows. A missing title throws, which ends the test with
  // that title in the message; of two equal titles the first listed is returned.
  const TrashedItem& item(const std::string& title) const {
    for (const TrashedItem& shown : trash->items())
      if (shown.title() == title) return shown;
    throw std::runtime_error("not in the trash: " + title);
  }

  ScopedFakeTime time;
  std::unique_ptr<TrashStore> data;
  std::unique_ptr<TrashProvider> trash;
  std::vector<AppModule> reloaded;
  bool signedIn = false;
  int notified = 0;
};

TEST_F(TrashProviderTest, ListsEveryModuleNewestDeletionFirstAndFiltersByModule) {
  // The items are deleted in this order and expected back in reverse: "Old task" goes first and is
  // shown last. The live task created at the end must not appear at all.
  data->deletedTask("Old task");
  data->deletedNote("Draft");
  data->deletedDocument("", "scan.pdf");
  data->deletedTask("Newer task");
  data->deletedEvent("Dentist");
  data->tasks->createTask(data->taskList, "Live task", "", {});

  trash->load();
  EXPECT_EQ(notified, 2);  // loading, then loaded
  EXPECT_FALSE(trash->loading());
  // A document without a title shows its file name.
  EXPECT_THAT(titles(), ElementsAre("Dentist", "Newer task", "scan.pdf", "Draft", "Old task"));
  // The purge time is counted in calendar months from the deletion, so the number of days depends
  // on the date.
  EXPECT_EQ(item("Draft").purgeAt(), addCalendarMonths(item("Draft").deletedAt()));
  // ElementsAre checks the order too, and a module without deleted items has no entry instead of a
  // zero.
  EXPECT_THAT(trash->countsByModule(),
              ElementsAre(Pair(AppModule::events, 1), Pair(AppModule::tasks, 2),
                          Pair(AppModule::documents, 1), Pair(AppModule::notes, 1)));

  notified = 0;
  // Setting the filter that is already in place doesn't notify, so two calls give one
  // notification.
  trash->setFilter(AppModule::tasks);
  trash->setFilter(AppModule::tasks);
  EXPECT_EQ(notified, 1);
  EXPECT_THAT(titles(), ElementsAre("Newer task", "Old task"));
  EXPECT_FALSE(trash->isEmpty());

  // Restoring the filter's last items brings every module back into view.
  EXPECT_TRUE(trash->restore(item("Newer task")));
  // "Old task" is still in view after the first restore, so the filter stays; it is lifted only
  // once none of its items are left.
  EXPECT_EQ(trash->filter(), AppModule::tasks);
  EXPECT_TRUE(trash->restore(item("Old task")));
  EXPECT_EQ(trash->filter(), std::nullopt);
  EXPECT_THAT(titles(), ElementsAre("Dentist", "scan.pdf", "Draft"));
  // Each restore reloads its module at once, so two tasks give two entries. Emptying the trash,
  // tested further down, groups them instead.
  EXPECT_THAT(reloaded, ElementsAre(AppModule::tasks, AppModule::tasks));
}

TEST_F(TrashProviderTest, SignedInOnlyTombstonesThatReachedTheServerMayBeErased) {
  const std::string id = data->deletedNote("Draft");
  trash->load();
  const DateTime deletedAt = item("Draft").deletedAt();
  struct Case {
    bool signedIn;
    std::optional<DateTime> syncedAt;
    bool canPurge;
  };
  // Signed out, the sync time plays no part. Signed in, it must not be earlier than the deletion:
  // the same instant is enough, one minute before is not, and a missing time counts as never
  // synced.
  const Case cases[] = {
      {false, std::nullopt, true},
      {false, deletedAt.subtract(1min), true},
      {true, std::nullopt, false},
      // Synced before the deletion: the server still has the live note.
      {true, deletedAt.subtract(1min), false},
      {true, deletedAt, true},
      {true, deletedAt.add(1min), true},
  };
  for (const Case& c : cases) {
    signedIn = c.signedIn;
    // Changes the sync time on the stored note itself, so load() must run again for the listed
    // item to reflect it.
    data->syncedAt<Note>("notes", id, c.syncedAt);
    trash->load();
    EXPECT_EQ(trash->canPurge(item("Draft")), c.canPurge)
        << "signed in " << c.signedIn << ", synced "
        << (c.syncedAt ? c.syncedAt->toIso8601String() : "never");
  }

  // Deferred: nothing erased, nothing reloaded.
  signedIn = true;
  data->syncedAt<Note>("notes", id, std::nullopt);
  trash->load();
  // purge() applies the same rule itself, so a caller that doesn't ask canPurge() first still
  // can't erase a waiting item.
  EXPECT_FALSE(trash->purge(item("Draft")));
  EXPECT_TRUE(data->store->box<Note>("notes").getAs<Note>(id));
  EXPECT_THAT(reloaded, IsEmpty());
}

TEST_F(TrashProviderTest, EmptyErasesTheShownItemsAndCountsThoseWaitingForSync) {
  signedIn = true;
  const std::string task = data->deletedTask("Old task");
  const std::string note = data->deletedNote("Draft");
  const std::string unsynced = data->deletedNote("Idea");
  const std::string event = data->deletedEvent("Dentist");
  // These three are stamped no earlier than their deletion and may be erased. "Idea" gets no stamp
  // and has to wait while signed in.
  data->syncedAt<TaskItem>("tasks", task, DateTime::now());
  data->syncedAt<Note>("notes", note, DateTime::now());
  data->syncedAt<EventItem>("events_items", event, DateTime::now());
  trash->load();

  // Only what the filter shows: the notes, one of them not yet synced.
  trash->setFilter(AppModule::notes);
  // The result counts the items left behind, not the erased ones: "Draft" goes, "Idea" stays and
  // gives 1.
  EXPECT_EQ(trash->empty(), 1);
  EXPECT_FALSE(data->store->box<Note>("notes").getAs<Note>(note));
  EXPECT_TRUE(data->store->box<Note>("notes").getAs<Note>(unsynced));
  EXPECT_THAT(reloaded, ElementsAre(AppModule::notes));
  EXPECT_THAT(titles(), ElementsAre("Idea"));

  // All modules; each touched module reloads once, in the order of its first erase.
  reloaded.clear();
  trash->setFilter(std::nullopt);
  // The event and the task go and "Idea" waits again, so the result is 1. Notes are not reloaded
  // because none was erased this time; events come first because the event was deleted last and is
  // listed first.
  EXPECT_EQ(trash->empty(), 1);
  EXPECT_THAT(reloaded, ElementsAre(AppModule::events, AppModule::tasks));
  EXPECT_THAT(titles(), ElementsAre("Idea"));

  // Signed out, everything goes.
  signedIn = false;
  EXPECT_EQ(trash->empty(), 0);
  EXPECT_TRUE(trash->isEmpty());
}

TEST_F(TrashProviderTest, ErasingAnItemTombstonesItsLinksInBothDirections) {
  const std::string task = data->deletedTask("Old task");
  const std::string note = data->deletedNote("Draft");
  const std::string event = data->event("Review");
  // Three links: task to event, note to task, note to event. Erasing the task must end the first
  // two, whichever side it is on, and leave the event and the note one link each.
  ASSERT_TRUE(data->links->create(task, AppModule::tasks, event, AppModule::events));
  ASSERT_TRUE(data->links->create(note, AppModule::notes, task, AppModule::tasks));
  ASSERT_TRUE(data->links->create(note, AppModule::notes, event, AppModule::events));
  trash->load();

  EXPECT_TRUE(trash->purge(item("Old task")));
  EXPECT_THAT(data->links->linksFor(AppModule::tasks, task), IsEmpty());
  EXPECT_EQ(data->links->linksFor(AppModule::events, event).size(), 1u);
  EXPECT_EQ(data->links->linksFor(AppModule::notes, note).size(), 1u);
  EXPECT_FALSE(data->tasks->getTask(task));
  // Only the erased item's module reloads, not the modules at the other end of its links.
  EXPECT_THAT(reloaded, ElementsAre(AppModule::tasks));
  EXPECT_THAT(titles(), ElementsAre("Draft"));

  // Gone meanwhile (erased by another way in): nothing to do, its links stay.
  const TrashedItem stale = item("Draft");
  ASSERT_TRUE(data->notes->purgeDeleted(note));
  EXPECT_FALSE(trash->purge(stale));
  EXPECT_EQ(data->links->linksFor(AppModule::notes, note).size(), 1u);
}

TEST_F(TrashProviderTest, RestoringATaskOfADeletedListBringsTheListBack) {
  const std::string task = data->deletedTask("Old task");
  // The list is deleted after its task. The task is still shown in the trash, while the list has
  // no entry of its own there.
  data->tasks->deleteList(data->taskList);
  trash->load();
  ASSERT_THAT(titles(), ElementsAre("Old task"));

  EXPECT_TRUE(trash->restore(item("Old task")));
  ASSERT_TRUE(data->tasks->getList(data->taskList));
  // A restore clears the deletion time on both records, the list and the task.
  EXPECT_FALSE(data->tasks->getList(data->taskList)->deletedAt);
  EXPECT_FALSE(data->tasks->getTask(task)->deletedAt);
  EXPECT_TRUE(trash->isEmpty());

  // Nothing left to restore: refused, nothing reloaded.
  reloaded.clear();
  // Built by hand, since the trash no longer shows it. The stored task is live again, so restore()
  // goes by the record and refuses, whatever the item passed in says.
  EXPECT_FALSE(trash->restore(TrashedItem(AppModule::tasks, task, "Old task", DateTime::now(),
                                          std::nullopt)));
  EXPECT_FALSE(trash->restore(TrashedItem(AppModule::scratchpad, "page", "Page", DateTime::now(),
                                          std::nullopt)));
  EXPECT_THAT(reloaded, IsEmpty());
}

TEST(TrashDaysLeftTest, WholeDaysRoundDownAndNothingIsLeftPastThePurge) {
  // 181 days and 23 hours give 181, and one microsecond short of a day gives 0. A purge time five
  // minutes past gives 0 too, not a negative number.
  EXPECT_EQ(wholeDaysLeft(std::chrono::hours(24 * 181) + 23h), 181);
  EXPECT_EQ(wholeDaysLeft(24h), 1);
  EXPECT_EQ(wholeDaysLeft(24h - 1us), 0);
  EXPECT_EQ(wholeDaysLeft(0us), 0);
  EXPECT_EQ(wholeDaysLeft(-5min), 0);
}

}  // namespace
}  // namespace quorvel::testing
