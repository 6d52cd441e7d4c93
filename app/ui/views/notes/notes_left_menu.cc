/*
 * Builds the notes module's left menu by giving the shared ModuleLeftMenu a constant look and a
 * list adapter around the notes holder. The assistant tools get the same notes holder, plus a
 * tasks target when the shell supplied a tasks holder.
 */
#include "app/ui/views/notes/notes_left_menu.h"

#include "app/providers/ai/tasks_provider_ai_target.h"
#include "app/ui/components/notes/notes_ai_tools_dialog.h"

namespace quorvel::ui {
namespace {

const ModuleLeftMenuLook kNotesLook{
    .module = AppModule::notes,
    .name = "notes-left-menu",
    .allKey = NotesLeftMenu::kAllNotes,
    .addKey = NotesLeftMenu::kAddList,
    .listIcon = "note",
    .listIconFallback = "notes",
    .backgroundLook = ListBackgroundPickerLook::notes,
    .allText = &AppLocalizations::allNotes,
    .searchText = &AppLocalizations::noteSearch,
};

}  // namespace

NotesLeftMenu::NotesLeftMenu(NotesProvider& notes, ProjectsProvider& projects,
                             const CatalogHolder& catalog, NotesLeftMenuHooks hooks,
                             AccountProvider* account)
    : ModuleLeftMenu(kNotesLook, std::make_shared<LeftMenuListsOf<NotesProvider>>(notes), projects,
                     catalog, hooks, account),
      notes_(notes),
      tasks_(hooks.tasks),
      aiTasks_(tasks_ ? std::make_unique<TasksProviderAiTarget>(*tasks_) : nullptr) {
  finishEntries();
}

// Defined here because deleting aiTasks_ needs the complete TasksProviderAiTarget, which the
// header only forward-declares.
NotesLeftMenu::~NotesLeftMenu() = default;

void NotesLeftMenu::openAiTools() {
  auto tools = aiToolsContext<NoteAiToolsContext>();
  tools.notes = &notes_;
  // Null without a tasks holder; the menu keeps ownership of the target.
  tools.tasks = aiTasks_.get();
  showNotesAiToolsDialog(*this, std::move(tools), tasks_);
}

}  // namespace quorvel::ui
