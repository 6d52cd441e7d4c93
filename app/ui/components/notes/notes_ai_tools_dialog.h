#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/providers/ai/note_ai_tools.h"
#include "app/ui/components/ai/ai_choice_view.h"
#include "app/ui/components/ai/ai_tools_panel.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel {
class TasksProvider;
}

namespace quorvel::ui {

// The notes module's colour set of the coloured style.
const TabTheme& notesTabTheme();

// The notes module's assistant tools: summarise, rewrite, action items into tasks, generate a
// note. One tool at a time; the dialog closes when a tool is done (a result dialog it opened
// stays) and stays open when a change-making tool is refused. `taskLists` serves the choice of
// the task list that receives action items. Not awaited by the caller.
std::shared_ptr<DialogHandle<bool>> showNotesAiToolsDialog(Gtk::Widget& context,
                                                           NoteAiToolsContext tools,
                                                           TasksProvider* taskLists);

// "Select note": a search field over the candidates; answers the note tapped, none on Close.
class NoteChoiceView : public AiChoiceView {
 public:
  NoteChoiceView(std::vector<NotePtr> candidates, const AppLocalizations& l10n,
                 std::weak_ptr<DialogHandle<NotePtr>> handle);
  // The notes shown for the current query.
  const std::vector<NotePtr>& shown() const { return shown_; }

 protected:
  std::vector<Row> rowsFor(const std::string& query) override;

 private:
  std::vector<NotePtr> candidates_;
  std::vector<NotePtr> shown_;
  std::weak_ptr<DialogHandle<NotePtr>> handle_;
};

std::shared_ptr<DialogHandle<NotePtr>> showNoteChoiceDialog(Gtk::Widget& context, std::string title,
                                                            std::vector<NotePtr> candidates,
                                                            const CatalogHolder& catalog,
                                                            DialogCallback<NotePtr> onResult);

// The two-to-five-line prompts: the generate prompt (its button only with a text) and the rewrite
// instructions (empty instructions go on). Both answer the trimmed text, none on Cancel.
enum class NotePromptKind { generate, rewrite };
std::shared_ptr<DialogHandle<std::string>> showNoteAiPromptDialog(
    Gtk::Widget& context, NotePromptKind kind, const CatalogHolder& catalog,
    DialogCallback<std::string> onResult);

// The dialog's body (tests drive it).
class NotesAiToolsPanel : public AiToolsPanel<NoteAiTool> {
 public:
  NotesAiToolsPanel(NoteAiToolsContext tools, TasksProvider* taskLists,
                    std::weak_ptr<DialogHandle<bool>> handle);

  void runTool(NoteAiTool tool) override;

 private:
  Task<void> run(NoteAiTool tool);
  Task<TaskListPtr> pickTaskList(AliveToken::Watch watch);

  NoteAiToolsContext params_;
  TasksProvider* taskLists_;
};

}  // namespace quorvel::ui
