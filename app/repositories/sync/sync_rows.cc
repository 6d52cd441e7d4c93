/*
 * Translates between JSON sync rows and the app's records, leniently on the way in: a missing or
 * mistyped member becomes a default, not an error. The typed readers fetch through
 * sync_row::member, whose shared null for absent members lets them apply one fallback for both
 * cases. Writers emit instants as ISO texts and an absent deletion time as an explicit null. The
 * due functions weigh a row's day text, its moment and the local copy to tell a whole-day due from
 * a timed one.
 */
#include "app/repositories/sync/sync_rows.h"

namespace quorvel {

namespace {

// The index of a name is the numeric value of its enumerator, used in both directions below, so
// the list must keep the enum's order: value 3 travels as "high".
constexpr std::string_view kImportanceNames[] = {"none", "low", "medium", "high", "critical"};
constexpr std::string_view kRepeatNames[] = {"none",    "daily",  "weekly",
                                             "monthly", "yearly", "custom"};

// Falls back to E{}, the enumerator of value 0, which is index 0, "none", in both tables. The
// comparison is exact, so "High" also reads as none.
template <typename E, size_t N>
E byName(const OrderedJson& value, const std::string_view (&names)[N]) {
  if (!value.is_string()) return E{};
  const auto& name = value.get_ref<const std::string&>();
  for (size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return E{};
}

}  // namespace

namespace sync_row {

const OrderedJson& member(const OrderedJson& row, std::string_view key) {
  // Static because a reference is returned: a local null would be gone by the time the caller
  // looks at it. A found member is likewise a reference into `row` and lasts no longer than that.
  static const OrderedJson kNull;
  if (!row.is_object()) return kNull;
  auto found = row.find(std::string(key));
  return found == row.end() ? kNull : *found;
}

OrderedJson isoOrNull(const std::optional<DateTime>& value) {
  auto text = toIsoString(value);
  return text ? OrderedJson(*text) : OrderedJson();
}

std::string text(const OrderedJson& row, std::string_view key) {
  return readNullableString(member(row, key)).value_or("");
}

bool flag(const OrderedJson& row, std::string_view key) {
  const OrderedJson& value = member(row, key);
  return value.is_boolean() && value.get<bool>();
}

int64_t integer(const OrderedJson& row, std::string_view key, int64_t fallback) {
  return readNullableInt(member(row, key)).value_or(fallback);
}

DateTime instant(const OrderedJson& row, std::string_view key) {
  return parseNullableDateTime(member(row, key)).value_or(DateTime::fromMillisecondsSinceEpoch(0));
}

void readStamps(const OrderedJson& row, SyncStamp& stamp) {
  stamp.createdAt = instant(row, "created_at");
  stamp.updatedAt = instant(row, "updated_at");
  // Stays optional where the two above default to the epoch: a default here would make a live row
  // look deleted.
  stamp.deletedAt = parseNullableDateTime(member(row, "deleted_at"));
  stamp.version = integer(row, "version", 1);
}

void writeStamps(OrderedJson& row, const SyncStamp& stamp) {
  row["created_at"] = *toIsoString(stamp.createdAt);
  row["updated_at"] = *toIsoString(stamp.updatedAt);
  row["deleted_at"] = isoOrNull(stamp.deletedAt);
  row["version"] = stamp.version;
}

OrderedJson isoList(const std::vector<DateTime>& times) {
  OrderedJson list = OrderedJson::array();
  for (const auto& at : times) list.push_back(*toIsoString(at));
  return list;
}

}  // namespace sync_row

std::string_view taskImportanceSyncName(TaskImportance importance) {
  return kImportanceNames[static_cast<size_t>(importance)];
}
TaskImportance taskImportanceFromSync(const OrderedJson& value) {
  return byName<TaskImportance>(value, kImportanceNames);
}
std::string_view taskRepeatSyncName(TaskRepeatInterval repeat) {
  return kRepeatNames[static_cast<size_t>(repeat)];
}
TaskRepeatInterval taskRepeatFromSync(const OrderedJson& value) {
  return byName<TaskRepeatInterval>(value, kRepeatNames);
}

std::vector<DateTime> readDateTimeList(const OrderedJson& value) {
  std::vector<DateTime> times;
  if (!value.is_array()) return times;
  for (const auto& item : value) {
    if (auto time = parseNullableDateTime(item)) times.push_back(*time);
  }
  return times;
}

std::optional<DateTime> parseDayOrDateTime(const OrderedJson& dayValue,
                                           const OrderedJson& dateTimeValue) {
  // The day text wins when both are present; the moment only counts when no valid day can be read.
  if (auto day = parseDayString(dayValue)) return day;
  return parseNullableDateTime(dateTimeValue);
}

std::optional<std::string> dueDayFromSync(const OrderedJson& rowDay,
                                          const std::optional<DateTime>& rowDue, bool rowHasDayKey,
                                          const std::optional<DateTime>& localDue,
                                          const std::optional<std::string>& localDueDay) {
  if (auto day = readDayString(rowDay)) return day;
  // Neither a day nor a moment: the due date was cleared, so the local day must not survive.
  if (!rowDue) return std::nullopt;
  // The same moment as here: the local record knows whether it was meant as a whole day.
  if (localDue && toSyncPrecision(*localDue).isAtSameMomentAs(toSyncPrecision(*rowDue))) {
    // May itself be none, when the local copy is due at a time of day.
    return localDueDay;
  }
  // Only a row without the key has its day guessed from the moment. A "due_day" sent as null
  // already says that no whole day is meant.
  if (!rowHasDayKey) return toDayStringIfDayOnly(rowDue);
  return std::nullopt;
}

SyncDue readSyncDue(const OrderedJson& row, const std::optional<DateTime>& localDue,
                    const std::optional<std::string>& localDueDay) {
  const OrderedJson& day = sync_row::member(row, "due_day");
  const OrderedJson& due = sync_row::member(row, "due_date");
  // Presence is asked of the row itself, since member answers the same null for a missing key and
  // for a null one.
  return {parseDayOrDateTime(day, due),
          dueDayFromSync(day, parseNullableDateTime(due), row.contains("due_day"), localDue,
                         localDueDay)};
}

OrderedJson subtaskToSyncRow(const TaskSubtask& subtask) {
  using namespace sync_row;
  // Unlike writeStamps, this puts no "version" into the row.
  return OrderedJson{{"id", subtask.id},
                     {"text", subtask.text},
                     {"completed", subtask.completed},
                     {"sort_order", subtask.sortOrder},
                     {"created_at", *toIsoString(subtask.createdAt)},
                     {"updated_at", *toIsoString(subtask.updatedAt)},
                     {"deleted_at", isoOrNull(subtask.deletedAt)}};
}

TaskSubtask subtaskFromSyncRow(const OrderedJson& row) {
  using namespace sync_row;
  TaskSubtask subtask;
  subtask.id = text(row, "id");
  subtask.text = text(row, "text");
  subtask.completed = flag(row, "completed");
  subtask.sortOrder = integer(row, "sort_order", 0);
  subtask.createdAt = instant(row, "created_at");
  subtask.updatedAt = instant(row, "updated_at");
  subtask.deletedAt = parseNullableDateTime(member(row, "deleted_at"));
  return subtask;
}

OrderedJson subtasksToSyncRows(const std::vector<TaskSubtask>& subtasks) {
  OrderedJson rows = OrderedJson::array();
  for (const auto& subtask : subtasks) rows.push_back(subtaskToSyncRow(subtask));
  return rows;
}

std::vector<TaskSubtask> subtasksFromSyncRows(const OrderedJson& value) {
  std::vector<TaskSubtask> subtasks;
  for (const auto& item : readMapList(value)) subtasks.push_back(subtaskFromSyncRow(item));
  return subtasks;
}

}  // namespace quorvel
