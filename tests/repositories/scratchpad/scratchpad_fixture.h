#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/repositories/scratchpad/scratchpad_repository.h"
#include "tests/support/await_task.h"
#include "tests/support/module_store_fixture.h"

namespace quorvel::testing {

inline ScratchpadPoint pointAt(double x, double y) { return {x, y}; }

inline ScratchpadStroke strokeOf(std::string id, std::vector<ScratchpadPoint> points) {
  ScratchpadStroke stroke;
  stroke.id = std::move(id);
  stroke.colorValue = 0xFF112233;
  stroke.width = 3.5;
  stroke.points = std::move(points);
  return stroke;
}

inline ScratchpadBlock blockOf(std::string id, const DateTime& at, std::string filePath = "",
                               std::string storagePath = "") {
  ScratchpadBlock block;
  block.id = std::move(id);
  block.type = filePath.empty() && storagePath.empty() ? ScratchpadBlockType::text
                                                       : ScratchpadBlockType::image;
  block.createdAt = at;
  block.updatedAt = at;
  block.filePath = std::move(filePath);
  block.storagePath = std::move(storagePath);
  if (!block.filePath.empty()) block.fileName = "picture.png";
  return block;
}

// A scratchpad repository on its own store and managed files, its clients on a fake backend.
class ScratchpadRepositoryTest : public ModuleStoreTest {
 public:
  void SetUp() override {
    ModuleStoreTest::SetUp();
    repository = makeRepository();
    awaitTask(repository->init());
  }
  void TearDown() override {
    drainMainLoop();
    repository.reset();
    ModuleStoreTest::TearDown();
  }

  std::unique_ptr<ScratchpadRepository> makeRepository() {
    return std::make_unique<ScratchpadRepository>(
        api(), std::make_unique<SyncFilesRepository>(api(), *files), *store, *files);
  }

  // Stores `page` as it is, stamps and all.
  void put(const std::shared_ptr<const ScratchpadPage>& page) {
    store->box<ScratchpadPage>("scratchpad_pages").put(page->id, vurn::Value::object(page));
  }
  // A page as the last exchange left it: synced a day ago, nothing pending.
  std::shared_ptr<ScratchpadPage> syncedPage(std::string id,
                                             std::vector<ScratchpadBlock> blocks = {}) {
    auto page = std::make_shared<ScratchpadPage>();
    page->id = std::move(id);
    page->name = "page " + page->id;
    page->createdAt = page->updatedAt = DateTime::now().subtract(std::chrono::hours(24));
    page->syncedAt = page->updatedAt;
    page->blocks = std::move(blocks);
    return page;
  }
  // A small picture file in managed storage; answers its stored path.
  std::string pictureFile(const std::string& stored) { return managedFile(stored, "png"); }

  std::unique_ptr<ScratchpadRepository> repository;
};

}  // namespace quorvel::testing
