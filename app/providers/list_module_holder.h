#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/state/record_changes.h"
#include "app/models/task_list.h"
#include "app/models/task_tag.h"
#include "app/providers/list_holder_edits.h"
#include "app/providers/module_data_holder.h"
#include "app/providers/project_scope.h"

namespace quorvel {

class DateTime;
class PreferenceStore;
class ProjectsProvider;

// The read side of a module holder with lists and tags (tasks, notes, documents): the lists and
// tags, the records of the scope (the selected project, a tag filter, every record when no list is
// selected, else the selected list, tried in that order), the selected list kept valid and across
// starts, the projects holder's tie, and the reload that notifies with the records added, changed
// or removed. `Holder` derives from this, befriends it and has
//   kDefaultListColor, kSelectedListKey
//   kReadForProject, kReadWithTags, kReadAll, kReadForList   the repository's scope reads
//   resetFilters()             clears the filters a list choice ends (the tag filter and its own)
//   handleProjectsChanged()    after the projects holder's change
//   readScope()                (optional) the scope's records, read otherwise than the kRead…
//                              members do; the reload then uses it and kReadForList can go
// The definitions are in list_module_holder_impl.h, instantiated once by each holder.
template <typename Holder, typename Repository, typename Record>
class ListModuleHolder : public RecordChangeNotifier,
                         public ModuleDataHolder,
                         public ListHolderEdits<Holder> {
 public:
  using RecordPtr = std::shared_ptr<const Record>;
  using ListPtr = std::shared_ptr<const TaskList>;
  using TagPtr = std::shared_ptr<const TaskTag>;

  Repository& repository() const { return *repository_; }

  bool isInitialized() const { return initialized_; }
  std::optional<std::string> selectedProjectId() const { return projects_.selectedProjectId(); }
  bool projectViewActive() const { return selectedProjectId().has_value(); }
  bool tagViewActive() const { return !tagFilter_.empty(); }
  const std::optional<std::string>& selectedListId() const { return selectedListId_; }
  // None also for an archived or deleted list.
  ListPtr selectedList() const;
  // Active lists by sort order.
  const std::vector<ListPtr>& lists() const { return lists_; }
  const std::vector<TagPtr>& tags() const { return tags_; }
  std::vector<ListPtr> archivedLists() const { return repository_->getArchivedLists(); }
  const std::vector<std::string>& tagFilter() const { return tagFilter_; }

  void bindProjectsProvider(ProjectsProvider* projects);
  // Stops listening to the projects holder.
  void dispose() { projects_.unbind(); }
  void pruneDeletedData(const DateTime& now);
  void reloadFromRepository() { reloadAndNotify(); }

  // ModuleDataHolder.
  bool hasMeaningfulLocalData() const override;

 protected:
  friend class ListHolderEdits<Holder>;

  ListModuleHolder(std::unique_ptr<Repository> repository, PreferenceStore* preferences)
      : repository_(std::move(repository)), preferences_(preferences) {}

  PreferenceStore& preferences() const;
  // Re-reads lists, tags and the scope's records; does not notify.
  RecordChanges reload();
  void reloadAndNotify() { notifyListeners(reload()); }
  void notifySince(const std::vector<RecordPtr>& before) {
    notifyListeners(diffRecords(before, loaded_));
  }
  void writeSelectedListId();
  void ensureAvailableListSelection(bool selectFirst, bool createDefaultIfEmpty);
  // After the store opened: the lists and tags, the stored selection kept valid (the inbox made
  // when there is no list and `createDefaultIfEmpty`), the scope read; notifies.
  void restoreListSelection(bool createDefaultIfEmpty);
  // After a change of scope: reload and notify, or let the projects holder's change do it.
  void applyScopeChange();
  // After an exchange or a prune: reload, keep the selection valid (no list chosen when none is
  // selected), notify.
  void settleAfterStoreChange(bool createDefaultIfEmpty);
  // After a list went: reload, keep a list selected (the inbox when none is left), notify.
  void afterListRemoved(bool wasSelected);
  // The records in their new order, numbered from zero: shown at once, then stored through
  // `store` (the repository's reorder), reloaded and notified.
  template <typename Store>
  void storeOrder(const std::vector<RecordPtr>& records, Store store);
  // After the store was emptied: lists, tags, records, selection and tag filter go. Returns the
  // records shown before, for notifySince.
  std::vector<RecordPtr> forgetListState();

  // Defaults of the hooks that `Holder` may hide.
  void resetFilters() { tagFilter_.clear(); }
  void handleProjectsChanged() {
    if (initialized_) reloadAndNotify();
  }

  std::unique_ptr<Repository> repository_;
  PreferenceStore* preferences_;
  ProjectScope projects_;
  std::vector<ListPtr> lists_;
  std::vector<TagPtr> tags_;
  // The scope's records as last read, before narrowing and sorting.
  std::vector<RecordPtr> loaded_;
  std::optional<std::string> selectedListId_;
  std::vector<std::string> tagFilter_;
  bool initialized_ = false;

 private:
  Holder& holder() { return static_cast<Holder&>(*this); }
  void selectListAndClearFilters(const std::string& listId);
};

}  // namespace quorvel
