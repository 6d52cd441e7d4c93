/*
 * Implements the box-backed storage of items, tags and lists as templates over the record type.
 * RecordBox wraps one opened box and has to be opened before its records are reached;
 * TaggedRecords pairs an item box with a tag box, and ModuleStore adds a box of lists. Stored
 * records are changed by putting an edited copy back under the same id. Deleting only sets
 * deletedAt, which keeps the record as a tombstone for the sync and the trash. Records really
 * leave the boxes when they are purged, pruned or cleared, or when a shared list is left.
 */
#pragma once

// The definitions of module_store.h, for the .cc files of the repositories.

#include <set>
#include <stdexcept>
#include <utility>

#include "app/common/retention.h"
#include "app/common/sync/sync_helpers.h"
#include "app/common/uuid.h"
#include "app/models/copy_rules.h"
#include "app/repositories/module_list_edits.h"
#include "app/repositories/module_records.h"
#include "app/repositories/module_store.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

// ---- RecordBox

template <typename R>
void RecordBox<R>::open(vurn::VurnImpl& store, const BoxDescriptor& descriptor) {
  // Only the addresses of the store and the box are kept, so both have to outlive this object.
  store_ = &store;
  name_ = descriptor.name;
  box_ = &store.openBox<R>(descriptor.name);
}

template <typename R>
bool RecordBox<R>::isStillOpen() const {
  // The null test also guards store_, which open() sets together with box_. box() checks only that
  // open() has run, so code that may run after the store closed the box asks here first.
  return box_ != nullptr && store_->isBoxOpen(name_);
}

template <typename R>
vurn::BoxImpl& RecordBox<R>::box() const {
  if (box_ == nullptr) throw std::logic_error(std::string(owner_) + " used before init().");
  return *box_;
}

template <typename R>
RecordPtrs<R> RecordBox<R>::all() const {
  return recordsOf<R>(box());
}

template <typename R>
typename RecordBox<R>::Ptr RecordBox<R>::get(const std::string& id) const {
  return box().template getAs<R>(id);
}

template <typename R>
void RecordBox<R>::put(const Ptr& record) const {
  // The key is the record's own id, so a copy with the same id takes the place of the stored
  // record.
  box().put(record->id, vurn::Value::object(record));
}

template <typename R>
void RecordBox<R>::putAll(const std::vector<Ptr>& records) const {
  // The entries are gathered first so that the box receives them in one putAll call instead of one
  // put per record.
  vurn::BoxBase::Entries entries;
  entries.reserve(records.size());
  for (const Ptr& record : records) entries.emplace_back(record->id, vurn::Value::object(record));
  box().putAll(std::move(entries));
}

template <typename R>
void RecordBox<R>::remove(const std::string& id) const {
  box().deleteKey(id);
}

template <typename R>
void RecordBox<R>::clear() const {
  box().clear();
}

// Takes the project off every live record of the box that names it, all stamped at one instant.
template <typename R>
void clearProjectReferencesIn(const RecordBox<R>& box, const std::string& projectId) {
  const DateTime now = DateTime::now();
  for (const auto& record : box.all()) {
    // Tombstones keep their project id, and records of other projects are not put again, so
    // neither gets a new stamp.
    if (record->deletedAt || record->projectId != projectId) continue;
    box.put(touchedCopy(
        *record, [](R& copy) { copy.projectId.reset(); }, now));
  }
}

// ---- TaggedRecords

namespace module_store_detail {

// Both tests have to hold. With the retention test alone, a deletion that was not synced yet would
// vanish from the box and could no longer be sent.
inline bool isRemovableTombstone(const SyncStamp& stamp, const DateTime& now) {
  return isPastDeletedDataRetention(stamp.deletedAt, now) &&
         isTombstoneSynced(stamp.deletedAt, stamp.syncedAt);
}

// The item without the subtasks deleted before the retention period; none when it keeps all.
template <typename Item>
std::shared_ptr<Item> withoutExpiredSubtasks(const Item& item, const DateTime& now) {
  // An item that is deleted, was never synced or has changes waiting is left as it is: the
  // deletions of its subtasks may not have gone out yet.
  if (item.deletedAt || !item.syncedAt || hasPendingSync(item.updatedAt, item.syncedAt)) {
    return nullptr;
  }
  auto kept = item.subtasks;
  std::erase_if(kept, [&](const auto& subtask) {
    return isPastDeletedDataRetention(subtask.deletedAt, now);
  });
  // erase_if only removes, so an equal size means that nothing expired. Returning null then spares
  // the caller a pointless put.
  if (kept.size() == item.subtasks.size()) return nullptr;
  return touchedCopy(
      item, [&](Item& copy) { copy.subtasks = std::move(kept); }, now);
}

}  // namespace module_store_detail

template <typename Item>
RecordPtrs<TaskTag> TaggedRecords<Item>::liveTags() const {
  return liveTagsByName(tags.all());
}

template <typename Item>
typename TaggedRecords<Item>::TagPtr TaggedRecords<Item>::createTag(int64_t colorValue,
                                                                    const std::string& name) const {
  auto tag = newTaskTag(colorValue, name, DateTime::now());
  tags.put(tag);
  return tag;
}

template <typename Item>
typename TaggedRecords<Item>::TagPtr TaggedRecords<Item>::updateTag(const TaskTag& tag) const {
  // The tag passed in already carries the edits, so the lambda changes nothing and the copy is
  // made only to be touched.
  auto copy = touchedCopy(tag, [](TaskTag&) {});
  tags.put(copy);
  return copy;
}

template <typename Item>
bool TaggedRecords<Item>::deleteTag(const std::string& tagId, const StripTag& strip) const {
  auto tag = tags.get(tagId);
  if (!tag) return false;
  const DateTime now = DateTime::now();
  tags.put(touchedCopy(
      *tag, [&](TaskTag& copy) { copy.deletedAt = now; }, now));
  // all() returns a list of its own, so putting or removing records inside such a loop does not
  // disturb the iteration.
  for (const auto& item : items.all()) {
    // A strip function from the caller takes the place of withoutTag. From either one, null means
    // that this item needs no put.
    if (auto copy = strip ? strip(*item, tagId) : withoutTag(*item, tagId)) items.put(copy);
  }
  return true;
}

// The item stays in the box with deletedAt set, where deletedItems finds it and purgeDeleted
// accepts it. False means that there is no such id.
template <typename Item>
bool TaggedRecords<Item>::deleteItem(const std::string& id) const {
  auto item = items.get(id);
  if (!item) return false;
  const DateTime now = DateTime::now();
  items.put(touchedCopy(
      *item, [&](Item& copy) { copy.deletedAt = now; }, now));
  return true;
}

template <typename Item>
RecordPtrs<Item> TaggedRecords<Item>::deletedItems(
    const std::function<bool(const Item&)>& shown) const {
  RecordPtrs<Item> deleted;
  // The loop runs over a temporary list, so its pointers can be moved out; the box keeps its own.
  for (auto& item : items.all()) {
    if (item->deletedAt && shown(*item)) deleted.push_back(std::move(item));
  }
  newestDeletionFirst(deleted);
  return deleted;
}

template <typename Item>
bool TaggedRecords<Item>::purgeDeleted(const std::string& id, const Forget& forgetting) const {
  auto item = items.get(id);
  // A live item is refused: it has to be deleted first and can be purged only then.
  if (!item || !item->deletedAt) return false;
  // The callback runs before the removal, while the item can still be looked up in the box.
  if (forgetting) forgetting(*item);
  items.remove(id);
  return true;
}

template <typename Item>
void TaggedRecords<Item>::clearProjectReferences(const std::string& projectId) const {
  clearProjectReferencesIn(items, projectId);
}

template <typename Item>
void TaggedRecords<Item>::pruneDeletedData(const DateTime& now, const Forget& forgetting) const {
  for (const auto& item : items.all()) {
    if (module_store_detail::isRemovableTombstone(*item, now)) {
      if (forgetting) forgetting(*item);
      items.remove(item->id);
      continue;
    }
    // Decided at compile time: for an item type without a subtasks member this block disappears,
    // so such a type needs nothing extra.
    if constexpr (requires { item->subtasks; }) {
      if (auto copy = module_store_detail::withoutExpiredSubtasks(*item, now)) items.put(copy);
    }
  }
  // Tags go by the same tombstone rule as items, but without the callback, which takes items only.
  for (const auto& tag : tags.all()) {
    if (module_store_detail::isRemovableTombstone(*tag, now)) tags.remove(tag->id);
  }
}

template <typename Item>
void TaggedRecords<Item>::clear() const {
  items.clear();
  tags.clear();
}

// ---- ModuleStore

template <typename Item>
RecordPtrs<Item> ModuleStore<Item>::liveItemsDatedFirst() const {
  return liveDatedFirst(this->items.all());
}

template <typename Item>
RecordPtrs<Item> ModuleStore<Item>::itemsOfList(const std::string& listId) const {
  return liveBySortOrder(this->items.all(),
                         [&](const Item& item) { return item.listId == listId; });
}

template <typename Item>
RecordPtrs<Item> ModuleStore<Item>::itemsWithTags(const std::vector<std::string>& tagIds) const {
  // One wanted tag on an item is enough. The set drops duplicate ids and is built once for the
  // whole pass.
  const std::set<std::string> wanted(tagIds.begin(), tagIds.end());
  return liveBySortOrder(this->items.all(),
                         [&](const Item& item) { return carriesAnyTag(item, wanted); });
}

template <typename Item>
RecordPtrs<Item> ModuleStore<Item>::itemsOfProject(const std::string& projectId) const {
  return liveBySortOrder(this->items.all(),
                         [&](const Item& item) { return item.projectId == projectId; });
}

template <typename Item>
RecordPtrs<TaskList> ModuleStore<Item>::liveLists() const {
  return activeListsBySortOrder(lists.all());
}

template <typename Item>
RecordPtrs<TaskList> ModuleStore<Item>::archivedLists() const {
  // A closed box gives an empty result here instead of being read.
  if (!lists.isStillOpen()) return {};
  return archivedListsNewestFirst(lists.all());
}

template <typename Item>
int64_t ModuleStore<Item>::newListSortOrder() const {
  // The callback lets orderForNewRecord put lists back, so merely asking for a new order can write
  // to the box.
  auto all = lists.all();
  return orderForNewRecord(all, nextListSortOrder(all),
                           [this](const auto& list) { lists.put(list); });
}

template <typename Item>
typename ModuleStore<Item>::ListPtr ModuleStore<Item>::createList(int64_t colorValue,
                                                                  const std::string& name) const {
  const DateTime now = DateTime::now();
  auto list = std::make_shared<TaskList>();
  list->id = newUuidV4();
  list->name = name;
  list->colorValue = colorValue;
  // Worked out before the new list is put, so the order is derived from the other lists alone.
  list->sortOrder = newListSortOrder();
  list->createdAt = now;
  list->updatedAt = now;
  lists.put(list);
  return list;
}

template <typename Item>
void ModuleStore<Item>::updateList(const TaskList& list) const {
  lists.put(touchedCopy(list, [](TaskList&) {}));
}

template <typename Item>
bool ModuleStore<Item>::deleteList(const std::string& listId) const {
  auto list = lists.get(listId);
  if (!list) return false;
  const DateTime now = DateTime::now();
  lists.put(touchedCopy(
      *list, [&](TaskList& copy) { copy.deletedAt = now; }, now));
  for (const auto& item : this->items.all()) {
    // Items deleted earlier keep their own deletedAt, so their retention period still counts from
    // that deletion and not from the list's.
    if (item->listId != listId || item->deletedAt) continue;
    this->items.put(touchedCopy(
        *item, [&](Item& copy) { copy.deletedAt = now; }, now));
  }
  return true;
}

template <typename Item>
bool ModuleStore<Item>::leaveSharedList(const std::string& listId, const Forget& forgetting) const {
  auto list = lists.get(listId);
  if (!list) return false;
  // Unlike deleteList, this removes the items outright, the deleted ones included, so no item
  // tombstones are left behind to sync. The list itself stays as a tombstone, which is what
  // isRevokedSharedList looks for.
  for (const auto& item : this->items.all()) {
    if (item->listId != listId) continue;
    if (forgetting) forgetting(*item);
    this->items.remove(item->id);
  }
  const DateTime now = DateTime::now();
  lists.put(touchedCopy(
      *list, [&](TaskList& copy) { copy.deletedAt = now; }, now));
  return true;
}

template <typename Item>
bool ModuleStore<Item>::shareList(const std::string& listId, const std::string& email) const {
  auto list = lists.get(listId);
  if (!list) return false;
  // A null copy means that there is nothing to store. The result is still true, because it only
  // tells whether the list exists.
  if (auto shared = listSharedWith(*list, email)) lists.put(shared);
  return true;
}

template <typename Item>
bool ModuleStore<Item>::unshareList(const std::string& listId, const std::string& email) const {
  auto list = lists.get(listId);
  if (!list) return false;
  lists.put(listUnsharedWith(*list, email));
  return true;
}

template <typename Item>
bool ModuleStore<Item>::setListArchived(const std::string& listId, bool archived) const {
  if (!lists.isStillOpen()) return false;
  auto list = lists.get(listId);
  // Null covers two cases, an unknown list and a state that listWithArchivedState makes no copy
  // for. Both end in false without a put.
  auto copy = list ? listWithArchivedState(*list, archived) : nullptr;
  if (!copy) return false;
  lists.put(copy);
  return true;
}

template <typename Item>
void ModuleStore<Item>::reorderLists(const RecordPtrs<TaskList>& ordered) const {
  for (const auto& list : renumberedCopies(ordered)) lists.put(list);
}

template <typename Item>
int64_t ModuleStore<Item>::nextItemSortOrder(const std::string& listId) const {
  auto records = recordsOfList(this->items.all(), listId);
  // The qualifier is needed: inside the class the bare name finds this method and hides the free
  // function. As with lists, the callback may put records back.
  return orderForNewRecord(records, quorvel::nextItemSortOrder(records, listId),
                           [this](const auto& record) { this->items.put(record); });
}

template <typename Item>
void ModuleStore<Item>::reorderItems(const RecordPtrs<Item>& ordered) const {
  for (const auto& item : renumberedCopies(ordered)) this->items.put(item);
}

// A list that is no longer in the box does not count as revoked, so its deleted items stay in the
// trash and can be restored.
template <typename Item>
bool ModuleStore<Item>::isRevokedSharedList(const std::string& listId) const {
  auto list = lists.get(listId);
  return list && list->deletedAt && list->isSharedCopy();
}

template <typename Item>
RecordPtrs<Item> ModuleStore<Item>::trash() const {
  // Uses the same test as restoreDeleted, so the trash does not offer items that a restore would
  // refuse.
  return this->deletedItems([this](const Item& item) { return !isRevokedSharedList(item.listId); });
}

template <typename Item>
bool ModuleStore<Item>::restoreDeleted(const std::string& id) const {
  auto item = this->items.get(id);
  if (!item || !item->deletedAt || isRevokedSharedList(item->listId)) return false;
  const DateTime now = DateTime::now();
  auto list = lists.get(item->listId);
  // A deleted list is brought back before its item, which would otherwise be live inside a deleted
  // list. The list's other items stay deleted: after a list with three items was deleted,
  // restoring one item gives the list with that item only.
  if (list && list->deletedAt) {
    lists.put(touchedCopy(
        *list, [](TaskList& copy) { copy.deletedAt.reset(); }, now));
  }
  this->items.put(touchedCopy(
      *item, [](Item& copy) { copy.deletedAt.reset(); }, now));
  return true;
}

template <typename Item>
void ModuleStore<Item>::pruneDeletedData(const DateTime& now, const Forget& forgetting) const {
  // The base class has to be named, since the bare name would call this method again. It handles
  // items and tags; the lists follow here, without the callback.
  TaggedRecords<Item>::pruneDeletedData(now, forgetting);
  for (const auto& list : lists.all()) {
    if (module_store_detail::isRemovableTombstone(*list, now)) lists.remove(list->id);
  }
}

template <typename Item>
void ModuleStore<Item>::clear() const {
  TaggedRecords<Item>::clear();
  lists.clear();
}

}  // namespace quorvel
