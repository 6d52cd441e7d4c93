#pragma once

// The reads that the module stores share: records out of a box, and the orders the screens show.
// For the .cc files of the repositories (it needs the store's box type).

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/common/text/utf16.h"
#include "app/models/sync_stamp.h"
#include "app/models/task_list.h"
#include "app/models/task_tag.h"
#include "app/repositories/module_store.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

// Every record of the box in key order.
template <typename R>
RecordPtrs<R> recordsOf(const vurn::BoxImpl& box) {
  RecordPtrs<R> records;
  records.reserve(box.length());
  box.forEach([&](const vurn::Key&, const vurn::Value& value) {
    if (auto record = value.as<R>()) records.push_back(std::move(record));
  });
  return records;
}

template <typename R>
void bySortOrder(RecordPtrs<R>& records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a->sortOrder < b->sortOrder; });
}

// The live records that `keep` accepts, by sort order.
template <typename R, typename Keep>
RecordPtrs<R> liveBySortOrder(RecordPtrs<R> records, Keep&& keep) {
  std::erase_if(records, [&](const auto& record) { return record->deletedAt || !keep(*record); });
  bySortOrder(records);
  return records;
}

// The live records with a due date first, by due date; then the others by sort order.
template <typename R>
RecordPtrs<R> liveDatedFirst(RecordPtrs<R> records) {
  RecordPtrs<R> dated;
  RecordPtrs<R> undated;
  for (auto& record : records) {
    if (record->deletedAt) continue;
    (record->dueDate ? dated : undated).push_back(std::move(record));
  }
  std::stable_sort(dated.begin(), dated.end(),
                   [](const auto& a, const auto& b) { return a->dueDate->isBefore(*b->dueDate); });
  bySortOrder(undated);
  dated.insert(dated.end(), undated.begin(), undated.end());
  return dated;
}

template <typename R>
bool carriesAnyTag(const R& record, const std::set<std::string>& tagIds) {
  return std::any_of(record.tagIds.begin(), record.tagIds.end(),
                     [&](const std::string& id) { return tagIds.contains(id); });
}

// Tombstoned records, newest deletion first.
template <typename R>
void newestDeletionFirst(RecordPtrs<R>& records) {
  std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    return a->deletedAt->isAfter(*b->deletedAt);
  });
}

// Live tags by name (code-unit order).
inline RecordPtrs<TaskTag> liveTagsByName(RecordPtrs<TaskTag> tags) {
  std::erase_if(tags, [](const auto& tag) { return tag->deletedAt.has_value(); });
  std::stable_sort(tags.begin(), tags.end(),
                   [](const auto& a, const auto& b) { return compareUtf16(a->name, b->name) < 0; });
  return tags;
}

// Live, unarchived lists by sort order.
inline RecordPtrs<TaskList> activeListsBySortOrder(RecordPtrs<TaskList> lists) {
  return liveBySortOrder(std::move(lists), [](const TaskList& list) { return !list.archivedAt; });
}

// A server may hand out any 64-bit order: the step after the largest stays there, and the
// repository renumbers once a new record would land on it.
inline constexpr int64_t kTopSortOrder = std::numeric_limits<int64_t>::max();

inline int64_t sortOrderAfter(int64_t order) { return SyncStamp::nextVersion(order); }

// A new list goes after the highest order any list ever had (tombstones and archived lists
// count); the first is 1.
inline int64_t nextListSortOrder(const RecordPtrs<TaskList>& lists) {
  if (lists.empty()) return 1;
  int64_t highest = lists.front()->sortOrder;
  for (const auto& list : lists) highest = std::max(highest, list->sortOrder);
  return sortOrderAfter(highest);
}

// A new item of a list goes after the highest order the list has ever used: counting live items
// would tie with one placed after a since deleted one.
template <typename R>
int64_t nextItemSortOrder(const RecordPtrs<R>& records, const std::string& listId) {
  int64_t order = 0;
  for (const auto& record : records) {
    if (record->listId == listId) order = std::max(order, sortOrderAfter(record->sortOrder));
  }
  return order;
}

}  // namespace quorvel
