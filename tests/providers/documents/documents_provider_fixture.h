/*
 * Builds a documents provider on real repositories, local files and a scripted backend, and takes
 * it apart again in a fixed order. Initialization is left to each test through start(), so store
 * and preferences can be filled first. Writes made through repo() go past the holder, and tests
 * reload it when they need it to show them.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/providers/documents/documents_provider.h"
#include "app/providers/projects_provider.h"
#include "app/repositories/projects_repository.h"
#include "app/services/preferences/preference_store.h"
#include "tests/repositories/documents/documents_fixture.h"

namespace quorvel::testing {

// The documents holder over the repository fixture's store, files and backend, with its own
// preferences and a projects holder on the same store. Counts coarse notifications.
class DocumentsProviderTest : public DocumentsRepositoryTest {
 public:
  // The base creates the repository, and the holder then takes it over, so tests reach it through
  // repo() afterwards. The listener comes last, which keeps the setup itself out of the count.
  void SetUp() override {
    DocumentsRepositoryTest::SetUp();
    projects = std::make_unique<ProjectsProvider>(std::make_unique<ProjectsRepository>(*store));
    projects->init();
    holder = makeHolder(std::move(repository));
    holder->bindProjectsProvider(projects.get());
    holder->addListener([this] { ++notified; });
  }
  // Queued work runs while the holder still exists. The holder goes before the projects because it
  // was bound to their raw pointer, and the base comes last because both use its store.
  void TearDown() override {
    drainMainLoop();
    holder.reset();
    projects.reset();
    DocumentsRepositoryTest::TearDown();
  }

  // Holders made here share preferences and files, so a second one acts like a later start of the
  // app.
  std::unique_ptr<DocumentsProvider> makeHolder(std::unique_ptr<DocumentsRepository> documents) {
    return std::make_unique<DocumentsProvider>(
        std::move(documents), &preferences,
        std::make_unique<SyncedFileAccess>(
            *files, std::make_unique<SyncFilesRepository>(
                        std::make_unique<BackendApiService>(backend.url("")), *files)));
  }
  void start(bool createDefaults = true) { awaitTask(holder->init(createDefaults)); }
  DocumentsRepository& repo() { return holder->repository(); }

  // A document of the list (and folder) with the title, put straight into the store.
  DocumentPtr document(const std::string& listId, const std::string& title,
                       const std::optional<std::string>& folderId = std::nullopt) {
    // The counter runs on across calls, so source files never share a name: doc1.pdf, doc2.pdf and
    // so on.
    static int counter = 0;
    const auto picked = tempPath() / "picked" / ("doc" + std::to_string(++counter) + ".pdf");
    writeFile(picked, "pdf");
    auto added = awaitTask(repo().createItem({.fileExtension = "pdf",
                                              .fileName = picked.filename().string(),
                                              .sourcePath = picked.string(),
                                              .fileSize = 3,
                                              .listId = listId,
                                              .mimeType = "application/pdf"}));
    if (folderId) repo().moveItem(folderId, added->id, listId);
    // Read again after the move, so that the copy written back with the title also carries the
    // folder.
    added = repo().getItem(added->id);
    auto titled = std::make_shared<DocumentItem>(*added);
    titled->title = title;
    repo().updateItem(titled);
    return titled;
  }
  static std::vector<std::string> titlesOf(const std::vector<DocumentPtr>& documents) {
    std::vector<std::string> titles;
    for (const auto& document : documents) titles.push_back(document->title);
    return titles;
  }
  std::string selectedName() const {
    auto list = holder->selectedList();
    return list ? list->name : "";
  }

  MemoryPreferenceStore preferences;
  std::unique_ptr<ProjectsProvider> projects;
  std::unique_ptr<DocumentsProvider> holder;
  int notified = 0;
};

}  // namespace quorvel::testing
