/*
 * Serves the tasks on view from the records the base class keeps in loaded_, and holds the filters
 * and view choices that shape them. Each read runs forEachInScope over loaded_, then sorts and
 * splits a fresh vector, so a change of order or layout only has to notify. A change of list, tag
 * or due-date filter goes through applyScopeChange instead. init has to finish its repository step
 * before project changes have an effect, and clearLocalData puts the view choices back to their
 * defaults.
 */
#include "app/providers/tasks/tasks_provider.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"
#include "app/providers/list_module_holder_impl.h"
#include "app/providers/list_module_sync.h"
#include "app/providers/list_selection.h"
#include "app/providers/sync_collaborators.h"
#include "app/repositories/view_preferences.h"
#include "app/services/preferences/preference_store.h"

namespace quorvel {

namespace {

// A blank address becomes an empty string, not none, which is why the readers of accountEmail_
// test for both.
std::optional<std::string> normalizedOwnerEmail(const std::optional<std::string>& email) {
  if (!email) return std::nullopt;
  return toLowerCase(trimUnicode(*email));
}

// Every order uses a stable sort, so tasks with equal keys keep the sequence they were loaded in.
void sortTasks(std::vector<TaskPtr>& tasks, TaskSortOrder order) {
  // Dated tasks first in either direction, so the undated ones never lead a due-date order.
  auto byDue = [](bool ascending) {
    return [ascending](const TaskPtr& a, const TaskPtr& b) {
      // When just one of the two has a date, that one comes first whatever the direction. Two
      // undated tasks then compare as equal, which the strict ordering of the sort requires.
      if (a->dueDate.has_value() != b->dueDate.has_value()) return a->dueDate.has_value();
      if (!a->dueDate) return false;
      return ascending ? a->dueDate->isBefore(*b->dueDate) : a->dueDate->isAfter(*b->dueDate);
    };
  };
  switch (order) {
    case TaskSortOrder::manual:
      std::stable_sort(tasks.begin(), tasks.end(), [](const TaskPtr& a, const TaskPtr& b) {
        return a->sortOrder < b->sortOrder;
      });
      return;
    case TaskSortOrder::dueDateAsc:
      std::stable_sort(tasks.begin(), tasks.end(), byDue(true));
      return;
    case TaskSortOrder::dueDateDesc:
      std::stable_sort(tasks.begin(), tasks.end(), byDue(false));
      return;
    case TaskSortOrder::alphaAsc:
      std::stable_sort(tasks.begin(), tasks.end(), [](const TaskPtr& a, const TaskPtr& b) {
        return compareUtf16(a->text, b->text) < 0;
      });
      return;
    case TaskSortOrder::alphaDesc:
      std::stable_sort(tasks.begin(), tasks.end(), [](const TaskPtr& a, const TaskPtr& b) {
        return compareUtf16(a->text, b->text) > 0;
      });
      return;
    case TaskSortOrder::addedAsc:
      std::stable_sort(tasks.begin(), tasks.end(), [](const TaskPtr& a, const TaskPtr& b) {
        return a->createdAt.isBefore(b->createdAt);
      });
      return;
    case TaskSortOrder::addedDesc:
      std::stable_sort(tasks.begin(), tasks.end(), [](const TaskPtr& a, const TaskPtr& b) {
        return a->createdAt.isAfter(b->createdAt);
      });
      return;
  }
}

}  // namespace

TasksProvider::TasksProvider(std::unique_ptr<TasksRepository> repository,
                             PreferenceStore* preferences, std::unique_ptr<SyncedFileAccess> files)
    : ListModuleHolder(repository ? std::move(repository) : std::make_unique<TasksRepository>(),
                       preferences),
      files_(files ? std::move(files) : std::make_unique<SyncedFileAccess>()) {}

TasksProvider::~TasksProvider() { lifetime_.cancel(); }

// Matches the extern declaration in the header: other sources link to this instantiation instead
// of making their own.
template class ListModuleHolder<TasksProvider, TasksRepository, TaskItem>;

// ---- Read side

template <typename Visit>
void TasksProvider::forEachInScope(Visit visit) const {
  // accountEmail_ is kept in lower case, so just the task's side is lowered in the comparison
  // below. A task without an assignee never passes this filter.
  const bool byAssignee = assignedToMeOnly() && accountEmail_ && !accountEmail_->empty();
  auto offer = [&](const TaskPtr& task) {
    if (byAssignee &&
        (!task->assigneeEmail || toLowerCase(*task->assigneeEmail) != *accountEmail_))
      return;
    visit(task);
  };
  // A project view takes loaded_ whole and leaves the due-date filter unapplied. Without a
  // due-date filter, a tag filter or a missing list selection does the same. The last branch is
  // therefore reached only with a selected list, which its dereference depends on.
  if (projectViewActive() || (!dueDateFilter_ && (!tagFilter_.empty() || !selectedListId_))) {
    for (const auto& task : loaded_) offer(task);
  } else if (dueDateFilter_) {
    // Read once, so a pass that runs across midnight judges all tasks against the same day.
    const DateTime now = DateTime::now();
    for (const auto& task : loaded_) {
      if (matchesDueDateFilterAt(task->dueDate, *dueDateFilter_, now)) offer(task);
    }
  } else {
    for (const auto& task : loaded_) {
      if (task->listId == *selectedListId_) offer(task);
    }
  }
}

// splitTasks and activeCount both ask here, which keeps the count equal to the length of the
// active list.
bool TasksProvider::showsAsActive(const TaskItem& task) const {
  return !task.completed || recentlyCompletedIds_.contains(task.id);
}

std::vector<TaskPtr> TasksProvider::tasks() const {
  std::vector<TaskPtr> base;
  forEachInScope([&](const TaskPtr& task) { base.push_back(task); });
  sortTasks(base, sortOrder_);
  return base;
}

std::vector<TaskPtr> TasksProvider::activeTasks() const { return splitTasks().active; }

std::vector<TaskPtr> TasksProvider::completedTasks() const { return splitTasks().completed; }

TasksProvider::SplitTasks TasksProvider::splitTasks() const {
  SplitTasks split;
  // tasks() answers a vector of its own, so moving the pointers out leaves loaded_ untouched. It
  // is already sorted, and both halves keep that order.
  for (auto& task : tasks()) {
    (showsAsActive(*task) ? split.active : split.completed).push_back(std::move(task));
  }
  return split;
}

std::size_t TasksProvider::activeCount() const {
  std::size_t count = 0;
  forEachInScope([&](const TaskPtr& task) { count += showsAsActive(*task) ? 1 : 0; });
  return count;
}

std::vector<TaskPtr> TasksProvider::allTasks() const { return repository_->getAllTasks(); }

std::vector<TaskPtr> TasksProvider::tasksForList(const std::string& listId) const {
  return recordsInList(loaded_, listId);
}

// Looks through the loaded scope without the due-date or assignee filter. Completed tasks count
// too, as do those whose time today has already passed.
std::vector<TaskPtr> TasksProvider::dueToday() const {
  const DateTime now = DateTime::now();
  std::vector<TaskPtr> found;
  for (const auto& task : loaded_) {
    if (matchesDueDateFilterAt(task->dueDate, TaskDueDateFilter::today, now)) {
      found.push_back(task);
    }
  }
  return found;
}

bool TasksProvider::canFilterByAssignee() const {
  if (!accountEmail_ || accountEmail_->empty()) return false;
  auto list = selectedList();
  return list && (list->isShared || list->isSharedSubscriber());
}

void TasksProvider::setAssignedToMeOnly(bool value) {
  if (assignedToMeOnly_ == value) return;
  // The wish is stored even when the current list cannot be filtered by assignee;
  // assignedToMeOnly() checks that again on each read.
  assignedToMeOnly_ = value;
  notifyListeners();
}

// Neither reloads nor notifies; that is left to the caller.
void TasksProvider::resetFilters() {
  dueDateFilter_.reset();
  tagFilter_.clear();
}

// ---- Start and bindings

Task<void> TasksProvider::init(bool createDefaultIfEmpty) {
  notifyListeners();
  co_await repository_->init();
  initialized_ = true;
  const PreferenceStore& store = preferences();
  viewLayout_ =
      readViewPreference(kTasksViewLayoutKey, kTaskViewLayouts, TaskViewLayout::list, store);
  sortOrder_ =
      readViewPreference(kTasksSortOrderKey, kTaskSortOrders, TaskSortOrder::manual, store);
  showCompleted_ = readViewFlag(store);
  // Remembered during the start, so the first handleProjectsChanged compares against the real
  // project and does not take an unchanged one for a switch, which would end the assignee filter.
  lastProjectId_ = selectedProjectId();
  restoreListSelection(createDefaultIfEmpty);
}

Task<void> TasksProvider::initLocalData(InitOptions options) {
  co_await init(options.createDefaults);
}

void TasksProvider::handleProjectsChanged() {
  // Before init has opened the repository there is nothing to reload, so earlier project changes
  // are dropped.
  if (!initialized_) return;
  auto project = selectedProjectId();
  if (project != lastProjectId_) {
    lastProjectId_ = project;
    assignedToMeOnly_ = false;
  }
  // Runs for the same project too; only the assignee filter depends on the selection having
  // changed.
  reloadAndNotify();
}

void TasksProvider::bindAccountEmail(std::optional<std::string> email) {
  auto normalized = normalizedOwnerEmail(email);
  // Compared after normalizing, so a difference in letter case or surrounding blanks alone does
  // not notify.
  if (normalized == accountEmail_) return;
  accountEmail_ = std::move(normalized);
  if (!accountEmail_ || accountEmail_->empty()) assignedToMeOnly_ = false;
  notifyListeners();
}

// ---- Scope and view choices

void TasksProvider::selectList(std::optional<std::string> listId) {
  // List, tag and due-date choices replace one another: each of the three selectors clears the
  // other two before the scope is applied.
  assignedToMeOnly_ = false;
  dueDateFilter_.reset();
  tagFilter_.clear();
  selectedListId_ = std::move(listId);
  // Must follow the assignment above, as it takes no argument. The tag and due-date selectors drop
  // the list without making this call.
  writeSelectedListId();
  applyScopeChange();
}

void TasksProvider::selectTagFilter(std::vector<std::string> tagIds) {
  assignedToMeOnly_ = false;
  dueDateFilter_.reset();
  // An empty vector means no tag filter; with the list cleared as well, forEachInScope then passes
  // on everything loaded.
  tagFilter_ = std::move(tagIds);
  selectedListId_.reset();
  applyScopeChange();
}

void TasksProvider::selectDueDateFilter(std::optional<TaskDueDateFilter> filter) {
  assignedToMeOnly_ = false;
  dueDateFilter_ = filter;
  tagFilter_.clear();
  selectedListId_.reset();
  applyScopeChange();
}

void TasksProvider::setSortOrder(TaskSortOrder order) {
  assignedToMeOnly_ = false;
  sortOrder_ = order;
  writeViewPreference(kTasksSortOrderKey, order, preferences());
  notifyListeners();
}

void TasksProvider::setViewLayout(TaskViewLayout layout) {
  assignedToMeOnly_ = false;
  viewLayout_ = layout;
  writeViewPreference(kTasksViewLayoutKey, layout, preferences());
  notifyListeners();
}

void TasksProvider::toggleShowCompleted() {
  assignedToMeOnly_ = false;
  showCompleted_ = !showCompleted_;
  writeViewFlag(showCompleted_, preferences());
  notifyListeners();
}

void TasksProvider::collapseAll() {
  // The sign carries the command and the size grows with each call, so repeated commands still
  // differ: from 3, collapsing gives -4, collapsing again -5, and expanding then gives 6.
  subtaskExpansionSignal_ = -(std::abs(subtaskExpansionSignal_) + 1);
  notifyListeners();
}

void TasksProvider::expandAll() {
  subtaskExpansionSignal_ = std::abs(subtaskExpansionSignal_) + 1;
  notifyListeners();
}

// ---- Sync, trash and wipe

Task<DateTime> TasksProvider::synchronize(std::string token, std::optional<DateTime> cursor,
                                          bool fullResync, SyncCancellationTest isCancelled,
                                          std::string tokenType) {
  DateTime next = co_await repository_->synchronize(std::move(token), cursor, fullResync,
                                                    std::move(isCancelled), std::move(tokenType));
  // Reached only when the exchange succeeds; a failure leaves through the co_await above and skips
  // it.
  settleAfterStoreChange(fullResync);
  co_return next;
}

Task<void> TasksProvider::clearLocalData() {
  // The store is wiped first, so a failure here leaves the view state and the stored choices as
  // they were.
  co_await repository_->clearLocalData();
  // Keeps the records shown until now, which notifySince needs at the end. It comes last so that
  // listeners find all defaults already in place.
  const std::vector<TaskPtr> before = forgetListState();
  dueDateFilter_.reset();
  sortOrder_ = TaskSortOrder::manual;
  viewLayout_ = TaskViewLayout::list;
  showCompleted_ = true;
  clearViewPreference(kTasksSortOrderKey, preferences());
  clearViewPreference(kTasksViewLayoutKey, preferences());
  clearViewPreference(kTasksShowCompletedKey, preferences());
  subtaskExpansionSignal_ = 0;
  recentlyCompletedIds_.clear();
  notifySince(before);
}

std::shared_ptr<SyncModuleHolder> tasksSyncModule(TasksProvider& tasks) {
  return listModuleSyncHolder("tasks", tasks);
}

}  // namespace quorvel
