#pragma once

// The store every module repository is built on: its records in boxes, read-only once stored,
// every local write a stamped copy, deletions tombstones. A repository holds one and keeps only
// what is its own (how a record is made, its files, its exchange).
//
//   RecordBox<R>           one box of records of type R
//   TaggedRecords<Item>    the module's items and their tags: tag edits, trash, prune, wipe
//   ModuleStore<Item>      the same with lists: list edits, orders, list-scoped reads
//
// Item is a record deriving from SyncStamp with `id`, `tagIds` and `projectId` (and, in a
// ModuleStore, `listId` and `sortOrder`); `subtasks`, when it has them, are pruned too.
// The member templates are defined in module_store_impl.h, which the repositories' .cc files
// include (it needs the box store).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/box_descriptor.h"
#include "app/models/task_list.h"
#include "app/models/task_tag.h"

namespace quorvel {

namespace vurn {
class VurnImpl;
class BoxImpl;
}  // namespace vurn

template <typename R>
using RecordPtrs = std::vector<std::shared_ptr<const R>>;

template <typename R>
class RecordBox {
 public:
  using Ptr = std::shared_ptr<const R>;

  // `owner` names the repository in the error of a use before init().
  explicit RecordBox(const char* owner) : owner_(owner) {}

  // Opens the box (or takes the open one).
  void open(vurn::VurnImpl& store, const BoxDescriptor& descriptor);
  bool isOpen() const { return box_ != nullptr; }
  // Opened, and the store has not closed it since.
  bool isStillOpen() const;
  // Throws std::logic_error before open().
  vurn::BoxImpl& box() const;

  // Every record in key order, tombstones included.
  RecordPtrs<R> all() const;
  Ptr get(const std::string& id) const;
  void put(const Ptr& record) const;
  // One write for all of them.
  void putAll(const std::vector<Ptr>& records) const;
  // Removes the record for good (no tombstone).
  void remove(const std::string& id) const;
  void clear() const;

 private:
  const char* owner_;
  vurn::VurnImpl* store_ = nullptr;
  std::string name_;
  vurn::BoxImpl* box_ = nullptr;
};

template <typename Item>
class TaggedRecords {
 public:
  using ItemPtr = std::shared_ptr<const Item>;
  using TagPtr = std::shared_ptr<const TaskTag>;
  // Called before an item leaves the store for good (its files go with it).
  using Forget = std::function<void(const Item&)>;
  // The live item without the tag, or none when it does not carry it.
  using StripTag = std::function<std::shared_ptr<Item>(const Item&, const std::string& tagId)>;

  explicit TaggedRecords(const char* owner) : items(owner), tags(owner) {}

  RecordBox<Item> items;
  RecordBox<TaskTag> tags;

  // Live tags by name (code-unit order).
  RecordPtrs<TaskTag> liveTags() const;
  TagPtr createTag(int64_t colorValue, const std::string& name) const;
  // Stores the tag as the caller changed it, stamped as a local edit; answers the stored copy.
  TagPtr updateTag(const TaskTag& tag) const;
  // Tombstones the tag and takes it off the live items (by default its first occurrence);
  // false when there is no such tag.
  bool deleteTag(const std::string& tagId, const StripTag& strip = nullptr) const;

  // Tombstones the item: it goes to the trash. False when there is none.
  bool deleteItem(const std::string& id) const;
  // Tombstoned items that `shown` accepts, newest deletion first.
  RecordPtrs<Item> deletedItems(const std::function<bool(const Item&)>& shown) const;
  // Removes a tombstoned item for good; false when the item is not in the trash.
  bool purgeDeleted(const std::string& id, const Forget& forgetting = nullptr) const;
  // Takes the project off every live item that names it.
  void clearProjectReferences(const std::string& projectId) const;
  // Removes synced tombstones past retention, and subtasks deleted before it from synced items
  // without pending edits.
  void pruneDeletedData(const DateTime& now, const Forget& forgetting = nullptr) const;
  void clear() const;
};

template <typename Item>
class ModuleStore : public TaggedRecords<Item> {
 public:
  using typename TaggedRecords<Item>::ItemPtr;
  using typename TaggedRecords<Item>::Forget;
  using ListPtr = std::shared_ptr<const TaskList>;

  explicit ModuleStore(const char* owner) : TaggedRecords<Item>(owner), lists(owner) {}

  RecordBox<TaskList> lists;

  // Live items: dated ones first by due date, then the rest by sort order.
  RecordPtrs<Item> liveItemsDatedFirst() const;
  // Live items by sort order.
  RecordPtrs<Item> itemsOfList(const std::string& listId) const;
  RecordPtrs<Item> itemsWithTags(const std::vector<std::string>& tagIds) const;
  RecordPtrs<Item> itemsOfProject(const std::string& projectId) const;

  // Live, unarchived lists by sort order.
  RecordPtrs<TaskList> liveLists() const;
  // Live archived lists, newest archive first; empty when the lists box is not open.
  RecordPtrs<TaskList> archivedLists() const;
  ListPtr createList(int64_t colorValue, const std::string& name) const;
  void updateList(const TaskList& list) const;
  // Tombstones the list and its live items at one instant; false when there is no such list.
  bool deleteList(const std::string& listId) const;
  // Removes every item of the list for good and leaves a tombstone of the list only, so
  // nothing of the items is sent; false when there is no such list.
  bool leaveSharedList(const std::string& listId, const Forget& forgetting = nullptr) const;
  // Adds the address exactly as given (nothing is stored when the list holds it already);
  // false when there is no such list.
  bool shareList(const std::string& listId, const std::string& email) const;
  bool unshareList(const std::string& listId, const std::string& email) const;
  // True when the archived state changed (never for a deleted list).
  bool setListArchived(const std::string& listId, bool archived) const;
  // Numbers the lists 0, 1, 2 ... in this order.
  void reorderLists(const RecordPtrs<TaskList>& ordered) const;

  // The place after every item the list has ever held, tombstones included. Renumbers the list
  // once that reaches the top.
  int64_t nextItemSortOrder(const std::string& listId) const;
  // Numbers the items 0, 1, 2 ... in this order (items of several lists count together).
  void reorderItems(const RecordPtrs<Item>& ordered) const;

  // A shared list another account took away: its items are not this device's to restore.
  bool isRevokedSharedList(const std::string& listId) const;
  // The trash: tombstoned items but those of revoked shared lists, newest deletion first.
  RecordPtrs<Item> trash() const;
  // Undeletes the item (and its deleted list first); false when there is nothing to restore.
  bool restoreDeleted(const std::string& id) const;
  void pruneDeletedData(const DateTime& now, const Forget& forgetting = nullptr) const;
  void clear() const;

 private:
  int64_t newListSortOrder() const;
};

}  // namespace quorvel
