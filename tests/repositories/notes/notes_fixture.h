#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app/common/async/fake_timer_service.h"
#include "app/common/sync/sync_helpers.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/models/copy_rules.h"
#include "app/models/sync_values.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {

// A notes repository on its own store, managed files and preferences, its client on a fake
// backend.
class NotesRepositoryTest : public TempDirTest {
 public:
  void SetUp() override {
    TempDirTest::SetUp();
    ManagedFileLocations locations;
    locations.supportDirectory = [this] { return tempPath() / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
      std::filesystem::rename(from, to);
    };
    files = std::make_unique<ManagedFileService>(locations);
    store = std::make_unique<vurn::VurnImpl>();
    registerVurnAdapters(*store);
    store->init((tempPath() / "vurn").string());
    repository = std::make_unique<NotesRepository>(
        std::make_unique<BackendApiService>(backend.url("")), *store, *files, &preferences);
    awaitTask(repository->init());
  }
  void TearDown() override {
    drainMainLoop();
    repository.reset();
    store.reset();
    TempDirTest::TearDown();
  }

  // Stores the record as it is, stamps and all.
  void put(const std::shared_ptr<const Note>& note) {
    store->box<Note>("notes").put(note->id, vurn::Value::object(note));
  }
  void put(const std::shared_ptr<const TaskList>& list) {
    store->box<TaskList>("note_lists").put(list->id, vurn::Value::object(list));
  }
  void put(const std::shared_ptr<const TaskTag>& tag) {
    store->box<TaskTag>("note_tags").put(tag->id, vurn::Value::object(tag));
  }

  // A note as the last exchange left it: synced a day ago, nothing pending.
  std::shared_ptr<Note> syncedNote(std::string id, std::string body = R"([{"insert":"x\n"}])",
                                   std::string listId = "list") {
    auto note = std::make_shared<Note>();
    note->id = std::move(id);
    note->listId = std::move(listId);
    note->contentJson = std::move(body);
    note->createdAt = note->updatedAt = DateTime::now().subtract(std::chrono::hours(24));
    note->syncedAt = note->updatedAt;
    return note;
  }
  // The same note edited here since (pending).
  static std::shared_ptr<Note> pending(std::shared_ptr<Note> note) {
    note->updatedAt =
        note->syncedAt ? note->syncedAt->add(std::chrono::minutes(1)) : DateTime::now();
    return note;
  }

  std::filesystem::path supportPath(const std::string& stored) const {
    return tempPath() / "support" / stored;
  }
  std::string managedFile(const std::string& stored, const std::string& bytes) {
    writeFile(supportPath(stored), bytes);
    return stored;
  }

  ScopedFakeTime time;  // 2024-01-01T00:00Z
  FakeBackend backend;
  MemoryPreferenceStore preferences;
  std::unique_ptr<ManagedFileService> files;
  std::unique_ptr<vurn::VurnImpl> store;
  std::unique_ptr<NotesRepository> repository;
};

// A body with one picture embed.
inline std::string bodyWithImage(const std::string& sourceType, const std::string& source) {
  OrderedJson embed = OrderedJson::object();
  embed["_type"] = "image";
  embed["_inline"] = false;
  embed["source_type"] = sourceType;
  embed["source"] = source;
  OrderedJson body = OrderedJson::array();
  body.push_back(OrderedJson{{"insert", embed}});
  body.push_back(OrderedJson{{"insert", "\n"}});
  return body.dump();
}

}  // namespace quorvel::testing
