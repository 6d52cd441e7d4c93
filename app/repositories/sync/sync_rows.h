#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/json.h"
#include "app/common/sync/sync_helpers.h"
#include "app/common/time/date_time.h"
#include "app/models/sync_stamp.h"
#include "app/models/sync_values.h"
#include "app/models/task.h"

namespace quorvel {

// Everything a module's row readers and writers need: the wire helpers of the records
// (app/models/sync_values.h), the sync rules (app/common/sync/sync_helpers.h) and the readers
// below, which build on both.

// For a list, every item read with parseNullableDateTime, unreadable ones dropped; otherwise empty.
std::vector<DateTime> readDateTimeList(const OrderedJson& value);

// The local midnight of a valid day text, else the date-time value read as one.
std::optional<DateTime> parseDayOrDateTime(const OrderedJson& dayValue,
                                           const OrderedJson& dateTimeValue);

// The due-day text to store for a received row. `rowDue` is the row's "due_date" as read,
// `rowHasDayKey` whether the row carries "due_day" at all (even as null).
std::optional<std::string> dueDayFromSync(const OrderedJson& rowDay,
                                          const std::optional<DateTime>& rowDue, bool rowHasDayKey,
                                          const std::optional<DateTime>& localDue,
                                          const std::optional<std::string>& localDueDay);

// A received row's "due_date" and "due_day", the day settled against the local copy's as
// dueDayFromSync does.
struct SyncDue {
  std::optional<DateTime> date;
  std::optional<std::string> day;
};
SyncDue readSyncDue(const OrderedJson& row, const std::optional<DateTime>& localDue,
                    const std::optional<std::string>& localDueDay);

// Small readers and writers of row members, for the row files of the modules.
namespace sync_row {

// The member, or null when the row lacks it (or is not an object).
const OrderedJson& member(const OrderedJson& row, std::string_view key);
OrderedJson isoOrNull(const std::optional<DateTime>& value);
template <typename T>
OrderedJson orNull(const std::optional<T>& value) {
  return value ? OrderedJson(*value) : OrderedJson();
}
// A trimmed text, "" when missing or blank.
std::string text(const OrderedJson& row, std::string_view key);
// True only for JSON true.
bool flag(const OrderedJson& row, std::string_view key);
int64_t integer(const OrderedJson& row, std::string_view key, int64_t fallback);
// The time, or the epoch when missing or unreadable.
DateTime instant(const OrderedJson& row, std::string_view key);
// "created_at", "updated_at" (the epoch when missing), "deleted_at" and "version" (1).
void readStamps(const OrderedJson& row, SyncStamp& stamp);
// The same four members, in that order.
void writeStamps(OrderedJson& row, const SyncStamp& stamp);
// The instants as ISO texts.
OrderedJson isoList(const std::vector<DateTime>& times);

}  // namespace sync_row

// Importance and repetition travel by name; an unknown name reads as none.
std::string_view taskImportanceSyncName(TaskImportance importance);
TaskImportance taskImportanceFromSync(const OrderedJson& value);
std::string_view taskRepeatSyncName(TaskRepeatInterval repeat);
TaskRepeatInterval taskRepeatFromSync(const OrderedJson& value);

// The subtask rows of tasks and notes.
OrderedJson subtaskToSyncRow(const TaskSubtask& subtask);
TaskSubtask subtaskFromSyncRow(const OrderedJson& row);
OrderedJson subtasksToSyncRows(const std::vector<TaskSubtask>& subtasks);
// Every object of the list read as a subtask; none for anything else.
std::vector<TaskSubtask> subtasksFromSyncRows(const OrderedJson& value);

}  // namespace quorvel
