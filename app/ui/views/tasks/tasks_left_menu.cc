#include "app/ui/views/tasks/tasks_left_menu.h"

#include "app/providers/ai/tasks_provider_ai_target.h"
#include "app/providers/projects_provider.h"
#include "app/ui/components/ai/task_ai_tools_dialog.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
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
        const ColorScheme& scheme = UiTheme::instance().theme().colorScheme;
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        for (TaskDueDateFilter filter : kTaskDueDateFilters) {
          const bool chosen = current == filter;
          const color::Argb tint = chosen ? kCurrentRangeBlue : scheme.onSurface;
          auto* button = Gtk::manage(new Gtk::Button());
          button->set_relief(Gtk::RELIEF_NONE);
          auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
          row->pack_start(
              *Gtk::manage(new AppIcon(chosen ? "radio_button_checked" : "radio_button_unchecked",
                                       20, chosen ? kCurrentRangeBlue : scheme.onSurfaceVariant)),
              false, false);
          const std::string text = taskDueDateFilterRangeLabel(l10n, filter);
          auto* label = Gtk::manage(new Gtk::Label(text));
          label->set_xalign(0);
          setLeftMenuLabelColor(*label, tint, chosen);
          row->pack_start(*label, true, true);
          button->add(*row);
          setAccessible(*button, ATK_ROLE_RADIO_BUTTON, text);
          button->signal_clicked().connect([weak = handle.weak(), filter] {
            if (auto h = weak.lock()) h->close(filter);
          });
          column->pack_start(*button, false, false);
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
        return tasks_.dueDateFilter().has_value() && !this->projects().selectedProjectId();
      });
  finishEntries();
}

TasksLeftMenu::~TasksLeftMenu() = default;

bool TasksLeftMenu::moduleScopeChosen() const { return tasks_.dueDateFilter().has_value(); }

void TasksLeftMenu::showDueFilterDialog() {
  showDueRangeDialog(*this, tasks_.dueDateFilter(), catalog().l10n(), dialogTheme(),
                     [this, watch = aliveWatch()](std::optional<TaskDueDateFilter> range) {
                       if (!watch.alive() || !range) return;
                       tasks_.selectDueDateFilter(*range);
                       chosen();
                     });
}

void TasksLeftMenu::openAiTools() {
  auto tools = aiToolsContext<TaskAiToolsContext>();
  tools.tasks = aiTarget_.get();
  showTaskAiToolsDialog(*this, std::move(tools));
}

}  // namespace quorvel::ui
