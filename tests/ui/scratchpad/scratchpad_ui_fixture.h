#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/providers/scratchpad/scratchpad_provider.h"
#include "tests/ui/notes/notes_view_fixture.h"

namespace quorvel::testing {

// The scratchpad holder over pages of the fixture's store, in a shown window.
class ScratchpadUiTest : public NotesUiTest {
 protected:
  void TearDown() override {
    NotesUiTest::TearDown();
    scratchpad_.reset();
  }
  // The holder over pages named `names` (oldest first), `current` chosen; a guest's start.
  ScratchpadProvider& startScratchpad(std::vector<std::string> names,
                                      const std::string& current = "") {
    auto repository = std::make_unique<ScratchpadRepository>(
        std::make_unique<BackendApiService>(backend_.url("")),
        std::make_unique<SyncFilesRepository>(*files_), *store_, *files_);
    awaitTask(repository->init());
    int minute = 0;
    for (const std::string& name : names) {
      auto page = repository->createPage(name);
      ids_[name] = page->id;
      time_.advance(std::chrono::minutes(++minute));
    }
    if (seed_) awaitTask(seed_(*repository));
    if (!current.empty())
      preferences_.setString(ScratchpadProvider::kCurrentPageKey, ids_[current]);
    auto access =
        fetchFromBackend_
            ? std::make_unique<SyncedFileAccess>(
                  *files_, std::make_unique<SyncFilesRepository>(
                               std::make_unique<BackendApiService>(backend_.url("")), *files_))
            : std::make_unique<SyncedFileAccess>(*files_);
    scratchpad_ = std::make_unique<ScratchpadProvider>(std::move(repository), &preferences_,
                                                       std::move(access));
    scratchpad_->bindProjectsProvider(projects_.get());
    awaitTask(scratchpad_->init(true));
    return *scratchpad_;
  }
  std::string currentName() { return scratchpad_->currentPage()->name; }

  std::unique_ptr<ScratchpadProvider> scratchpad_;
  std::map<std::string, std::string> ids_;
  // Runs on the store before the holder starts (blocks only the server has).
  std::function<Task<void>(ScratchpadRepository&)> seed_;
  // Files the holder lacks are fetched from the fake backend.
  bool fetchFromBackend_ = false;
};

}  // namespace quorvel::testing
