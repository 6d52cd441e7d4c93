#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/providers/projects_provider.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/repositories/projects_repository.h"
#include "app/services/preferences/preference_store.h"
#include "tests/repositories/scratchpad/scratchpad_fixture.h"

namespace quorvel::testing {

// The scratchpad holder over the repository fixture's store, files and backend, with its own
// preferences, a file access on the same backend and a projects holder on the same store.
// Counts notifications.
class ScratchpadProviderTest : public ScratchpadRepositoryTest {
 public:
  void SetUp() override {
    ScratchpadRepositoryTest::SetUp();
    projects = std::make_unique<ProjectsProvider>(std::make_unique<ProjectsRepository>(*store));
    projects->init();
    holder = std::make_unique<ScratchpadProvider>(
        std::move(repository), &preferences,
        std::make_unique<SyncedFileAccess>(*files,
                                           std::make_unique<SyncFilesRepository>(api(), *files)));
    holder->bindProjectsProvider(projects.get());
    holder->addListener([this] { ++notified; });
  }
  void TearDown() override {
    drainMainLoop();
    holder.reset();
    projects.reset();
    ScratchpadRepositoryTest::TearDown();
  }

  void start(bool signedOut = true) { awaitTask(holder->init(signedOut)); }
  ScratchpadRepository& repo() { return holder->repository(); }
  // A page put straight into the store, `minutes` after the first one (no holder reload).
  ScratchpadPagePtr add(const std::string& name, int minutes = 0,
                        std::optional<std::string> projectId = std::nullopt) {
    auto page = std::make_shared<ScratchpadPage>();
    page->id = "page-" + name;
    page->name = name;
    page->projectId = std::move(projectId);
    page->createdAt = page->updatedAt = DateTime::now().add(std::chrono::minutes(minutes));
    put(page);
    return page;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> shown;
    for (const auto& page : holder->pages()) shown.push_back(page->name);
    return shown;
  }
  std::string currentName() const {
    auto page = holder->currentPage();
    return page ? page->name : "(none)";
  }

  MemoryPreferenceStore preferences;
  std::unique_ptr<ProjectsProvider> projects;
  std::unique_ptr<ScratchpadProvider> holder;
  int notified = 0;
};

}  // namespace quorvel::testing
