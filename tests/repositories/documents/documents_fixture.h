/*
 * Gives each test a fresh documents repository over a store and managed files in a temporary
 * directory, with a fake clock and a fake backend. Tests act through the repository, but can also
 * write records straight into the store's boxes or files straight onto the disk to set up states
 * the repository would not produce itself. The repository refers to the store and the files, so
 * both have to outlive it. Building a second repository over the same store stands for an app
 * restart.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "app/common/async/fake_timer_service.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/models/copy_rules.h"
#include "app/models/sync_values.h"
#include "app/repositories/documents/documents_repository.h"
#include "app/repositories/sync/sync_exchange.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {

// Managed files that refuse to delete the paths named in `refused`, as a file held open or on a
// read-only disk would.
class RefusingFiles : public ManagedFileService {
 public:
  using ManagedFileService::ManagedFileService;
  // Throws before the base class is reached, so a refused file is still on disk afterwards. The
  // path has to match the stored form exactly, as in a document's filePath.
  void deleteFile(std::string_view storedPath) override {
    if (refused.contains(std::string(storedPath))) throw std::runtime_error("delete refused");
    ManagedFileService::deleteFile(storedPath);
  }
  std::set<std::string> refused;
};

// A documents repository on its own store and managed files, its clients on a fake backend.
class DocumentsRepositoryTest : public TempDirTest {
 public:
  // The order matters: the base creates the temporary directory that the paths below use, the
  // adapters are registered before the store opens, and the store is open before the repository's
  // init() works on its records.
  void SetUp() override {
    TempDirTest::SetUp();
    ManagedFileLocations locations;
    locations.supportDirectory = [this] { return support(); };
    // With no documents directory to offer, the support directory is the one place managed files
    // can live in these tests.
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
      std::filesystem::rename(from, to);
    };
    files = std::make_unique<RefusingFiles>(locations);
    store = std::make_unique<vurn::VurnImpl>();
    registerVurnAdapters(*store);
    store->init((tempPath() / "vurn").string());
    repository = makeRepository();
    awaitTask(repository->init());
  }
  // Queued main loop work runs while the repository and store still exist. The repository goes
  // before the store it refers to, and the directory goes last, after the store has let go of its
  // files.
  void TearDown() override {
    drainMainLoop();
    repository.reset();
    store.reset();
    TempDirTest::TearDown();
  }

  // Makes a new repository with clients of its own over the current store and files. The caller
  // still has to await init(), which is what runs the start-up pass.
  std::unique_ptr<DocumentsRepository> makeRepository() {
    return std::make_unique<DocumentsRepository>(
        std::make_unique<BackendApiService>(backend.url("")),
        std::make_unique<SyncFilesRepository>(std::make_unique<BackendApiService>(backend.url("")),
                                              *files),
        *store, *files);
  }

  std::filesystem::path support() const { return tempPath() / "support"; }

  // Stores the record as it is, stamps and all.
  void put(const std::shared_ptr<const DocumentItem>& document) {
    store->box<DocumentItem>("media_items").put(document->id, vurn::Value::object(document));
  }
  void put(const std::shared_ptr<const TaskList>& list) {
    store->box<TaskList>("media_lists").put(list->id, vurn::Value::object(list));
  }
  void put(const std::shared_ptr<const DocumentFolder>& folder) {
    store->box<DocumentFolder>("media_folders").put(folder->id, vurn::Value::object(folder));
  }
  // Reads the box directly, so it also finds a deleted folder, which the repository's getFolder()
  // does not return.
  std::shared_ptr<const DocumentFolder> storedFolder(const std::string& id) {
    return store->box<DocumentFolder>("media_folders").getAs<DocumentFolder>(id);
  }

  // A managed file under the support directory; answers its stored path.
  std::string managedFile(const std::string& stored, const std::string& bytes = "abc") {
    writeFile(support() / stored, bytes);
    return stored;
  }
  bool managedFileExists(const std::string& stored) {
    return std::filesystem::exists(support() / stored);
  }

  // A document as the last exchange left it: synced a day ago, nothing pending.
  static std::shared_ptr<DocumentItem> syncedDocument(std::string id, std::string listId,
                                                      std::string filePath = "") {
    auto document = std::make_shared<DocumentItem>();
    document->id = std::move(id);
    document->listId = std::move(listId);
    document->title = document->fileName = document->id + ".pdf";
    document->filePath = std::move(filePath);
    // Equal updatedAt and syncedAt mean nothing is pending. Tests make a record pending by moving
    // updatedAt forward or syncedAt back before they put it.
    document->createdAt = document->updatedAt = DateTime::now().subtract(std::chrono::hours(24));
    document->syncedAt = document->updatedAt;
    return document;
  }
  static std::shared_ptr<TaskList> syncedList(std::string id) {
    auto list = std::make_shared<TaskList>();
    list->id = std::move(id);
    list->name = list->id;
    list->createdAt = list->updatedAt = DateTime::now().subtract(std::chrono::hours(24));
    list->syncedAt = list->updatedAt;
    return list;
  }

  // A new document of the list (and folder) with a managed file of its own.
  DocumentPtr addDocument(const std::string& listId,
                          const std::optional<std::string>& folderId = std::nullopt) {
    // Static, so the picked names differ across all tests of the process and one pick never
    // overwrites another.
    static int counter = 0;
    const std::string name = "file" + std::to_string(++counter) + ".pdf";
    // Three bytes, to agree with the fileSize of 3 passed below.
    writeFile(tempPath() / "picked" / name, "pdf");
    return awaitTask(repository->createItem({.fileExtension = "pdf",
                                             .fileName = name,
                                             .sourcePath = (tempPath() / "picked" / name).string(),
                                             .fileSize = 3,
                                             .fileType = DocumentFileType::document,
                                             .folderId = folderId,
                                             .listId = listId,
                                             .mimeType = "application/pdf"}));
  }

  // Declared before the other members, so the fake clock is in place before they are built and is
  // removed after they are gone.
  ScopedFakeTime time;  // 2024-01-01T00:00Z
  FakeBackend backend;
  // The repository holds references to the files and the store, so they are declared before it and
  // destroyed after it.
  std::unique_ptr<RefusingFiles> files;
  std::unique_ptr<vurn::VurnImpl> store;
  std::unique_ptr<DocumentsRepository> repository;
};

}  // namespace quorvel::testing
