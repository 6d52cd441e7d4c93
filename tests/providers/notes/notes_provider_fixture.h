/*
 * Sets up a notes provider on the store, preferences and backend of the repository fixture,
 * together with listeners that log what it announces. SetUp leaves the provider unloaded, so a
 * test calls start() before it uses lists or notes.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/providers/notes/notes_provider.h"
#include "app/providers/projects_provider.h"
#include "app/repositories/projects_repository.h"
#include "tests/repositories/notes/notes_fixture.h"

namespace quorvel::testing {

// The notes holder over the repository fixture's store, files, preferences and backend, with a
// projects holder on the same store. Counts coarse and record notifications.
class NotesProviderTest : public NotesRepositoryTest {
 public:
  void SetUp() override {
    NotesRepositoryTest::SetUp();
    projects = std::make_unique<ProjectsProvider>(std::make_unique<ProjectsRepository>(*store));
    projects->init();
    // The holder takes over the repository here, so later code must reach it through repo() and
    // not through the base's member.
    holder = std::make_unique<NotesProvider>(std::move(repository), &preferences);
    holder->bindProjectsProvider(projects.get());
    // Registered before the load, so notifications sent by start() count too; tests save the count
    // and compare the difference.
    holder->addListener([this] { ++notified; });
    holder->addRecordListener(
        [this](const RecordChanges& changes) { recorded.push_back(changes); });
  }
  void TearDown() override {
    // Lets queued main loop work finish while its objects still exist. The holder then goes before
    // the projects holder, whose raw pointer it was given.
    drainMainLoop();
    holder.reset();
    projects.reset();
    NotesRepositoryTest::TearDown();
  }

  void start(bool createDefaults = true) { awaitTask(holder->init(createDefaults)); }
  NotesRepository& repo() { return holder->repository(); }

  // A note put straight into the store (no holder reload).
  NotePtr add(const std::string& listId, const std::string& title,
              std::vector<std::string> tagIds = {}) {
    return repo().createNote({.listId = listId, .tagIds = std::move(tagIds), .title = title});
  }
  static std::vector<std::string> titlesOf(const std::vector<NotePtr>& notes) {
    std::vector<std::string> titles;
    for (const auto& note : notes) titles.push_back(note->title);
    return titles;
  }
  static std::vector<std::string> namesOf(const std::vector<NoteListPtr>& lists) {
    std::vector<std::string> names;
    for (const auto& list : lists) names.push_back(list->name);
    return names;
  }

  std::unique_ptr<ProjectsProvider> projects;
  std::unique_ptr<NotesProvider> holder;
  int notified = 0;
  std::vector<RecordChanges> recorded;
};

}  // namespace quorvel::testing
