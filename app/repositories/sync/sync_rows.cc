#include "app/repositories/sync/sync_rows.h"

namespace quorvel {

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

}  // namespace quorvel
