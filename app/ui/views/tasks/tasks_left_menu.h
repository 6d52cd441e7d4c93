#pragma once

#include <memory>
#include <string_view>

#include "app/providers/tasks/tasks_provider.h"
#include "app/ui/views/common/module_left_menu.h"

namespace quorvel {
class TasksProviderAiTarget;
}  // namespace quorvel

namespace quorvel::ui {

// What the tasks menu asks of the shell (see `ModuleLeftMenuHooks`).
struct TasksLeftMenuHooks : ModuleLeftMenuHooks {};

// The left menu of the tasks module: the lists, archived lists, All Tasks and Add list, the
// due-date, Today, project and tag scopes, search and the task assistant tools. The menu is
// docked, so an answer that comes after one of its dialogs closed always finds it.
class TasksLeftMenu : public ModuleLeftMenu {
 public:
  // Keys of the module's own entries (the others are the common menu's).
  static constexpr std::string_view kAllTasks = "__all_tasks__";
  static constexpr std::string_view kAddList = "__add_list__";
  static constexpr std::string_view kDueFilter = "__due_filter__";

  TasksLeftMenu(TasksProvider& tasks, ProjectsProvider& projects, const CatalogHolder& catalog,
                TasksLeftMenuHooks hooks = {}, AccountProvider* account = nullptr);
  ~TasksLeftMenu() override;

  void chooseAllTasks() { chooseAll(); }
  void showDueFilterDialog();

 protected:
  bool moduleScopeChosen() const override;
  void openAiTools() override;

 private:
  TasksProvider& tasks_;
  std::unique_ptr<TasksProviderAiTarget> aiTarget_;
};

}  // namespace quorvel::ui
