#include "app/ui/components/ai/task_ai_tools_dialog.h"

#include <utility>

#include "app/common/async/spawn.h"
#include "app/defines/tab_themes.h"
#include "app/ui/components/ai/ai_result_dialog.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/components/common/text_prompt_dialog.h"

namespace quorvel::ui {
namespace {

constexpr int kTaskToolsMaxWidth = 480;

struct TaskToolEntry {
  TaskAiTool tool;
  const char* icon;
  const std::string& (AppLocalizations::*title)() const;
  const std::string& (AppLocalizations::*description)() const;
};

const std::array<TaskToolEntry, 4> kTaskTools = {{
    {TaskAiTool::summarizeDueToday, "today", &AppLocalizations::aiToolsSummarizeDueToday,
     &AppLocalizations::aiToolsSummarizeDueTodayDesc},
    {TaskAiTool::rewriteList, "edit_note", &AppLocalizations::aiToolsRewriteList,
     &AppLocalizations::aiToolsRewriteListDesc},
    {TaskAiTool::summarizeList, "notes", &AppLocalizations::aiToolsSummarizeList,
     &AppLocalizations::aiToolsSummarizeListDesc},
    {TaskAiTool::generateTasks, "auto_awesome", &AppLocalizations::aiToolsGenerateTasks,
     &AppLocalizations::aiToolsGenerateTasksDesc},
}};

}  // namespace

std::vector<AiToolsFrame::Tool> TaskAiToolsPanel::toolsOf(TaskAiToolsPanel* panel,
                                                          const AppLocalizations& l10n) {
  std::vector<AiToolsFrame::Tool> tools;
  for (const TaskToolEntry& entry : kTaskTools) {
    tools.push_back({entry.icon, (l10n.*entry.title)(), (l10n.*entry.description)(),
                     [panel, tool = entry.tool] { panel->runTool(tool); }});
  }
  return tools;
}

TaskAiToolsPanel::TaskAiToolsPanel(TaskAiToolsContext tools,
                                   std::weak_ptr<DialogHandle<bool>> handle)
    : AiToolsFrame({tools.catalog->l10n().aiTools(), tools.catalog->l10n().close(),
                    tools.catalog->l10n().aiToolsWorking()},
                   24, toolsOf(this, tools.catalog->l10n()),
                   [this] {
                     if (auto open = handle_.lock()) open->close(std::nullopt);
                   }),
      params_(std::move(tools)),
      handle_(std::move(handle)) {}

bool TaskAiToolsPanel::stillShown() const {
  auto handle = handle_.lock();
  return handle && handle->isOpen();
}

void TaskAiToolsPanel::runTool(TaskAiTool tool) {
  if (isBusy()) return;
  if (auto refused = refuseTaskAiTool(tool, *params_.pending, params_.catalog->l10n())) {
    showOutcome(*refused);
    return;
  }
  setBusy(true);
  spawn(run(tool), "The task AI tool");
}

Task<void> TaskAiToolsPanel::run(TaskAiTool tool) {
  const AliveToken::Watch watch = alive_.watch();
  TaskAiToolsContext context = params_;
  std::weak_ptr<DialogHandle<bool>> handle = handle_;
  context.isShown = [watch, handle] {
    auto open = handle.lock();
    return watch.alive() && open && open->isOpen();
  };
  const CatalogHolder* catalog = params_.catalog;
  context.askGoal = [this, watch, catalog]() -> Task<std::optional<std::string>> {
    if (!watch.alive()) co_return std::nullopt;
    // Named before the await: GCC 12 destroys the captures of a lambda that is a temporary inside
    // a co_await expression twice.
    auto goal = awaitDialog<std::string>([this, catalog](DialogCallback<std::string> done) {
      return showAiGeneratePromptDialog(*this, *catalog, std::move(done));
    });
    co_return co_await goal;
  };
  TaskAiOutcome outcome;
  try {
    outcome = co_await runTaskAiTool(tool, std::move(context));
  } catch (...) {
    if (watch.alive()) setBusy(false);
    throw;
  }
  if (!watch.alive() || !stillShown()) co_return;
  setBusy(false);
  showOutcome(outcome);
  // The tool is done: the dialog goes, a result dialog it opened stays.
  if (auto open = handle_.lock()) open->close(true);
}

void TaskAiToolsPanel::showOutcome(const TaskAiOutcome& outcome) {
  switch (outcome.kind) {
    case TaskAiOutcome::Kind::nothing:
      return;
    case TaskAiOutcome::Kind::snack:
      if (AppOverlay* overlay = AppOverlay::of(*this)) {
        overlay->snackBars().show(SnackBar{.text = outcome.text});
      }
      return;
    case TaskAiOutcome::Kind::resultDialog:
      showAiResultDialog(*this, TabThemes::blue, outcome.text, *params_.catalog);
      return;
  }
}

std::shared_ptr<DialogHandle<bool>> showTaskAiToolsDialog(Gtk::Widget& context,
                                                          TaskAiToolsContext tools) {
  return showAppDialog<bool>(
      context,
      [tools = std::move(tools)](DialogHandle<bool>& handle) -> Gtk::Widget* {
        auto* panel = Gtk::manage(new TaskAiToolsPanel(tools, handle.weak()));
        AppDialogParams dialog;
        dialog.child = Gtk::manage(new MaxWidthBox(*panel, kTaskToolsMaxWidth));
        dialog.tabTheme = &TabThemes::blue;
        dialog.scrollable = false;
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      [](std::optional<bool>) {});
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
