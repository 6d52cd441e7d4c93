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
#include "tests/support/module_store_fixture.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {

// A notes repository on its own store, managed files and preferences, its client on a fake
// backend.
class NotesRepositoryTest : public ModuleStoreTest {
 public:
  void SetUp() override {
    ModuleStoreTest::SetUp();
    repository = std::make_unique<NotesRepository>(api(), *store, *files, &preferences);
    awaitTask(repository->init());
  }
  void TearDown() override {
    drainMainLoop();
    repository.reset();
    ModuleStoreTest::TearDown();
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

  MemoryPreferenceStore preferences;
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
