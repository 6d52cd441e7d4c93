/*
 * Gives task tests a repository that is already initialized, working on a private store and
 * managed files with a fake backend behind its clients. Tests either go through the repository or
 * place records straight into the store with put(), which skips whatever the repository would do
 * to them on saving.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/common/async/fake_timer_service.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/models/copy_rules.h"
#include "app/models/sync_values.h"
#include "app/repositories/tasks/tasks_repository.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/module_store_fixture.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {

// By default both paths are empty, so the attachment has neither a local file nor a server copy
// until a test names one.
inline TaskAttachment attachmentOf(std::string id, std::string filePath = "",
                                   std::string storagePath = "", std::string fileName = "a.pdf") {
  TaskAttachment file;
  file.id = std::move(id);
  file.fileName = std::move(fileName);
  file.filePath = std::move(filePath);
  file.storagePath = std::move(storagePath);
  return file;
}

// A tasks repository on its own store and managed files, its clients on a fake backend.
class TasksRepositoryTest : public ModuleStoreTest {
 public:
  void SetUp() override {
    // The base comes first: it provides the store and the files that the repository is built on.
    ModuleStoreTest::SetUp();
    repository = std::make_unique<TasksRepository>(
        api(), std::make_unique<SyncFilesRepository>(api(), *files), *store, *files);
    awaitTask(repository->init());
  }
  void TearDown() override {
    drainMainLoop();
    // The repository was given `*store` and `*files`, so it must go before the base tears down,
    // and after the loop has finished the work that may still use it.
    repository.reset();
    ModuleStoreTest::TearDown();
  }

  // Stores `task` as it is, stamps and all.
  void put(const std::shared_ptr<const TaskItem>& task) {
    store->box<TaskItem>("tasks").put(task->id, vurn::Value::object(task));
  }
  void put(const std::shared_ptr<const TaskList>& list) {
    store->box<TaskList>("task_lists").put(list->id, vurn::Value::object(list));
  }

  std::unique_ptr<TasksRepository> repository;
};

}  // namespace quorvel::testing
