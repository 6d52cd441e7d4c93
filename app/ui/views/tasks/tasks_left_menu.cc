/*
 * Sets up the common left menu for tasks by giving it a look, the lists of the tasks holder and
 * one extra entry for the due-date scope. Choosing that entry opens a dialog of radio rows, and
 * the picked range goes to the holder before the menu announces a choice. Label and state of the
 * entry are read back from the holder, so no copy of the filter is kept here.
 */
#include "app/ui/views/tasks/tasks_left_menu.h"

#include "app/providers/ai/tasks_provider_ai_target.h"
#include "app/providers/projects_provider.h"
#include "app/ui/components/ai/task_ai_tools_dialog.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {
namespace {

constexpr color::Argb kCurrentRangeBlue = 0xFF2196F3;

const ModuleLeftMenuLook kTasksLook{
    .module = AppModule::tasks,
    .name = "tasks-left-menu",
    .allKey = TasksLeftMenu::kAllTasks,
    .addKey = TasksLeftMenu::kAddList,
    .listIcon = "list",
    .listIconFallback = nullptr,
    .backgroundLook = ListBackgroundPickerLook::tasks,
    .allText = &AppLocalizations::allTasks,
    .searchText = &AppLocalizations::tasksMenuSearch,
};

std::shared_ptr<DialogHandle<TaskDueDateFilter>> showDueRangeDialog(
    Gtk::Widget& context, std::optional<TaskDueDateFilter> current, const AppLocalizations& l10n,
    const TabTheme* theme, DialogCallback<TaskDueDateFilter> onResult) {
  return showAppDialog<TaskDueDateFilter>(
      context,
      [current, &l10n, theme](DialogHandle<TaskDueDateFilter>& handle) -> Gtk::Widget* {
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        for (TaskDueDateFilter filter : kTaskDueDateFilters) {
          column->pack_start(
              *radioChoiceRow(
                  taskDueDateFilterRangeLabel(l10n, filter), current == filter, kCurrentRangeBlue,
                  [weak = handle.weak(), filter] {
                    // The handle is held weakly because this callback lives in a row of the dialog
                    // itself; a strong reference would let the row keep its own dialog's handle
                    // alive.
                    if (auto h = weak.lock()) h->close(filter);
                  },
                  /*semiboldCurrent=*/true),
              false, false);
        }
        column->show_all();
        AppDialogParams params;
        params.title = l10n.dueFilterSelectTitle();
        params.content = column;
        params.tabTheme = theme;
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      std::move(onResult));
}

}  // namespace

TasksLeftMenu::TasksLeftMenu(TasksProvider& tasks, ProjectsProvider& projects,
                             const CatalogHolder& catalog, TasksLeftMenuHooks hooks,
                             AccountProvider* account)
    : ModuleLeftMenu(kTasksLook, std::make_shared<LeftMenuListsOf<TasksProvider>>(tasks), projects,
                     catalog, std::move(hooks), account),
      tasks_(tasks),
      aiTarget_(std::make_unique<TasksProviderAiTarget>(tasks)) {
  addScopeEntry(
      kDueFilter, "today",
      [this](const AppLocalizations& l10n) {
        return taskDueDateFilterDisplayLabel(l10n, tasks_.dueDateFilter());
      },
      [this] { showDueFilterDialog(); },
      [this] {
        // A selected project takes precedence: with a due filter and a project both set, this
        // answers false, while `moduleScopeChosen` still answers true.
        return tasks_.dueDateFilter().has_value() && !this->projects().selectedProjectId();
      });
  finishEntries();
}

// Defined here because the header only forward-declares the target that `aiTarget_` owns, and
// deleting it needs the complete type.
TasksLeftMenu::~TasksLeftMenu() = default;

bool TasksLeftMenu::moduleScopeChosen() const { return tasks_.dueDateFilter().has_value(); }

void TasksLeftMenu::showDueFilterDialog() {
  showDueRangeDialog(*this, tasks_.dueDateFilter(), catalog().l10n(), dialogTheme(),
                     [this, watch = aliveWatch()](std::optional<TaskDueDateFilter> range) {
                       // The answer comes after this method has returned, so the watch is tested
                       // before any member is touched. An empty range leaves the filter as it was.
                       if (!watch.alive() || !range) return;
                       tasks_.selectDueDateFilter(*range);
                       chosen();
                     });
}

void TasksLeftMenu::openAiTools() {
  auto tools = aiToolsContext<TaskAiToolsContext>();
  // A borrowed pointer: the menu keeps ownership of the target.
  tools.tasks = aiTarget_.get();
  showTaskAiToolsDialog(*this, std::move(tools));
}

}  // namespace quorvel::ui
