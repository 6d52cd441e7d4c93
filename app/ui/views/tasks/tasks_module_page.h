#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "app/ui/components/tasks/task_detail_sheet.h"
#include "app/ui/shell/module_menus.h"
#include "app/ui/shell/project_view_entry.h"
#include "app/ui/views/common/module_page_shell.h"
#include "app/ui/views/tasks/tasks_view.h"

namespace quorvel::ui {

struct MainViewHolders;
class TasksLeftMenu;

// What pulling the tasks page starts: the sync holder's pass (a short pull), the global search
// (a long one).
struct TasksPagePullActions {
  SyncProvider* sync = nullptr;
  std::function<void()> showSearch = {};
};

// The tasks module in the main view: its page, its left menu slot, the scope title with the
// count of open tasks, the options menu over the holder and the task sheet.
class TasksModulePage : public ListModulePage<TasksProvider>, public TaskOptionsTarget {
 public:
  // `services` also serve the task sheet (projects, file dialog, opener).
  // With `projects`, the left menu carries the project view entry until the module's own menu
  // is given.
  explicit TasksModulePage(TaskDetailServices services,
                           const ProjectPickerServices* projects = nullptr,
                           TasksPagePullActions pull = {});
  ~TasksModulePage() override;
  // The page of the main view, with its left menu over what the main view's holders offer.
  static std::unique_ptr<TasksModulePage> forMainView(const MainViewHolders& holders,
                                                      const CatalogHolder& catalog);

  Gtk::Widget& page() override { return view_; }
  // The module's menu in place of the project view entry.
  void setLeftMenu(Gtk::Widget& menu);
  // The due filter, the project, the tag view, the list, or all tasks.
  std::string title(const AppLocalizations& l10n) const override;
  // The open tasks.
  std::optional<std::size_t> count() const override;
  void showOptions(Gtk::Widget& anchor) override { options_.show(anchor); }
  bool openItem(std::string_view id) override;

  TasksView& view() { return view_; }
  TaskOptionsMenu& optionsMenu() { return options_; }
  // The open sheet, if any (tests).
  DialogHandle<bool>* openSheet() const { return sheet_.get(); }

  // TaskOptionsTarget.
  TaskViewOption viewLayout() const override;
  void setViewLayout(TaskViewOption layout) override;
  ListSortOption sortOrder() const override;
  void setSortOrder(ListSortOption order) override;
  void expandAll() override;
  void collapseAll() override;
  bool showCompleted() const override;
  void toggleShowCompleted() override;
  bool canFilterByAssignee() const override;
  bool assignedToMeOnly() const override;
  void setAssignedToMeOnly(bool only) override;

 private:
  void openSheet(TaskPtr task, std::optional<std::string> listId);

  TaskDetailServices services_;
  // Fills in what the first sheet takes from the desktop (the main view's page): the plugins
  // behind it open then, not on the way to the first page.
  std::function<void(TaskDetailServices&)> lookUpDesktop_;
  TasksView view_;
  std::unique_ptr<ProjectViewEntry> projectView_;
  std::unique_ptr<TasksLeftMenu> ownedMenu_;
  TaskOptionsMenu options_;
  std::shared_ptr<DialogHandle<bool>> sheet_;
};

}  // namespace quorvel::ui
