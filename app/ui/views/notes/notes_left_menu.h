#pragma once

#include <memory>
#include <string_view>

#include "app/providers/notes/notes_provider.h"
#include "app/ui/views/common/module_left_menu.h"

namespace quorvel {
class TasksProvider;
class TasksProviderAiTarget;
}  // namespace quorvel

namespace quorvel::ui {

// What the notes menu asks of the shell (see `ModuleLeftMenuHooks`).
struct NotesLeftMenuHooks : ModuleLeftMenuHooks {
  // Where "Action items to tasks" puts its tasks; without it that tool finds no list.
  TasksProvider* tasks = nullptr;
};

using NoteListMenuOption = ListMenuOption;

// The left menu of the notes module: All Notes and Add list, the lists, archived lists, Today,
// the project and tag scopes, search and the notes assistant tools.
class NotesLeftMenu : public ModuleLeftMenu {
 public:
  // Keys of the module's own entries (the others are the common menu's).
  static constexpr std::string_view kAllNotes = "__all_notes__";
  static constexpr std::string_view kAddList = "__add_note_list__";

  NotesLeftMenu(NotesProvider& notes, ProjectsProvider& projects, const CatalogHolder& catalog,
                NotesLeftMenuHooks hooks = {}, AccountProvider* account = nullptr);
  ~NotesLeftMenu() override;

  void chooseAllNotes() { chooseAll(); }

 protected:
  void openAiTools() override;

 private:
  NotesProvider& notes_;
  TasksProvider* tasks_;
  std::unique_ptr<TasksProviderAiTarget> aiTasks_;
};

}  // namespace quorvel::ui
