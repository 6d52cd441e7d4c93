/*
 * Keeps a holder's lists, tags, loaded records and selected list in step with its repository.
 * reload() is the central read: it replaces all three collections and returns the difference in
 * records, without notifying. Functions that may have to change the selection reload first, let
 * ensureAvailableListSelection correct it, which can reload again, and then notify once against
 * the records held at the start. Calls that go through holder() reach the derived class's own
 * hooks where it hides the defaults.
 */
#pragma once

// The definitions of list_module_holder.h, for the .cc file of each holder, which instantiates them.

#include <map>
#include <utility>

#include "app/common/time/date_time.h"
#include "app/models/copy_rules.h"
#include "app/repositories/tasks/tasks_repository.h"
#include "app/providers/list_module_holder.h"
#include "app/providers/list_selection.h"
#include "app/services/preferences/preference_store.h"

namespace quorvel {

template <typename Holder, typename Repository, typename Record>
typename ListModuleHolder<Holder, Repository, Record>::ListPtr
ListModuleHolder<Holder, Repository, Record>::selectedList() const {
  return listWithId(lists_, selectedListId_);
}

template <typename Holder, typename Repository, typename Record>
void ListModuleHolder<Holder, Repository, Record>::bindProjectsProvider(
    ProjectsProvider* projects) {
  if (!projects_.bind(projects, [this] { holder().handleProjectsChanged(); })) return;
  // A holder already running takes up the new projects holder at once; before that there is
  // nothing loaded to refresh.
  if (initialized_) holder().handleProjectsChanged();
}

template <typename Holder, typename Repository, typename Record>
void ListModuleHolder<Holder, Repository, Record>::pruneDeletedData(const DateTime& now) {
  repository_->pruneDeletedData(now);
  // A prune never makes an inbox, even when no list is left.
  settleAfterStoreChange(false);
}

template <typename Holder, typename Repository, typename Record>
bool ListModuleHolder<Holder, Repository, Record>::hasMeaningfulLocalData() const {
  // The order matters: records are read only once the repository is initialized. Lists and tags
  // without records do not count.
  return repository_->isInitialized() && !((*repository_).*Holder::kReadAll)().empty();
}

template <typename Holder, typename Repository, typename Record>
PreferenceStore& ListModuleHolder<Holder, Repository, Record>::preferences() const {
  return preferences_ != nullptr ? *preferences_ : preferenceStore();
}

template <typename Holder, typename Repository, typename Record>
RecordChanges ListModuleHolder<Holder, Repository, Record>::reload() {
  lists_ = repository_->getLists();
  tags_ = repository_->getTags();
  // The old records are moved out before the read, so they can be compared with the new ones
  // below.
  std::vector<RecordPtr> before = std::move(loaded_);
  if constexpr (requires(Holder& self) { self.readScope(); }) {
    loaded_ = holder().readScope();
  } else {
    loaded_ = scopeRecords(*repository_, selectedProjectId(), tagFilter_, selectedListId_,
                           Holder::kReadForProject, Holder::kReadWithTags, Holder::kReadAll,
                           [this](const std::string& listId) {
                             return ((*repository_).*Holder::kReadForList)(listId);
                           });
  }
  return diffRecords(before, loaded_);
}

template <typename Holder, typename Repository, typename Record>
void ListModuleHolder<Holder, Repository, Record>::writeSelectedListId() {
  // Qualified because this member hides the free function of the same name.
  quorvel::writeSelectedListId(preferences(), Holder::kSelectedListKey, selectedListId_);
}

template <typename Holder, typename Repository, typename Record>
void ListModuleHolder<Holder, Repository, Record>::selectListAndClearFilters(
    const std::string& listId) {
  // Filters go before the reload, as a tag filter would win over the list in the scope read. The
  // changes reload() returns are dropped here; notifying is left to the callers.
  holder().resetFilters();
  selectedListId_ = listId;
  writeSelectedListId();
  reload();
}

template <typename Holder, typename Repository, typename Record>
void ListModuleHolder<Holder, Repository, Record>::ensureAvailableListSelection(
    bool selectFirst, bool createDefaultIfEmpty) {
  // Judges by lists_, so callers read that first. With lists a and b, c selected and no project
  // view, the answer is selectFirst and a is chosen. With no lists and no default wanted, the
  // selection stays as it is.
  switch (listSelectionFix(lists_, selectedListId_, projectViewActive(), selectFirst,
                           createDefaultIfEmpty)) {
    case ListSelectionFix::keep:
      return;
    case ListSelectionFix::forget:
      // Only the memory is cleared: the stored choice remains for the next start. No reload is
      // needed for the shared scope read, which takes the project before any list.
      selectedListId_.reset();
      return;
    case ListSelectionFix::selectFirst:
      selectListAndClearFilters(lists_.front()->id);
      return;
    case ListSelectionFix::createInbox:
      // The reload inside also brings the new inbox into lists_.
      selectListAndClearFilters(
          repository_->createList(Holder::kDefaultListColor, defaultInboxListName())->id);
      return;
  }
}

template <typename Holder, typename Repository, typename Record>
void ListModuleHolder<Holder, Repository, Record>::restoreListSelection(
    bool createDefaultIfEmpty) {
  lists_ = repository_->getLists();
  tags_ = repository_->getTags();
  // Checked against the lists just read, so a stored id that is no longer among them is passed
  // over and the first list is chosen below.
  if (auto stored = storedListId(preferences(), Holder::kSelectedListKey, lists_)) {
    selectedListId_ = stored;
  }
  ensureAvailableListSelection(true, createDefaultIfEmpty);
  reloadAndNotify();
}

template <typename Holder, typename Repository, typename Record>
void ListModuleHolder<Holder, Repository, Record>::applyScopeChange() {
  if (projects_.leave()) return;
  reloadAndNotify();
}

template <typename Holder, typename Repository, typename Record>
void ListModuleHolder<Holder, Repository, Record>::settleAfterStoreChange(
    bool createDefaultIfEmpty) {
  // A copy, because reload() may run twice here and each run replaces loaded_. The difference from
  // the second run alone would miss what the first one changed.
  const std::vector<RecordPtr> before = loaded_;
  reload();
  ensureAvailableListSelection(false, createDefaultIfEmpty);
  notifySince(before);
}

template <typename Holder, typename Repository, typename Record>
void ListModuleHolder<Holder, Repository, Record>::afterListRemoved(bool wasSelected) {
  const std::vector<RecordPtr> before = loaded_;
  reload();
  // With nothing selected, wasSelected is false, so the view of all records stays while lists
  // remain.
  ensureAvailableListSelection(wasSelected, true);
  notifySince(before);
}

template <typename Holder, typename Repository, typename Record>
template <typename Store>
void ListModuleHolder<Holder, Repository, Record>::storeOrder(
    const std::vector<RecordPtr>& records, Store store) {
  std::vector<RecordPtr> placed;
  placed.reserve(records.size());
  std::map<std::string, RecordPtr> byId;
  for (size_t i = 0; i < records.size(); ++i) {
    // Records are shared and const, so the position goes into a copy: c, a, b get 0, 1, 2.
    auto copy = editedCopy(*records[i],
                           [&](Record& edited) { edited.sortOrder = static_cast<int64_t>(i); });
    byId[copy->id] = copy;
    placed.push_back(std::move(copy));
  }
  // The screen shows the new order before anything is written.
  const std::vector<RecordPtr> before = loaded_;
  // Replaced in place: records outside the given order stay as they are, and placed ones not
  // loaded are stored without being shown.
  for (auto& entry : loaded_) {
    auto found = byId.find(entry->id);
    if (found != byId.end()) entry = found->second;
  }
  notifySince(before);
  store(*repository_, placed);
  reloadAndNotify();
}

template <typename Holder, typename Repository, typename Record>
std::vector<typename ListModuleHolder<Holder, Repository, Record>::RecordPtr>
ListModuleHolder<Holder, Repository, Record>::forgetListState() {
  std::vector<RecordPtr> before = std::move(loaded_);
  lists_.clear();
  // A moved-from vector is emptied explicitly, so that a later notifySince compares the returned
  // records with none. The stored selection is not touched.
  loaded_.clear();
  tags_.clear();
  selectedListId_.reset();
  tagFilter_.clear();
  return before;
}

}  // namespace quorvel
