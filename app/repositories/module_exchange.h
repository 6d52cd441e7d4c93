#pragma once

// The parts of a sync pass that every module store runs the same way: the pending rows of a box
// for the upload, the reply's list and tag rows applied under the conflict rule (with what a list
// tombstone does to the list's items), and what a full resync removes. A module keeps what is its
// own: its item rows, its uploads and files, and how its reply is paged.
// For the .cc files of the repositories, next to module_store_impl.h.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/common/json.h"
#include "app/common/sync/sync_helpers.h"
#include "app/common/time/date_time.h"
#include "app/models/copy_rules.h"
#include "app/models/task_list.h"
#include "app/models/task_tag.h"
#include "app/repositories/module_store.h"
#include "app/repositories/sync/sync_exchange.h"

namespace quorvel {

// The rows of the box's records that wait for the upload and that `sends` accepts, in key order.
template <typename R, typename ToRow, typename Sends>
OrderedJson pendingSyncRows(const RecordBox<R>& box, ToRow&& toRow, Sends&& sends) {
  OrderedJson rows = OrderedJson::array();
  for (const auto& record : box.all()) {
    if (sends(*record) && hasPendingSync(*record)) rows.push_back(toRow(*record));
  }
  return rows;
}

template <typename R, typename ToRow>
OrderedJson pendingSyncRows(const RecordBox<R>& box, ToRow&& toRow) {
  return pendingSyncRows(box, std::forward<ToRow>(toRow), [](const R&) { return true; });
}

// How many of the box's records that `sends` accepts wait for the upload; 0 before the box opens.
template <typename R, typename Sends>
size_t countPendingSync(const RecordBox<R>& box, Sends&& sends) {
  if (!box.isStillOpen()) return 0;
  size_t count = 0;
  for (const auto& record : box.all()) {
    if (sends(*record) && hasPendingSync(*record)) ++count;
  }
  return count;
}

template <typename R>
size_t countPendingSync(const RecordBox<R>& box) {
  return countPendingSync(box, [](const R&) { return true; });
}

// The lists, tags and items of a module store that wait for the upload.
template <typename Item>
size_t countPendingSync(const ModuleStore<Item>& records) {
  return countPendingSync(records.lists) + countPendingSync(records.tags) +
         countPendingSync(records.items);
}

// A tombstone of the item stamped at `now`; none when the item is deleted already.
template <typename Item>
std::shared_ptr<Item> tombstonedIfLive(const Item& item, const DateTime& now) {
  if (item.deletedAt) return nullptr;
  return touchedCopy(
      item, [&](Item& copy) { copy.deletedAt = now; }, now);
}

// Applies a reply's tag rows; a tombstone of a tag this device never had is kept. `read` makes a
// tag of a row.
template <typename Item, typename ReadTag>
void applyRemoteTagRows(const TaggedRecords<Item>& records, const OrderedJson& rows, ReadTag&& read,
                        const DateTime& marker, const SyncCancellationTest& isCancelled) {
  SyncCollection<TaskTag> collection{
      .find = [&](const std::string& id) { return records.tags.get(id); },
      .read = [&](const OrderedJson& row,
                  const std::shared_ptr<const TaskTag>&) { return read(row); },
      .store = [&](const std::shared_ptr<TaskTag>& tag) { records.tags.put(tag); },
      .skipUnknownTombstones = false};
  applySyncRows(rows, collection, marker, isCancelled);
}

// Applies a reply's list rows; a tombstone of an unknown list is kept. `read` makes a list of a
// row. Every item of a list that was stored as a tombstone goes through
// `followUp(list, item, now)` (one `now` a list), which answers the item's new copy or none;
// without one, the list's live items are tombstoned. Answers the lists stored, for what else a
// module keeps per list.
template <typename Item, typename ReadList, typename FollowUp>
std::vector<std::shared_ptr<TaskList>> applyRemoteListRows(const ModuleStore<Item>& records,
                                                           const OrderedJson& rows, ReadList&& read,
                                                           const DateTime& marker,
                                                           const SyncCancellationTest& isCancelled,
                                                           FollowUp&& followUp) {
  SyncCollection<TaskList> collection{
      .find = [&](const std::string& id) { return records.lists.get(id); },
      .read = [&](const OrderedJson& row,
                  const std::shared_ptr<const TaskList>&) { return read(row); },
      .store = [&](const std::shared_ptr<TaskList>& list) { records.lists.put(list); },
      .skipUnknownTombstones = false};
  auto stored = applySyncRows(rows, collection, marker, isCancelled);
  for (const auto& list : stored) {
    if (!list->deletedAt) continue;
    const DateTime now = DateTime::now();
    for (const auto& item : records.items.all()) {
      if (item->listId != list->id) continue;
      if (std::shared_ptr<Item> copy = followUp(*list, *item, now)) records.items.put(copy);
    }
  }
  return stored;
}

template <typename Item, typename ReadList>
std::vector<std::shared_ptr<TaskList>> applyRemoteListRows(
    const ModuleStore<Item>& records, const OrderedJson& rows, ReadList&& read,
    const DateTime& marker, const SyncCancellationTest& isCancelled) {
  return applyRemoteListRows(records, rows, read, marker, isCancelled,
                             [](const TaskList&, const Item& item, const DateTime& now) {
                               return tombstonedIfLive(item, now);
                             });
}

// After a full resync: removes the tags the server no longer holds. `held` is what says so: the
// reply's rows, or the ids seen over a paged reply.
template <typename Item, typename Held>
void removeTagsAfterFullResync(const TaggedRecords<Item>& records, const Held& held,
                               const SyncCancellationTest& isCancelled) {
  removeAfterFullResync<TaskTag>(
      records.tags.all(), held,
      [&](const std::shared_ptr<const TaskTag>& tag) { records.tags.remove(tag->id); },
      isCancelled);
}

// After a full resync: removes the lists, tags and items the server no longer holds, in that
// order; `forgetting` runs before an item leaves (its files and caches go with it).
template <typename Item, typename Held>
void removeModuleRecordsAfterFullResync(const ModuleStore<Item>& records, const Held& lists,
                                        const Held& tags, const Held& items,
                                        const typename ModuleStore<Item>::Forget& forgetting,
                                        const SyncCancellationTest& isCancelled) {
  removeAfterFullResync<TaskList>(
      records.lists.all(), lists,
      [&](const std::shared_ptr<const TaskList>& list) { records.lists.remove(list->id); },
      isCancelled);
  removeTagsAfterFullResync(records, tags, isCancelled);
  removeAfterFullResync<Item>(
      records.items.all(), items,
      [&](const std::shared_ptr<const Item>& item) {
        if (forgetting) forgetting(*item);
        records.items.remove(item->id);
      },
      isCancelled);
}

}  // namespace quorvel
