#pragma once

// The store a guest who left the application on the tasks page finds at the next start, shared by
// the start bench and the side-by-side start script's filler.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/common/time/date_time.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/models/app_module.h"
#include "app/models/note.h"
#include "app/models/task.h"
#include "app/models/task_list.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/repositories/tasks/tasks_repository.h"
#include "app/services/preferences/file_preference_store.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel::bench {

inline constexpr const char* kTaskListId = "inbox";
inline constexpr const char* kNoteListId = "notes";

inline std::shared_ptr<TaskList> listRecord(const char* id, const char* name, const DateTime& now) {
  auto list = std::make_shared<TaskList>();
  list->id = id;
  list->name = name;
  list->colorValue = 0xFF2196F3;
  list->createdAt = now;
  list->updatedAt = now;
  return list;
}

// What a guest who left the application on the tasks page finds at the next start: the session,
// the module and the selected lists in the preference file, one task list and one notes list, and
// `count` tasks in that task list and `count` notes in that notes list.
inline void fillStore(const std::filesystem::path& dataHome, int count) {
  const std::filesystem::path support = dataHome / "app.quorvel.linux";
  const std::filesystem::path folder = support / "vurn";
  std::filesystem::create_directories(folder);
  {
    FilePreferenceStore preferences(support / "preferences.json");
    preferences.setBool(kAuthGuestModeKey, true);
    preferences.setBool(kLocalDataBelongsToAccountKey, false);
    preferences.setInt(kLastSelectedModuleKey, appModuleIndex(AppModule::tasks));
    preferences.setString(kTasksSelectedListKey, kTaskListId);
    preferences.setString(kNotesSelectedListKey, kNoteListId);
    if (!preferences.flush()) throw std::runtime_error("preferences not written");
  }
  vurn::VurnImpl store;
  store.init(folder.string());
  registerVurnAdapters(store);
  const DateTime now = DateTime::now();
  store.openBox<TaskList>(TasksRepository::kListsBox.name)
      .put(vurn::Key(kTaskListId), vurn::Value::object(listRecord(kTaskListId, "Inbox", now)));
  store.openBox<TaskList>(NotesRepository::kListsBox.name)
      .put(vurn::Key(kNoteListId), vurn::Value::object(listRecord(kNoteListId, "Notes", now)));
  vurn::BoxImpl& tasks = store.openBox<TaskItem>(TasksRepository::kTasksBox.name);
  vurn::BoxImpl& notes = store.openBox<Note>(NotesRepository::kNotesBox.name);
  vurn::BoxBase::Entries taskEntries;
  vurn::BoxBase::Entries noteEntries;
  for (int i = 0; i < count; ++i) {
    auto task = std::make_shared<TaskItem>();
    task->id = "task-" + std::to_string(i);
    task->listId = kTaskListId;
    task->text = "Task number " + std::to_string(i) + " with a title of ordinary length";
    task->sortOrder = i;
    task->createdAt = now;
    task->updatedAt = now;
    task->tagIds = {"home", "errands"};
    taskEntries.emplace_back(vurn::Key(task->id), vurn::Value::object(task));
    auto note = std::make_shared<Note>();
    note->id = "note-" + std::to_string(i);
    note->listId = kNoteListId;
    note->title = "Note " + std::to_string(i);
    note->contentJson =
        "[{\"insert\":\"" + std::string(400, static_cast<char>('a' + i % 26)) + "\\n\"}]";
    note->createdAt = now;
    note->updatedAt = now;
    noteEntries.emplace_back(vurn::Key(note->id), vurn::Value::object(note));
  }
  if (count > 0) {
    tasks.putAll(std::move(taskEntries));
    notes.putAll(std::move(noteEntries));
  }
}

}  // namespace quorvel::bench
