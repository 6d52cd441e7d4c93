/*
 * Joins the tasks view, the options menu, the left menu and the task sheet into one module page
 * over a shared tasks holder. The view asks for a sheet through callbacks that end in `openSheet`,
 * which allows one open sheet at a time. The options menu reads and changes the holder through the
 * small forwarding methods at the end. `forMainView` is the way the main view's holders are turned
 * into the services, pull actions and menu that the page needs.
 */
#include "app/ui/views/tasks/tasks_module_page.h"

#include <utility>

#include "app/defines/layout_rules.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/notifications_provider.h"
#include "app/providers/projects_provider.h"
#include "app/ui/components/common/desktop_facades.h"
#include "app/ui/views/common/main_view_holders.h"
#include "app/ui/views/tasks/tasks_left_menu.h"

namespace quorvel::ui {

// The options menu's choices and the holder's values are listed in the same order.
static_assert(static_cast<int>(TaskViewOption::boardLayout) ==
              static_cast<int>(TaskViewLayout::board));
// The getters and setters below convert between these enums by number, so a value added to one has
// to take the same place in the other.
static_assert(static_cast<int>(ListSortOption::addedDesc) ==
              static_cast<int>(TaskSortOrder::addedDesc));

// The base class is built first and reads `services` before it is moved. The view and the options
// menu then use `services_`, which therefore has to stay declared ahead of them.
TasksModulePage::TasksModulePage(TaskDetailServices services, const ProjectPickerServices* projects,
                                 TasksPagePullActions pull)
    : ListModulePage(services.tasks, services.projects, "tasks-left-menu"),
      services_(std::move(services)),
      view_(TasksViewContext{services_.tasks, services_.catalog,
                             [this](const TaskPtr& task) { openSheet(task, std::nullopt); },
                             [this](const std::string& listId) { openSheet(nullptr, listId); },
                             std::move(pull.showSearch), pull.sync}),
      options_(*this, services_.catalog) {
  options_.actions().attach(view_);
  followChanges();
  if (projects != nullptr) {
    projectView_ = std::make_unique<ProjectViewEntry>(AppModule::tasks, *projects);
    projectView_->set_margin_top(static_cast<int>(appTopBarHeight));
    leftMenu_.pack_start(*projectView_, false, false);
    projectView_->show();
  }
}

// The header only forward-declares the left menu's class, so the destructor that deletes
// `ownedMenu_` has to be defined where the class is complete.
TasksModulePage::~TasksModulePage() = default;

// The tasks holder is dereferenced at once and must be set. Notifications and projects may be
// null: the sheet then gets no permission request, or the page is returned without a menu of its
// own.
std::unique_ptr<TasksModulePage> TasksModulePage::forMainView(const MainViewHolders& holders,
                                                              const CatalogHolder& catalog) {
  TaskDetailServices sheet{*holders.tasks, catalog, holders.projects};
  sheet.projectClearers = holders.projectClearers;
  sheet.links = holders.links;
  sheet.navigation = &holders.navigation;
  sheet.templates = holders.templates;
  if (holders.notifications != nullptr) {
    sheet.requestNotificationPermission = [notifications = holders.notifications] {
      return notifications->requestPermissionFromUser();
    };
  }
  sheet.session = sessionTokenOf(holders.auth);
  // A long pull opens the search the main view sets over its pages.
  auto page = std::make_unique<TasksModulePage>(std::move(sheet), nullptr,
                                                TasksPagePullActions{holders.sync, {}});
  page->lookUpDesktop_ = [](TaskDetailServices& services) {
    services.fileDialog = desktopFileDialog();
    services.opener = desktopUrlOpener();
  };
  page->view_.setQuickCapture([&navigation = holders.navigation] { navigation.openCapture(); });
  if (holders.projects == nullptr) return page;
  TasksLeftMenuHooks hooks;
  fillModuleMenuHooks(hooks, holders, AppModule::tasks);
  page->ownedMenu_ = std::make_unique<TasksLeftMenu>(*holders.tasks, *holders.projects, catalog,
                                                     std::move(hooks), holders.account);
  page->setLeftMenu(*page->ownedMenu_);
  return page;
}

void TasksModulePage::setLeftMenu(Gtk::Widget& menu) {
  ListModulePage::setLeftMenu(menu);
  // Destroying the entry also takes it out of its container, so the project view entry and the
  // module's menu do not stay side by side.
  projectView_.reset();
}

std::string TasksModulePage::title(const AppLocalizations& l10n) const {
  const TasksProvider& tasks = services_.tasks;
  // A due filter decides the title before any other scope is looked at. Further down, a selected
  // list id whose list cannot be found falls back to the All Tasks text.
  if (tasks.dueDateFilter()) return taskDueDateFilterDisplayLabel(l10n, tasks.dueDateFilter());
  return scopeTitle(l10n, [&] {
    auto list = tasks.selectedListId() ? tasks.selectedList() : nullptr;
    return list ? list->name : l10n.allTasks();
  });
}

std::optional<std::size_t> TasksModulePage::count() const {
  return services_.tasks.activeCount();
}

// Searches the whole repository, so a task outside the current scope or filter is found too. True
// means that the task exists; while another sheet is open, `openSheet` leaves that one in place.
bool TasksModulePage::openItem(std::string_view id) {
  for (const auto& task : services_.tasks.repository().getAllTasks()) {
    if (task->id != id) continue;
    openSheet(task, std::nullopt);
    return true;
  }
  return false;
}

// A task without a list id opens that task; a null task with a list id starts a new one in that
// list.
void TasksModulePage::openSheet(TaskPtr task, std::optional<std::string> listId) {
  if (sheet_ && sheet_->isOpen()) return;
  // The exchange empties the member before the function runs, so the desktop lookup happens once,
  // ahead of the first sheet.
  if (lookUpDesktop_) std::exchange(lookUpDesktop_, nullptr)(services_);
  sheet_ = TaskDetailSheet::show(view_, services_, std::move(task), std::move(listId));
}

TaskViewOption TasksModulePage::viewLayout() const {
  return static_cast<TaskViewOption>(services_.tasks.viewLayout());
}

void TasksModulePage::setViewLayout(TaskViewOption layout) {
  services_.tasks.setViewLayout(static_cast<TaskViewLayout>(layout));
}

ListSortOption TasksModulePage::sortOrder() const {
  return static_cast<ListSortOption>(services_.tasks.sortOrder());
}

void TasksModulePage::setSortOrder(ListSortOption order) {
  services_.tasks.setSortOrder(static_cast<TaskSortOrder>(order));
}

void TasksModulePage::expandAll() { services_.tasks.expandAll(); }
void TasksModulePage::collapseAll() { services_.tasks.collapseAll(); }
bool TasksModulePage::showCompleted() const { return services_.tasks.showCompleted(); }
void TasksModulePage::toggleShowCompleted() { services_.tasks.toggleShowCompleted(); }
bool TasksModulePage::canFilterByAssignee() const { return services_.tasks.canFilterByAssignee(); }
bool TasksModulePage::assignedToMeOnly() const { return services_.tasks.assignedToMeOnly(); }
void TasksModulePage::setAssignedToMeOnly(bool only) { services_.tasks.setAssignedToMeOnly(only); }

}  // namespace quorvel::ui
