/*
 * Runs the task module's AI tools from a dialog. A chosen tool is first tested for a refusal, then
 * run as a coroutine, and its outcome ends as a snack bar, a result dialog or nothing. Each run
 * works on its own copy of the panel's parameters, fitted with that run's shown test and goal
 * prompt. A refusal leaves the dialog open; a finished run closes it.
 */
#include "app/ui/components/ai/task_ai_tools_dialog.h"

#include <utility>

#include "app/defines/tab_themes.h"
#include "app/ui/components/ai/ai_result_dialog.h"

namespace quorvel::ui {
namespace {

constexpr int kTaskToolsMaxWidth = 480;

// In the order of TaskAiTool.
const std::vector<AiToolEntry> kTaskTools = {
    {"today", &AppLocalizations::aiToolsSummarizeDueToday,
     &AppLocalizations::aiToolsSummarizeDueTodayDesc},
    {"edit_note", &AppLocalizations::aiToolsRewriteList, &AppLocalizations::aiToolsRewriteListDesc},
    {"notes", &AppLocalizations::aiToolsSummarizeList, &AppLocalizations::aiToolsSummarizeListDesc},
    {"auto_awesome", &AppLocalizations::aiToolsGenerateTasks,
     &AppLocalizations::aiToolsGenerateTasksDesc},
};

}  // namespace

// The base is initialised before `params_`, so the catalog is read from `tools` before the move
// empties it. The catalog pointer must not be null.
TaskAiToolsPanel::TaskAiToolsPanel(TaskAiToolsContext tools,
                                   std::weak_ptr<DialogHandle<bool>> handle)
    : AiToolsPanel(*tools.catalog, 24, kTaskTools, std::move(handle)), params_(std::move(tools)) {}

void TaskAiToolsPanel::runTool(TaskAiTool tool) {
  // One run at a time: `startRun` sets busy, and `finish` clears it while the panel is still
  // shown.
  if (isBusy()) return;
  if (auto refused = refuseTaskAiTool(tool, *params_.pending, params_.catalog->l10n())) {
    showOutcome(*refused);
    return;
  }
  startRun(run(tool), "The task AI tool");
}

Task<void> TaskAiToolsPanel::run(TaskAiTool tool) {
  const AliveToken::Watch watch = alive_.watch();
  TaskAiToolsContext context = runContext(params_, watch);
  const CatalogHolder* catalog = params_.catalog;
  // The raw `this` is reached only after the asker has found the watch alive.
  context.askGoal = asker<std::string>(watch, [this, catalog](DialogCallback<std::string> done) {
    return showAiGeneratePromptDialog(*this, *catalog, std::move(done));
  });
  auto outcome = co_await finish(watch, runTaskAiTool(tool, std::move(context)));
  // None means the panel or its dialog went during the run, so no member may be touched from here
  // on.
  if (!outcome) co_return;
  // Shown before closing, since the snack bar and the result dialog both start from this panel as
  // their context.
  showOutcome(*outcome);
  closeDone();
}

void TaskAiToolsPanel::showOutcome(const TaskAiOutcome& outcome) {
  switch (outcome.kind) {
    case TaskAiOutcome::Kind::nothing:
      return;
    case TaskAiOutcome::Kind::snack:
      showSnack(outcome.text);
      return;
    case TaskAiOutcome::Kind::resultDialog:
      showAiResultDialog(*this, TabThemes::blue, outcome.text, *params_.catalog);
      return;
  }
}

std::shared_ptr<DialogHandle<bool>> showTaskAiToolsDialog(Gtk::Widget& context,
                                                          TaskAiToolsContext tools) {
  return showAiToolsPanel(
      context,
      [tools = std::move(tools)](std::weak_ptr<DialogHandle<bool>> handle) {
        return Gtk::manage(new TaskAiToolsPanel(tools, std::move(handle)));
      },
      kTaskToolsMaxWidth, &TabThemes::blue);
}

std::shared_ptr<DialogHandle<std::string>> showAiGeneratePromptDialog(
    Gtk::Widget& context, const CatalogHolder& catalog, DialogCallback<std::string> onResult) {
  const AppLocalizations& l10n = catalog.l10n();
  // Two lines at first, five at most before it scrolls.
  return showAiPromptDialog(context, catalog,
                            AiPromptParams{.title = l10n.aiToolsGenerateTasks(),
                                           .hint = l10n.aiToolsGenerateTasksDesc(),
                                           .theme = &TabThemes::blue},
                            std::move(onResult));
}

}  // namespace quorvel::ui
