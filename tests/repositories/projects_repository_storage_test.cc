/*
 * Runs ProjectsRepository on a real store in a temporary directory and checks what it returns,
 * what it refuses and what is still there after the store is opened again. The fixture builds the
 * store on a file system that can be made to fail, and a fake clock makes timestamps exact.
 * Records are shared and constant, so several tests compare pointers to tell a replaced record
 * from an untouched one. Calling reopen() drops both objects and reads the same directory anew,
 * which proves that a change reached the disk.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/common/async/fake_timer_service.h"
#include "app/common/state/state_error.h"
#include "app/common/uuid.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/repositories/projects_repository.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/temp_dir.h"
#include "tests/vurn/fault_file_system.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> namesOf(const std::vector<std::shared_ptr<const ProjectItem>>& projects) {
  std::vector<std::string> names;
  for (const auto& project : projects) names.push_back(project->name);
  return names;
}

// Turns the outcome into text so that a test can compare the exact message. Only StateError is
// caught; any other exception passes through and fails the test.
std::string stateErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const StateError& error) {
    return error.what();
  }
  return "no error";
}

class ProjectsRepositoryTest : public TempDirTest {
 protected:
  void SetUp() override {
    // The base class goes first, since the next line already asks for the temporary path.
    TempDirTest::SetUp();
    dir_ = (tempPath() / "vurn").string();
    reopen();
  }

  ProjectsRepository& reopen() {
    // The repository was built on a reference to the store, so it goes first, and the old store is
    // gone before a new one opens the same directory. The adapters are registered before init()
    // and before the repository reads its records.
    repository_.reset();
    store_.reset();
    store_ = std::make_unique<vurn::VurnImpl>();
    registerVurnAdapters(*store_);
    store_->init(dir_, fs_);
    repository_ = std::make_unique<ProjectsRepository>(*store_);
    repository_->init();
    return *repository_;
  }

  ScopedFakeTime time_;
  // Declared before the store, and so destroyed after it, because the store works on this file
  // system until its end.
  FaultFileSystem fs_;
  std::string dir_;
  std::unique_ptr<vurn::VurnImpl> store_;
  std::unique_ptr<ProjectsRepository> repository_;
};

TEST_F(ProjectsRepositoryTest, AProjectSurvivesAReopen) {
  auto created = repository_->createProject("  Garden  ");
  EXPECT_EQ(created->name, "Garden");
  EXPECT_TRUE(isUuid(created->id));
  // Exact equality holds because the fake clock stands still until a test advances it.
  EXPECT_EQ(created->createdAt, DateTime::now());
  EXPECT_EQ(created->updatedAt, created->createdAt);

  auto& again = reopen();
  auto projects = again.getProjects();
  ASSERT_EQ(projects.size(), 1u);
  EXPECT_EQ(projects[0]->id, created->id);
  EXPECT_EQ(projects[0]->name, "Garden");
  EXPECT_EQ(projects[0]->createdAt, created->createdAt);
}

TEST_F(ProjectsRepositoryTest, ProjectsAreSortedIgnoringCase) {
  for (const char* name : {"beta", "Alpha", "gamma", "Ärger", "zeta"}) {
    repository_->createProject(name);
  }
  // Case is ignored, but the order is not that of a dictionary: "Ärger" comes after "zeta",
  // because its first letter has a higher code than any ASCII letter.
  EXPECT_THAT(namesOf(repository_->getProjects()),
              ElementsAre("Alpha", "beta", "gamma", "zeta", "Ärger"));
}

TEST_F(ProjectsRepositoryTest, NamesMustBePresentAndUniqueIgnoringCase) {
  auto work = repository_->createProject("Work");
  EXPECT_EQ(stateErrorOf([&] { repository_->createProject(" work "); }),
            "A project with this name already exists.");
  // A no-break space counts as blank too, so this name is empty after trimming.
  EXPECT_EQ(stateErrorOf([&] { repository_->createProject(" \t\u00a0 "); }),
            "Project name cannot be empty.");
  EXPECT_EQ(repository_->getProjects().size(), 1u);

  // Moves the clock so that the new updatedAt can be told from createdAt, which must stay.
  time_.advance(std::chrono::minutes(5));
  // The new name equals the project's own when case is ignored, so the uniqueness check has to
  // leave out the project being renamed.
  auto renamed = repository_->updateProject(work, "WORK");
  EXPECT_EQ(renamed->id, work->id);
  EXPECT_EQ(renamed->name, "WORK");
  EXPECT_EQ(renamed->updatedAt, DateTime::now());
  EXPECT_EQ(renamed->createdAt, work->createdAt);

  auto home = repository_->createProject("Home");
  EXPECT_EQ(stateErrorOf([&] { repository_->updateProject(home, "work"); }),
            "A project with this name already exists.");
  EXPECT_EQ(stateErrorOf([&] { repository_->updateProject(home, "  "); }),
            "Project name cannot be empty.");
  EXPECT_EQ(home->name, "Home");

  EXPECT_THAT(namesOf(reopen().getProjects()), ElementsAre("Home", "WORK"));
}

TEST_F(ProjectsRepositoryTest, AnEditedCopyChangesNothingUntilItIsStored) {
  auto stored = repository_->createProject("Garden");
  const DateTime createdAt = stored->createdAt;
  time_.advance(std::chrono::minutes(1));

  auto edited = stored->copyWith("Orchard", DateTime::now());
  EXPECT_EQ(stored->name, "Garden");
  // Compares pointers: the repository still holds the very record it gave out, not an equal copy.
  EXPECT_EQ(repository_->getProjects()[0], stored);

  auto renamed = repository_->updateProject(stored, "Orchard");
  EXPECT_NE(renamed, stored);
  EXPECT_EQ(stored->name, "Garden");  // whoever holds the old record keeps its values
  EXPECT_EQ(stored->updatedAt, createdAt);
  EXPECT_EQ(repository_->getProjects()[0], renamed);
  EXPECT_THAT(namesOf(reopen().getProjects()), ElementsAre("Orchard"));
}

TEST_F(ProjectsRepositoryTest, AFailedRenameLeavesTheProjectAsItWas) {
  auto project = repository_->createProject("Garden");
  const DateTime updatedAt = project->updatedAt;
  time_.advance(std::chrono::minutes(1));
  // From here the store cannot get its bytes written, so the rename below fails with a system
  // error.
  fs_.shortWriteBytes = 0;
  EXPECT_THROW(repository_->updateProject(project, "Orchard"), std::system_error);
  EXPECT_EQ(project->name, "Garden");
  EXPECT_EQ(project->updatedAt, updatedAt);
  // The same pointer as before: the new record must not take its place in memory when the write
  // has failed. The reopen below checks the same for the disk.
  EXPECT_EQ(repository_->getProjects()[0], project);
  EXPECT_THAT(namesOf(reopen().getProjects()), ElementsAre("Garden"));
}

TEST_F(ProjectsRepositoryTest, DeleteAndClear) {
  auto a = repository_->createProject("A");
  repository_->createProject("B");
  repository_->deleteProject(a->id);
  // Deleting an id that does not exist is no error and leaves the other projects alone.
  repository_->deleteProject("not-there");
  EXPECT_THAT(namesOf(repository_->getProjects()), ElementsAre("B"));

  // A second repository on the same store, without init(): reading throws a logic_error until its
  // box is open.
  ProjectsRepository fresh(*store_);
  EXPECT_THROW(fresh.getProjects(), std::logic_error);
  fresh.clearLocalData();  // opens the box itself
  EXPECT_TRUE(fresh.getProjects().empty());
  // The project "B" was still stored before the clear, so an empty list here shows that the clear
  // reached the disk.
  EXPECT_TRUE(reopen().getProjects().empty());
}

}  // namespace
}  // namespace quorvel::testing
