/*
 * Builds the notes module's assistant dialog and the two smaller dialogs its tools ask questions
 * through. A tool first passes a refusal check, then `run` hangs callbacks for choosing a note,
 * entering text and picking a task list on a context, and gives that context to `runNoteAiTool`.
 * The tool awaits those callbacks when it needs an answer. Its outcome comes back to the panel,
 * which shows a result dialog or a snack bar and then closes itself.
 */
#include "app/ui/components/notes/notes_ai_tools_dialog.h"

#include <array>
#include <utility>

#include "app/models/app_module.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/components/ai/ai_result_dialog.h"
#include "app/ui/components/common/text_prompt_dialog.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/task_extraction_flow.h"

namespace quorvel::ui {
namespace {

constexpr int kNotesToolsMaxWidth = 480;
// The dialog's content is 48 narrower than this: `NoteChoiceView` asks its base for 520 - 48 =
// 472.
constexpr int kChoiceWidth = 520;

// In the order of NoteAiTool.
const std::vector<AiToolEntry> kNotesTools = {
    {"summarize", &AppLocalizations::aiToolsSummarizeNote,
     &AppLocalizations::aiToolsSummarizeNoteDesc},
    {"edit_note", &AppLocalizations::aiToolsRewriteNote, &AppLocalizations::aiToolsRewriteNoteDesc},
    {"checklist", &AppLocalizations::aiToolsTasksFromNote,
     &AppLocalizations::aiToolsTasksFromNoteDesc},
    {"auto_awesome", &AppLocalizations::aiToolsGenerateNote,
     &AppLocalizations::aiToolsGenerateNoteDesc},
};

}  // namespace

const TabTheme& notesTabTheme() {
  // Resolved anew on each call, so a change of brightness shows in dialogs opened afterwards.
  // Callers pass on the address of the result, which must stay valid while those dialogs use it.
  return TabThemes::resolve(ColorStyle::colored, appModuleIndex(AppModule::notes),
                            UiTheme::instance().brightness());
}

// ---- Select note

NoteChoiceView::NoteChoiceView(std::vector<NotePtr> candidates, const AppLocalizations& l10n,
                               std::weak_ptr<DialogHandle<NotePtr>> handle)
    : AiChoiceView(l10n.noteSearchHint(), l10n.noteSearchNoResults(), kChoiceWidth - 48),
      candidates_(std::move(candidates)),
      handle_(std::move(handle)) {
  // The first fill has to wait until the members are set: during the base constructor a virtual
  // call would not reach this class's `rowsFor`, and `candidates_` would not exist yet.
  refresh();
}

std::vector<AiChoiceView::Row> NoteChoiceView::rowsFor(const std::string& query) {
  // Kept as a member so that `shown()` lists the same notes as the rows, in the same order.
  shown_ = filterNotesForQuery(candidates_, query);
  std::vector<Row> rows;
  for (const NotePtr& note : shown_) {
    std::string text = note->title;
    // A note titled "Trip" with the preview "Pack bags" reads "Trip — Pack bags". Without a title
    // the preview stands alone, with no dash before it, and without a preview the title does.
    if (!note->previewText().empty()) text += (text.empty() ? "" : " — ") + note->previewText();
    // The row keeps its own pointer to the note, and the handle is held weakly, so a tap that
    // comes after the dialog is gone does nothing.
    rows.push_back({note->id, std::move(text), note->title, [this, note] {
                      if (auto h = handle_.lock()) h->close(note);
                    }});
  }
  return rows;
}

std::shared_ptr<DialogHandle<NotePtr>> showNoteChoiceDialog(Gtk::Widget& context, std::string title,
                                                            std::vector<NotePtr> candidates,
                                                            const CatalogHolder& catalog,
                                                            DialogCallback<NotePtr> onResult) {
  return showAiChoiceDialog<NoteChoiceView>(context, std::move(title), std::move(candidates),
                                            catalog, &notesTabTheme(), std::move(onResult));
}

// ---- Prompts

std::shared_ptr<DialogHandle<std::string>> showNoteAiPromptDialog(
    Gtk::Widget& context, NotePromptKind kind, const CatalogHolder& catalog,
    DialogCallback<std::string> onResult) {
  const AppLocalizations& l10n = catalog.l10n();
  // One flag decides the title, the hint and whether a text is required: generating needs a
  // prompt, while a rewrite may go ahead without instructions.
  const bool generating = kind == NotePromptKind::generate;
  // Two lines at first, five at most before it scrolls; instructions may be left blank.
  return showAiPromptDialog(
      context, catalog,
      AiPromptParams{.title = generating ? l10n.aiToolsGenerateNote() : l10n.aiToolsRewriteNote(),
                     .hint = generating ? l10n.aiToolsGenerateNotePromptHint()
                                        : l10n.aiToolsRewriteNoteInstructionsHint(),
                     .theme = &notesTabTheme(),
                     .needsText = generating,
                     .minWidth = 400,
                     .submitName = "note-ai-prompt-submit"},
      std::move(onResult));
}

// ---- The tools dialog

NotesAiToolsPanel::NotesAiToolsPanel(NoteAiToolsContext tools, TasksProvider* taskLists,
                                     std::weak_ptr<DialogHandle<bool>> handle)
    : AiToolsPanel(*tools.catalog, 24, kNotesTools, std::move(handle), "notes"),
      params_(std::move(tools)),
      taskLists_(taskLists) {
  // The base read the catalog from `tools` before it was moved into `params_`, as bases are
  // initialized before members. From here on use `params_`, not `tools`.
  set_name("__notes_ai_tools__");
}

// A second tool is ignored without a message while one is running. A refused tool explains itself
// in a snack bar and starts nothing, which leaves the dialog open for another choice.
void NotesAiToolsPanel::runTool(NoteAiTool tool) {
  if (isBusy()) return;
  if (auto refused = refuseNoteAiTool(tool, *params_.pending, params_.catalog->l10n())) {
    showSnack(*refused);
    return;
  }
  startRun(run(tool), "The notes AI tool");
}

Task<TaskListPtr> NotesAiToolsPanel::pickTaskList(AliveToken::Watch watch) {
  if (!taskLists_ || !watch.alive()) co_return nullptr;
  co_return co_await pickDestinationTaskList(*this, *taskLists_, *params_.catalog,
                                             &notesTabTheme());
}

Task<void> NotesAiToolsPanel::run(NoteAiTool tool) {
  // Taken while the panel surely exists and copied into the callbacks, which can then ask whether
  // it still does.
  const AliveToken::Watch watch = alive_.watch();
  NoteAiToolsContext context = runContext(params_, watch);
  const CatalogHolder* catalog = params_.catalog;
  // This lambda is itself a coroutine and reads its captures from the closure, not from its own
  // frame. The context holding it must therefore stay alive until the coroutine has finished with
  // them.
  context.pickNote = [this, watch, catalog](std::string title,
                                            std::vector<NotePtr> candidates) -> Task<NotePtr> {
    if (!watch.alive()) co_return nullptr;
    // A named awaiter: the opener's captures must not be temporaries of the co_await.
    DialogAwaiter<NotePtr> chosen(
        [this, catalog, title = std::move(title),
         candidates = std::move(candidates)](DialogCallback<NotePtr> done) {
          // The title and candidates are passed as copies, because a lambda that is not mutable
          // cannot move its captures out.
          return showNoteChoiceDialog(*this, title, candidates, *catalog, std::move(done));
        });
    // Closing the dialog without a choice leaves no value, which the tool receives as a null note.
    std::optional<NotePtr> note = co_await chosen;
    co_return note.value_or(nullptr);
  };
  // Makes the callback for either kind of prompt. The kind is captured by value, since the
  // callback is used after this call has returned.
  auto prompt = [this, watch, catalog](NotePromptKind kind) {
    return asker<std::string>(watch, [this, catalog, kind](DialogCallback<std::string> done) {
      return showNoteAiPromptDialog(*this, kind, *catalog, std::move(done));
    });
  };
  context.askInstructions = prompt(NotePromptKind::rewrite);
  context.askPrompt = prompt(NotePromptKind::generate);
  context.pickTaskList = [this, watch]() { return pickTaskList(watch); };
  // The context moves into the tool, so nothing below may use it. Without an outcome the run ends
  // before the panel is touched again.
  auto outcome = co_await finish(watch, runNoteAiTool(tool, std::move(context)));
  if (!outcome) co_return;
  // The result dialog and the snack bar use this panel as their starting point, so closing it
  // comes last.
  if (outcome->resultText) {
    showAiResultDialog(*this, notesTabTheme(), *outcome->resultText, *params_.catalog);
  }
  if (outcome->snackText) showSnack(*outcome->snackText);
  closeDone();
}

std::shared_ptr<DialogHandle<bool>> showNotesAiToolsDialog(Gtk::Widget& context,
                                                           NoteAiToolsContext tools,
                                                           TasksProvider* taskLists) {
  return showAiToolsPanel(
      context,
      [tools = std::move(tools), taskLists](std::weak_ptr<DialogHandle<bool>> handle) {
        // The panel gets a copy of the tools; the builder keeps the original in its capture.
        return Gtk::manage(new NotesAiToolsPanel(tools, taskLists, std::move(handle)));
      },
      kNotesToolsMaxWidth, &notesTabTheme(), AppDialogStyle::Insets{24, 40, 24, 40});
}

}  // namespace quorvel::ui
