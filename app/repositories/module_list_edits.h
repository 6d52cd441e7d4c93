#pragma once

// The list, order and tag edits that the module stores share. Each answers the stamped copy to
// put, or none when nothing is to be stored.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/copy_rules.h"
#include "app/models/task_list.h"
#include "app/repositories/module_records.h"

namespace quorvel {

// Live archived lists, newest archive first.
inline RecordPtrs<TaskList> archivedListsNewestFirst(RecordPtrs<TaskList> lists) {
  std::erase_if(lists, [](const auto& list) { return list->deletedAt || !list->archivedAt; });
  std::stable_sort(lists.begin(), lists.end(), [](const auto& a, const auto& b) {
    return a->archivedAt->isAfter(*b->archivedAt);
  });
  return lists;
}

// The list shared with `email` as given; none when it already holds exactly that address.
inline std::shared_ptr<TaskList> listSharedWith(const TaskList& list, const std::string& email) {
  if (std::find(list.sharedWith.begin(), list.sharedWith.end(), email) != list.sharedWith.end()) {
    return nullptr;
  }
  return touchedCopy(list, [&](TaskList& copy) {
    copy.sharedWith.push_back(email);
    copy.isShared = true;
    if (!copy.sharingRole) copy.sharingRole = "owner";
  });
}

// The list without the first exact entry of `email` among its addresses; the role stays.
inline std::shared_ptr<TaskList> listUnsharedWith(const TaskList& list, const std::string& email) {
  return touchedCopy(list, [&](TaskList& copy) {
    auto eraseFirst = [&](std::vector<std::string>& emails) {
      auto found = std::find(emails.begin(), emails.end(), email);
      if (found != emails.end()) emails.erase(found);
    };
    eraseFirst(copy.sharedWith);
    eraseFirst(copy.sharedMemberEmails);
    copy.isShared = !copy.sharedWith.empty();
  });
}

// The list archived or brought back, its sync time cleared so the whole list is sent again; none
// for a deleted list or one already in that state.
inline std::shared_ptr<TaskList> listWithArchivedState(const TaskList& list, bool archived) {
  if (list.deletedAt || list.archivedAt.has_value() == archived) return nullptr;
  return touchedCopy(list, [&](TaskList& copy) {
    copy.archivedAt = archived ? std::optional<DateTime>(DateTime::now()) : std::nullopt;
    copy.syncedAt.reset();
  });
}

// The records numbered 0, 1, 2 ... in the given order, all stamped at one instant.
template <typename R>
std::vector<std::shared_ptr<R>> renumberedCopies(const RecordPtrs<R>& records) {
  const DateTime now = DateTime::now();
  std::vector<std::shared_ptr<R>> copies;
  copies.reserve(records.size());
  int64_t position = 0;
  for (const auto& record : records) {
    const int64_t order = position++;
    copies.push_back(touchedCopy(
        *record, [&](R& copy) { copy.sortOrder = order; }, now));
  }
  return copies;
}

// The order for a new record after `records`, given the `next` they leave. Once that reaches
// the top, the records are renumbered from 0 in their present order (stored through `put`) and
// the new one goes after them, instead of tying with the last for good.
template <typename R, typename Put>
int64_t orderForNewRecord(RecordPtrs<R> records, int64_t next, Put&& put) {
  if (next < kTopSortOrder) return next;
  bySortOrder(records);
  for (const auto& copy : renumberedCopies(records)) put(copy);
  return static_cast<int64_t>(records.size());
}

// The records of one list, tombstones included.
template <typename R>
RecordPtrs<R> recordsOfList(RecordPtrs<R> records, const std::string& listId) {
  std::erase_if(records, [&](const auto& record) { return record->listId != listId; });
  return records;
}

// The live record without the first occurrence of the tag; none when it is deleted or does not
// carry it.
template <typename R>
std::shared_ptr<R> withoutTag(const R& record, const std::string& tagId) {
  if (record.deletedAt) return nullptr;
  auto found = std::find(record.tagIds.begin(), record.tagIds.end(), tagId);
  if (found == record.tagIds.end()) return nullptr;
  const auto index = found - record.tagIds.begin();
  return touchedCopy(record, [&](R& copy) { copy.tagIds.erase(copy.tagIds.begin() + index); });
}

}  // namespace quorvel
