/*
 * Checks ProjectsProvider on a real store in a temporary directory: what it loads, which calls
 * notify listeners and which records it reports as changed. Some tests write through a second
 * repository on the same store, which puts projects there without the provider noticing until
 * init(). Plain notifications are counted by the fixture and read through notified(), which resets
 * the count, so each check covers the steps since the previous one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/common/async/fake_timer_service.h"
#include "app/common/state/state_error.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/projects_provider.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

class ProjectsProviderTest : public TempDirTest {
 protected:
  // The base class has to run first, since tempPath() is used for the store, and the adapters are
  // registered before the store opens. The provider is left without init(), so each test chooses
  // what the store holds at that moment.
  void SetUp() override {
    TempDirTest::SetUp();
    registerVurnAdapters(store_);
    store_.init((tempPath() / "vurn").string());
    provider_ = std::make_unique<ProjectsProvider>(std::make_unique<ProjectsRepository>(store_));
    connection_ = provider_->addListener([this] { ++notifications_; });
  }

  // Notifications since the last call.
  int notified() { return std::exchange(notifications_, 0); }

  ScopedFakeTime time_;
  vurn::VurnImpl store_;
  // Declared after store_ and so destroyed before it, while the store given to its repository
  // still exists.
  std::unique_ptr<ProjectsProvider> provider_;
  sigc::connection connection_;
  int notifications_ = 0;
};

TEST_F(ProjectsProviderTest, InitLoadsSortedProjectsAndNotifiesOnce) {
  EXPECT_TRUE(provider_->projects().empty());
  ProjectsRepository writer(store_);
  writer.init();
  // Created in reverse of the expected order, so a list in creation order would fail below.
  writer.createProject("beta");
  writer.createProject("Alpha");

  provider_->init();
  EXPECT_EQ(notified(), 1);
  ASSERT_EQ(provider_->projects().size(), 2u);
  EXPECT_EQ(provider_->projects()[0]->name, "Alpha");
  EXPECT_EQ(provider_->selectedProject(), nullptr);
}

TEST_F(ProjectsProviderTest, MutationsReloadAndNotifyOnceRefusalsNotAtAll) {
  provider_->init();
  notified();
  auto work = provider_->createProject("Work");
  EXPECT_EQ(notified(), 1);
  EXPECT_EQ(provider_->projectById(work->id), work);

  // Names are compared without regard to case, so work collides with Work, and a blank name is
  // refused as well. Both refusals throw without a notification and leave the list as it was.
  EXPECT_THROW(provider_->createProject("work"), StateError);
  EXPECT_THROW(provider_->updateProject(work, " "), StateError);
  EXPECT_EQ(notified(), 0);
  EXPECT_EQ(provider_->projects().size(), 1u);

  // Changing the case of a project's own name is allowed: the duplicate check must not match the
  // project against itself.
  EXPECT_EQ(provider_->updateProject(work, "WORK")->name, "WORK");
  EXPECT_EQ(notified(), 1);
  EXPECT_EQ(provider_->projectById(std::nullopt), nullptr);
  EXPECT_EQ(provider_->projectById("unknown"), nullptr);
}

TEST_F(ProjectsProviderTest, SelectionNotifiesOnlyOnRealChanges) {
  provider_->init();
  auto a = provider_->createProject("A");
  auto b = provider_->createProject("B");
  notified();

  // An unknown id is ignored instead of being stored as the selection, and clearing an empty
  // selection changes nothing, so neither notifies.
  provider_->selectProject("unknown");
  EXPECT_EQ(provider_->selectedProjectId(), std::nullopt);
  provider_->clearSelectedProject();
  EXPECT_EQ(notified(), 0);

  provider_->selectProject(a->id);
  EXPECT_EQ(notified(), 1);
  provider_->selectProject(a->id);
  // With a project selected, an unknown id keeps that selection and does not clear it.
  provider_->selectProject("unknown");
  EXPECT_EQ(notified(), 0);
  EXPECT_EQ(provider_->selectedProject(), a);

  provider_->deleteProject(b->id);
  EXPECT_EQ(notified(), 1);
  EXPECT_EQ(provider_->selectedProject(), a);

  // Deleting the selected project also drops the selection, and one notification covers both
  // changes.
  provider_->deleteProject(a->id);
  EXPECT_EQ(notified(), 1);
  EXPECT_EQ(provider_->selectedProjectId(), std::nullopt);

  auto c = provider_->createProject("C");
  provider_->selectProject(c->id);
  provider_->selectProject(std::nullopt);
  // One each for creating, selecting and passing std::nullopt, which clears the selection.
  EXPECT_EQ(notified(), 3);
  EXPECT_EQ(provider_->selectedProject(), nullptr);
}

TEST_F(ProjectsProviderTest, EachMutationNamesTheProjectsItChanged) {
  std::vector<RecordChanges> seen;
  auto recordConnection = provider_->addRecordListener(
      [&seen](const RecordChanges& changes) { seen.push_back(changes); });
  ProjectsRepository writer(store_);
  writer.init();
  auto early = writer.createProject("Early");
  provider_->init();
  ASSERT_EQ(seen.size(), 1u);
  // The three lists hold created, updated and deleted ids. The first load reports projects already
  // in the store as created.
  EXPECT_EQ(seen[0], (RecordChanges{{early->id}, {}, {}}));

  auto work = provider_->createProject("Work");
  auto renamed = provider_->updateProject(work, "WORK");
  provider_->selectProject(renamed->id);
  // Early still exists at this point, so the rename is refused and adds neither a notification nor
  // a record change.
  EXPECT_THROW(provider_->updateProject(renamed, "early"), StateError);
  provider_->deleteProject(early->id);
  provider_->clearLocalData();
  EXPECT_EQ(notified(), 6);  // init, four mutations and the selection
  // One fewer than the notifications, because selecting a project changes no record.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[1], (RecordChanges{{work->id}, {}, {}}));
  EXPECT_EQ(seen[2], (RecordChanges{{}, {work->id}, {}}));
  EXPECT_EQ(seen[3], (RecordChanges{{}, {}, {early->id}}));
  // The wipe names WORK alone, since Early had already been deleted and reported.
  EXPECT_EQ(seen[4], (RecordChanges{{}, {}, {work->id}}));
}

TEST_F(ProjectsProviderTest, TheWipeForgetsProjectsAndSelection) {
  provider_->init();
  auto a = provider_->createProject("A");
  provider_->selectProject(a->id);
  notified();

  provider_->clearLocalData();
  EXPECT_EQ(notified(), 1);
  EXPECT_TRUE(provider_->projects().empty());
  EXPECT_EQ(provider_->selectedProjectId(), std::nullopt);

  // A second provider on the same store shows that the wipe reached the stored data and not just
  // the first provider's memory.
  ProjectsProvider afterRestart(std::make_unique<ProjectsRepository>(store_));
  afterRestart.init();
  EXPECT_TRUE(afterRestart.projects().empty());
}

}  // namespace
}  // namespace quorvel::testing
