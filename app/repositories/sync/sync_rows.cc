#include "app/repositories/sync/sync_rows.h"

namespace quorvel {

namespace {

constexpr std::string_view kImportanceNames[] = {"none", "low", "medium", "high", "critical"};
constexpr std::string_view kRepeatNames[] = {"none",    "daily",  "weekly",
                                             "monthly", "yearly", "custom"};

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
  if (auto day = parseDayString(dayValue)) return day;
  return parseNullableDateTime(dateTimeValue);
}

std::optional<std::string> dueDayFromSync(const OrderedJson& rowDay,
                                          const std::optional<DateTime>& rowDue, bool rowHasDayKey,
                                          const std::optional<DateTime>& localDue,
                                          const std::optional<std::string>& localDueDay) {
  if (auto day = readDayString(rowDay)) return day;
  if (!rowDue) return std::nullopt;
  // The same moment as here: the local record knows whether it was meant as a whole day.
  if (localDue && toSyncPrecision(*localDue).isAtSameMomentAs(toSyncPrecision(*rowDue))) {
    return localDueDay;
  }
  if (!rowHasDayKey) return toDayStringIfDayOnly(rowDue);
  return std::nullopt;
}

OrderedJson subtaskToSyncRow(const TaskSubtask& subtask) {
  auto deleted = toIsoString(subtask.deletedAt);
  return OrderedJson{{"id", subtask.id},
                     {"text", subtask.text},
                     {"completed", subtask.completed},
                     {"sort_order", subtask.sortOrder},
                     {"created_at", *toIsoString(subtask.createdAt)},
                     {"updated_at", *toIsoString(subtask.updatedAt)},
                     {"deleted_at", deleted ? OrderedJson(*deleted) : OrderedJson()}};
}

TaskSubtask subtaskFromSyncRow(const OrderedJson& row) {
  auto member = [&](const char* key) -> const OrderedJson& {
    static const OrderedJson kNull;
    auto found = row.find(key);
    return found == row.end() ? kNull : *found;
  };
  auto instant = [&](const char* key) {
    return parseNullableDateTime(member(key)).value_or(DateTime::fromMillisecondsSinceEpoch(0));
  };
  TaskSubtask subtask;
  subtask.id = readNullableString(member("id")).value_or("");
  subtask.text = readNullableString(member("text")).value_or("");
  subtask.completed = member("completed").is_boolean() && member("completed").get<bool>();
  subtask.sortOrder = readNullableInt(member("sort_order")).value_or(0);
  subtask.createdAt = instant("created_at");
  subtask.updatedAt = instant("updated_at");
  subtask.deletedAt = parseNullableDateTime(member("deleted_at"));
  return subtask;
}

}  // namespace quorvel
