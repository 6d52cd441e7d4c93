#pragma once

// Real tasks and notes holders over a store in a temporary folder, filled with many records the
// way a long-used account has them: one list of tasks (every fifth with a due date, every seventh
// with three subtasks) and one list of notes with a line of text each.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/common/async/block_on.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/services/backend_api_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel::bench_stores {

// Removed last, after the store has let go of its files.
struct BenchDir {
  BenchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "module-stores-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path = pattern;
  }
  ~BenchDir() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// Scratchpad pages over `store`, opened, with one new page named `name` to fill; nothing is
// exchanged.
inline std::pair<std::unique_ptr<ScratchpadRepository>, ScratchpadPage> scratchpadPagesWithNewPage(
    vurn::VurnImpl& store, ManagedFileService& files, const std::string& name) {
  auto repository = std::make_unique<ScratchpadRepository>(
      std::make_unique<BackendApiService>("http://127.0.0.1:9/"),
      std::make_unique<SyncFilesRepository>(files), store, files);
  blockOn(repository->init());
  ScratchpadPage page = *repository->createPage(name);
  return {std::move(repository), std::move(page)};
}

// Managed files below `dir`/support, with no older documents folder.
inline ManagedFileLocations benchFileLocations(const std::filesystem::path& dir) {
  ManagedFileLocations locations;
  locations.supportDirectory = [dir] { return dir / "support"; };
  locations.documentsDirectory = [] { return std::nullopt; };
  locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::rename(from, to);
  };
  return locations;
}

class ModuleStores {
 public:
  // Notes bodies of about `noteBodyBytes` of prose when given, else of one line.
  ModuleStores(int taskCount, int noteCount, size_t noteBodyBytes = 0) {
    files_ = std::make_unique<ManagedFileService>(benchFileLocations(dir_.path));
    registerVurnAdapters(store_);
    store_.init((dir_.path / "vurn").string());
    fillTasks(taskCount);
    fillNotes(noteCount, noteBodyBytes);
  }

  TasksProvider& tasks() { return *tasks_; }
  NotesProvider& notes() { return *notes_; }
  // For further holders over the same store and files.
  vurn::VurnImpl& store() { return store_; }
  ManagedFileService& files() { return *files_; }
  MemoryPreferenceStore& preferences() { return preferences_; }
  const std::filesystem::path& dir() const { return dir_.path; }

 private:
  // Nothing is exchanged: the address is never asked.
  static std::unique_ptr<BackendApiService> api() {
    return std::make_unique<BackendApiService>("http://127.0.0.1:9/");
  }

  void fillTasks(int count) {
    auto repository = std::make_unique<TasksRepository>(
        api(), std::make_unique<SyncFilesRepository>(api(), *files_), store_, *files_);
    blockOn(repository->init());
    tasks_ = std::make_unique<TasksProvider>(
        std::move(repository), &preferences_,
        std::make_unique<SyncedFileAccess>(*files_,
                                           std::make_unique<SyncFilesRepository>(api(), *files_)));
    blockOn(tasks_->init(true));
    // One batch, then the dates and importances straight into the store, then one reload: a
    // holder reload per task would make the set-up quadratic.
    std::vector<AiTaskDraft> drafts;
    drafts.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      AiTaskDraft draft;
      draft.text = "Task number " + std::to_string(i);
      if (i % 7 == 0) draft.subtasks = {"Step one", "Step two", "Step three"};
      drafts.push_back(std::move(draft));
    }
    const auto created =
        blockOn(tasks_->createTasksFromAiDrafts(std::move(drafts), tasks_->lists().front()));
    const DateTime now = DateTime::now();
    for (std::size_t i = 0; i < created.size(); i += 5) {
      TaskCopyOptions change;
      change.dueDate = now.addCalendarDays(static_cast<int>(i % 40) - 10);
      change.importance = static_cast<TaskImportance>(i % 25 / 5);
      blockOn(tasks_->repository().updateTask(created[i]->copyWith(change)));
    }
    tasks_->reloadFromRepository();
  }

  void fillNotes(int count, size_t bodyBytes) {
    auto repository = std::make_unique<NotesRepository>(api(), store_, *files_, &preferences_);
    blockOn(repository->init());
    notes_ = std::make_unique<NotesProvider>(std::move(repository), &preferences_);
    blockOn(notes_->init(true));
    const std::string listId = notes_->lists().front()->id;
    // Straight into the store, then one reload, for the same reason as the tasks.
    for (int i = 0; i < count; ++i) {
      NotesRepository::NewNote note;
      note.listId = listId;
      note.title = "Note " + std::to_string(i);
      std::string text = "A line of note number " + std::to_string(i);
      while (text.size() < bodyBytes)
        text +=
            " Pack the charger, check the train times and call the hotel about the late arrival.";
      note.contentJson = R"([{"insert":")" + text + R"(\n"}])";
      notes_->repository().createNote(note);
    }
    notes_->reloadFromRepository();
  }

  BenchDir dir_;
  vurn::VurnImpl store_;
  MemoryPreferenceStore preferences_;
  std::unique_ptr<ManagedFileService> files_;
  std::unique_ptr<TasksProvider> tasks_;
  std::unique_ptr<NotesProvider> notes_;
};

}  // namespace quorvel::bench_stores
