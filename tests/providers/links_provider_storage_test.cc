/*
 * Tests the links between items of two modules on a real store in a temporary directory, with a
 * fake clock. ItemLinksRepository writes and lists the links, and LinksProvider adds titles, taken
 * from the item lists of each module, and notifications. A removed link stays in the store as a
 * tombstone until the wipe. Apart from the one on the state before init, each test calls init
 * first.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app/common/async/fake_timer_service.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/links/links_provider.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

using std::chrono::seconds;

class LinksProviderTest : public TempDirTest {
 protected:
  // The base class comes first because it makes the directory, and the adapters are registered
  // before the store opens in it. The provider is left without init, so that one test can look at
  // that state.
  void SetUp() override {
    TempDirTest::SetUp();
    registerVurnAdapters(store_);
    store_.init((tempPath() / "vurn").string());
    LinkSources sources;
    // The source reads the member at each call, so a test may fill the list after the provider has
    // been built.
    sources.items[appModuleIndex(AppModule::tasks)] = [this] { return tasks_; };
    sources.items[appModuleIndex(AppModule::notes)] = [this] { return notes_; };
    links_ = std::make_unique<LinksProvider>(std::make_unique<ItemLinksRepository>(store_),
                                             std::move(sources));
    connection_ = links_->addListener([this] { ++notified_; });
  }

  // Reading the count also resets it, so each check covers only what happened since the one
  // before.
  int notified() { return std::exchange(notified_, 0); }
  // Changes made directly on the repository do not notify, which lets a test prepare links without
  // disturbing the count.
  ItemLinksRepository& repo() { return links_->repository(); }

  ScopedFakeTime time_;
  vurn::VurnImpl store_;
  std::vector<LinkableItem> tasks_;
  std::vector<LinkableItem> notes_;
  std::unique_ptr<LinksProvider> links_;
  sigc::connection connection_;
  int notified_ = 0;
};

TEST_F(LinksProviderTest, BeforeInitThereAreNoLinks) {
  EXPECT_TRUE(repo().linksFor(AppModule::tasks, "A").empty());
  EXPECT_TRUE(links_->linksFor(AppModule::tasks, "A").empty());
}

// A pair has no direction when it is compared, although the link stores which end it was created
// from. Only live links block a new one, so a removed pair can be linked again.
TEST_F(LinksProviderTest, APairIsLinkedOnceInEitherDirectionAndAgainAfterRemoval) {
  links_->init();
  auto link = repo().create("A", AppModule::tasks, "B", AppModule::notes);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->fromModule, "task");
  EXPECT_EQ(link->toModule, "note");
  EXPECT_EQ(link->version, 1);
  EXPECT_FALSE(repo().create("A", AppModule::tasks, "B", AppModule::notes));
  EXPECT_FALSE(repo().create("B", AppModule::notes, "A", AppModule::tasks));
  EXPECT_TRUE(repo().exists("B", AppModule::notes, "A", AppModule::tasks));

  EXPECT_TRUE(repo().remove(link->id));
  EXPECT_FALSE(repo().remove(link->id));
  EXPECT_FALSE(repo().remove("unknown"));
  // Read straight from the box, because the repository no longer lists a removed link. Removal
  // raises the version from 1 to 2 and sets the deletion stamp.
  auto tombstone = store_.box<ItemLink>(ItemLinksRepository::kBox.name).getAs<ItemLink>(link->id);
  ASSERT_TRUE(tombstone && tombstone->deletedAt);
  EXPECT_EQ(tombstone->version, 2);
  EXPECT_TRUE(repo().create("A", AppModule::tasks, "B", AppModule::notes));
}

// An end is identified by its module and id together, so the same id in another module is another
// item.
TEST_F(LinksProviderTest, SelfLinksAreRefusedButOneIdInTwoModulesIsLinked) {
  links_->init();
  EXPECT_FALSE(links_->link("A", AppModule::tasks, "A", AppModule::tasks));
  EXPECT_EQ(notified(), 0);
  EXPECT_TRUE(links_->link("A", AppModule::tasks, "A", AppModule::notes));
  EXPECT_EQ(notified(), 1);
}

TEST_F(LinksProviderTest, LinksListOldestFirstWithoutTombstonesAndRemoveAllCountsBothEnds) {
  links_->init();
  EXPECT_EQ(repo().removeAllFor(AppModule::tasks, "A"), 0);
  auto first = repo().create("N1", AppModule::notes, "A", AppModule::tasks);
  // Separates the creation times, as links made at the same instant would have no defined oldest.
  time_.advance(seconds(1));
  auto second = repo().create("A", AppModule::tasks, "N2", AppModule::notes);
  time_.advance(seconds(1));
  auto third = repo().create("A", AppModule::tasks, "N3", AppModule::notes);
  repo().remove(third->id);
  auto listed = repo().linksFor(AppModule::tasks, "A");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]->id, first->id);
  EXPECT_EQ(listed[1]->id, second->id);

  // Two, not three: the third link was already removed and is not counted again. The first one has
  // A as its target, the second as its origin.
  EXPECT_EQ(repo().removeAllFor(AppModule::tasks, "A"), 2);
  EXPECT_TRUE(repo().linksFor(AppModule::tasks, "A").empty());
  EXPECT_TRUE(repo().linksFor(AppModule::notes, "N1").empty());
}

TEST_F(LinksProviderTest, OtherEndsResolveToTitlesMissingOrDeleted) {
  links_->init();
  // Filled only now, after the provider was built, which works because the sources read these
  // lists when asked.
  tasks_ = {{"T1", "Call Ana"}, {"T2", "Old", /*deleted=*/true}};
  notes_ = {{"N1", ""}};
  links_->link("N1", AppModule::notes, "T1", AppModule::tasks);
  time_.advance(seconds(1));
  links_->link("T2", AppModule::tasks, "N1", AppModule::notes);
  time_.advance(seconds(1));
  links_->link("N1", AppModule::notes, "E1", AppModule::events);  // events have no source here
  time_.advance(seconds(1));
  links_->link("N1", AppModule::notes, "T9", AppModule::tasks);
  // A key of no module is skipped.
  auto stray = std::make_shared<ItemLink>();
  // Written directly into the store, since create takes an AppModule and could not produce such a
  // key.
  stray->id = "stray";
  stray->fromModule = "note";
  stray->fromId = "N1";
  stray->toModule = "calendar";
  stray->toId = "X";
  stray->createdAt = stray->updatedAt = DateTime::now();
  store_.box<ItemLink>(ItemLinksRepository::kBox.name).put("stray", vurn::Value::object(stray));

  auto resolved = links_->linksFor(AppModule::notes, "N1");
  // Five links are stored and the stray one is left out. An end is missing for either of two
  // reasons: its module has no source, as for E1, or its source does not know the id, as for T9.
  // T2 is known but deleted, which is reported separately.
  ASSERT_EQ(resolved.size(), 4u);
  EXPECT_EQ(resolved[0].module, AppModule::tasks);
  EXPECT_EQ(resolved[0].title, "Call Ana");
  EXPECT_FALSE(resolved[0].missing);
  EXPECT_TRUE(resolved[1].deleted);
  EXPECT_EQ(resolved[1].id, "T2");
  EXPECT_EQ(resolved[2].module, AppModule::events);
  EXPECT_TRUE(resolved[2].missing);
  EXPECT_EQ(resolved[2].title, std::nullopt);
  EXPECT_TRUE(resolved[3].missing);

  // From the other side the note resolves by its (empty) title.
  auto fromTask = links_->linksFor(AppModule::tasks, "T1");
  ASSERT_EQ(fromTask.size(), 1u);
  // An empty title is still a title: the note was found, whereas a missing end has none at all.
  EXPECT_EQ(fromTask[0].title, "");
  EXPECT_FALSE(fromTask[0].missing);
}

TEST_F(LinksProviderTest, UnlinkForgetAndWipeNotifyOnlyWhenSomethingChanged) {
  links_->init();
  links_->link("T1", AppModule::tasks, "E1", AppModule::events);
  links_->link("N1", AppModule::notes, "E1", AppModule::events);
  notified();
  EXPECT_FALSE(links_->unlink("unknown"));
  links_->forgetRecord("E2");
  EXPECT_EQ(notified(), 0);
  // Takes only an id and drops both links that end in E1, yet notifies once for the whole change.
  links_->forgetRecord("E1");
  EXPECT_EQ(notified(), 1);
  EXPECT_TRUE(links_->linksFor(AppModule::tasks, "T1").empty());

  auto again = repo().create("T1", AppModule::tasks, "N1", AppModule::notes);
  EXPECT_TRUE(links_->unlink(again->id));
  EXPECT_EQ(notified(), 1);

  repo().create("T1", AppModule::tasks, "N1", AppModule::notes);
  awaitTask(links_->clearLocalData());
  EXPECT_EQ(notified(), 1);
  // The box has to be empty of tombstones as well as live links.
  EXPECT_EQ(store_.box<ItemLink>(ItemLinksRepository::kBox.name).length(), 0u);
  EXPECT_TRUE(repo().create("T1", AppModule::tasks, "N1", AppModule::notes));
}

}  // namespace
}  // namespace quorvel::testing
