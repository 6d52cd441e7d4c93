/*
 * Carries out edits of lists, tags and project references for a holder. An edit goes to the
 * holder's repository, then the holder reads its data again and tells its listeners; reorderLists
 * instead shows the new order before storing it. Nothing is kept here: the functions work through
 * holder() on the repository, the selected list and the tag filter of the derived class. Archiving
 * a list or deleting a tag mends the selection or filter before the reload, while removing a list
 * leaves that to afterListRemoved.
 */
#pragma once

// The definitions of list_holder_edits.h, for the .cc file of each holder, which instantiates them.

#include <utility>

#include "app/common/state/reorder.h"
#include "app/models/copy_rules.h"
#include "app/providers/list_holder_edits.h"
#include "app/providers/list_selection.h"

namespace quorvel {

template <typename Holder>
typename ListHolderEdits<Holder>::ListPtr ListHolderEdits<Holder>::createList(
    const std::string& name) {
  auto list = holder().repository_->createList(Holder::kDefaultListColor, name);
  holder().reloadAndNotify();
  return list;
}

template <typename Holder>
void ListHolderEdits<Holder>::updateList(const TaskList& list) {
  holder().repository_->updateList(list);
  holder().reloadAndNotify();
}

template <typename Holder>
void ListHolderEdits<Holder>::setListBackground(const TaskList& list,
                                                std::optional<int64_t> colorKey,
                                                std::optional<std::string> imageAsset) {
  // Both fields are set as given, so none clears the one it stands for: a colour key with no image
  // drops an image set before. The caller's list stays as it was.
  auto copy = editedCopy(list, [&](TaskList& edited) {
    edited.backgroundColorKey = colorKey;
    edited.backgroundImageAsset = std::move(imageAsset);
  });
  updateList(*copy);
}

template <typename Holder>
void ListHolderEdits<Holder>::setListArchived(const std::string& listId, bool archived) {
  Holder& self = holder();
  // False from the repository ends the call with the selection, the stored choice and the
  // listeners untouched.
  if (!self.repository_->setListArchived(listId, archived)) return;
  // The next choice comes from the repository because lists_ still has the archived list until the
  // reload. It is set before the reload, whose records depend on the selected list.
  if (archived && self.selectedListId_ == listId) {
    // No inbox here: the archived list still holds its records.
    self.selectedListId_ = firstListId(self.repository_->getLists());
    self.writeSelectedListId();
  }
  self.reloadAndNotify();
}

template <typename Holder>
void ListHolderEdits<Holder>::reorderLists(size_t from, size_t to) {
  Holder& self = holder();
  auto order = self.lists_;
  // An index past the end is ignored, which also covers an empty list of lists.
  if (from >= order.size()) return;
  moveEntry(order, from, to);
  self.lists_ = order;
  self.notifyListeners();
  self.repository_->reorderLists(order);
  // The stored copies, so that an edit of a list made from what is shown does not write its old
  // order back at the same version.
  self.lists_ = self.repository_->getLists();
}

template <typename Holder>
void ListHolderEdits<Holder>::shareList(const std::string& listId, const std::string& email) {
  holder().repository_->shareList(listId, email);
  holder().reloadAndNotify();
}

template <typename Holder>
void ListHolderEdits<Holder>::unshareList(const std::string& listId, const std::string& email) {
  holder().repository_->unshareList(listId, email);
  holder().reloadAndNotify();
}

template <typename Holder>
void ListHolderEdits<Holder>::leaveSharedList(const std::string& listId) {
  Holder& self = holder();
  const bool wasSelected = self.selectedListId_ == listId;
  self.repository_->leaveSharedList(listId);
  self.afterListRemoved(wasSelected);
}

template <typename Holder>
void ListHolderEdits<Holder>::deleteList(const std::string& listId) {
  Holder& self = holder();
  // Taken before the removal, since afterListRemoved may move the selection and needs to know
  // whether this list was the chosen one.
  const bool wasSelected = self.selectedListId_ == listId;
  self.repository_->deleteList(listId);
  self.afterListRemoved(wasSelected);
}

template <typename Holder>
typename ListHolderEdits<Holder>::TagPtr ListHolderEdits<Holder>::createTag(
    int64_t colorValue, const std::string& name) {
  auto tag = holder().repository_->createTag(colorValue, name);
  holder().reloadAndNotify();
  return tag;
}

template <typename Holder>
void ListHolderEdits<Holder>::updateTag(const TaskTag& tag) {
  holder().repository_->updateTag(tag);
  holder().reloadAndNotify();
}

template <typename Holder>
void ListHolderEdits<Holder>::deleteTag(const std::string& tagId) {
  Holder& self = holder();
  self.repository_->deleteTag(tagId);
  // Must come before the reload: a filter that is not empty decides which records are read. Once
  // its last tag goes, the scope falls back to the selected list or to all records.
  std::erase(self.tagFilter_, tagId);
  self.reloadAndNotify();
}

template <typename Holder>
void ListHolderEdits<Holder>::clearProjectReferences(const std::string& projectId) {
  holder().repository_->clearProjectReferences(projectId);
  holder().reloadAndNotify();
}

template <typename Holder>
void ListHolderEdits<Holder>::clearProjectReferences(const std::string& projectId,
                                                     std::function<void()> done) {
  clearProjectReferences(projectId);
  // Runs after the listeners were told, within the same call; an empty function is skipped.
  if (done) done();
}

}  // namespace quorvel
