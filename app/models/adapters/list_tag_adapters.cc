/*
 * Lays out task lists and tags as numbered fields of stored records. Each table is built on the
 * first call to its function and serves both directions. The two differ in how much a record may
 * lack: a list needs nine of its fields, a tag only the first three.
 */
#include "app/models/adapters/list_tag_adapters.h"

#include "app/models/adapters/record_table.h"

namespace quorvel {

namespace {

using L = TaskList;
using T = TaskTag;

}  // namespace

// Field 16 becomes an empty list both when absent and when stored as null, unlike a plain default,
// which rejects null.
const RecordLayout<TaskList>& taskListLayout() {
  // clang-format off
  static const auto table = recordTable<L>(
      "TaskList",
      field::required(0, &L::id),
      field::required(1, &L::name),
      field::required(2, &L::colorValue),
      field::required(3, &L::isShared),
      field::required(4, &L::sharedWith),
      field::required(5, &L::sortOrder),
      field::required(6, &L::createdAt),
      field::required(7, &L::updatedAt),
      field::nullable(8, &L::deletedAt),
      field::required(9, &L::version),
      field::nullable(10, &L::syncedAt),
      field::nullable(11, &L::backgroundColorKey),
      field::nullable(12, &L::backgroundImageAsset),
      field::nullable(13, &L::sharingRole),
      field::nullable(14, &L::sharedByUserId),
      field::nullable(15, &L::sharedByEmail),
      field::orDefaultWhenNull(16, &L::sharedMemberEmails, {}),
      field::nullable(17, &L::archivedAt));
  // clang-format on
  return table;
}

// A tag stored without version or timestamps gets version 1 and default DateTime values.
const RecordLayout<TaskTag>& taskTagLayout() {
  // clang-format off
  static const auto table = recordTable<T>(
      "TaskTag",
      field::required(0, &T::id),
      field::required(1, &T::name),
      field::required(2, &T::colorValue),
      field::orDefault(3, &T::createdAt, DateTime()),
      field::orDefault(4, &T::updatedAt, DateTime()),
      field::nullable(5, &T::deletedAt),
      field::orDefault(6, &T::version, int64_t{1}),
      field::nullable(7, &T::syncedAt));
  // clang-format on
  return table;
}

}  // namespace quorvel
