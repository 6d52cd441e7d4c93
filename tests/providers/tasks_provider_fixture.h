#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/providers/projects_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/services/preferences/preference_store.h"
#include "tests/repositories/tasks/tasks_fixture.h"

namespace quorvel::testing {

// The tasks holder over the repository fixture's store and backend, with its own preferences
// and a projects holder on the same store.
class TasksProviderTest : public TasksRepositoryTest {
 public:
  void SetUp() override {
    TasksRepositoryTest::SetUp();
    projects = std::make_unique<ProjectsProvider>(std::make_unique<ProjectsRepository>(*store));
    projects->init();
    holder = std::make_unique<TasksProvider>(
        std::move(repository), &preferences,
        std::make_unique<SyncedFileAccess>(
            *files, std::make_unique<SyncFilesRepository>(
                        std::make_unique<BackendApiService>(backend.url("")), *files)));
    holder->bindProjectsProvider(projects.get());
    holder->addListener([this] { ++notified; });
  }
  void TearDown() override {
    drainMainLoop();
    holder.reset();
    projects.reset();
    TasksRepositoryTest::TearDown();
  }

  void start(bool createDefaults = true) { awaitTask(holder->init(createDefaults)); }
  TasksRepository& repo() { return holder->repository(); }

  // A task put straight into the list (no holder reload).
  TaskPtr add(const std::string& listId, const std::string& text,
              TasksRepository::NewTask fields = {}) {
    return repo().createTask(listId, text, "", fields);
  }
  // The stored task, edited and put as it is (stamps of the edit only).
  template <typename Edit>
  TaskPtr edit(const std::string& id, Edit&& change) {
    auto copy = std::make_shared<TaskItem>(*repo().getTask(id));
    change(*copy);
    put(copy);
    return copy;
  }
  static std::vector<std::string> textsOf(const std::vector<TaskPtr>& tasks) {
    std::vector<std::string> texts;
    for (const auto& task : tasks) texts.push_back(task->text);
    return texts;
  }

  MemoryPreferenceStore preferences;
  std::unique_ptr<ProjectsProvider> projects;
  std::unique_ptr<TasksProvider> holder;
  int notified = 0;
};

}  // namespace quorvel::testing
