/*
 * Compares and adjusts sync times, weighs local changes against reply rows, and reads day texts
 * and string lists from JSON. The pending test and the row conflict both compare through
 * syncMilliseconds, so two times within the same millisecond count as equal. Nothing is stored
 * here, but clampSyncMarker and updatedAtForReupload read the clock, so their results can differ
 * between calls.
 */
#include "app/common/sync/sync_helpers.h"

#include "app/common/text/unicode_text.h"

namespace quorvel {

namespace {

// -1500 microseconds become -1 here, where a floor would give -2.
int64_t syncMilliseconds(const DateTime& value) {
  // Toward zero, as the peers cut; differs from the floor of millisecondsSinceEpoch before 1970.
  return value.microsecondsSinceEpoch() / 1000;
}

}  // namespace

DateTime toSyncPrecision(const DateTime& value) {
  return DateTime::fromMicrosecondsSinceEpoch(syncMilliseconds(value) * 1000, value.isUtc());
}

bool isNewerThanSynced(const DateTime& updatedAt, const DateTime& syncedAt) {
  return syncMilliseconds(updatedAt) > syncMilliseconds(syncedAt);
}

bool hasPendingSync(const DateTime& updatedAt, const std::optional<DateTime>& syncedAt) {
  return !syncedAt || isNewerThanSynced(updatedAt, *syncedAt);
}

DateTime clampSyncMarker(const DateTime& serverSyncedAt) {
  // A marker ahead of the local clock would make the next local edits look already synced in
  // hasPendingSync.
  const DateTime now = DateTime::now();
  return serverSyncedAt.isAfter(now) ? now : serverSyncedAt;
}

DateTime capAtSyncMarker(const DateTime& value, const DateTime& marker) {
  return value.isAfter(marker) ? marker : value;
}

std::chrono::milliseconds syncRequestTimeout(bool fullResync) {
  return fullResync ? std::chrono::seconds(120) : std::chrono::seconds(30);
}

bool localChangeWinsOverRow(int64_t localVersion, const DateTime& localUpdatedAt,
                            int64_t rowVersion, const DateTime& rowUpdatedAt) {
  // Versions decide before times: local 3 beats row 2 and loses to row 4 whatever the clocks say.
  // At equal versions, a tie within one millisecond goes to the row.
  if (rowVersion < localVersion) return true;
  return rowVersion == localVersion && isNewerThanSynced(localUpdatedAt, rowUpdatedAt);
}

DateTime updatedAtForReupload(const DateTime& syncedAt) {
  const DateTime now = DateTime::now();
  // A marker at 10.4 ms is cut to 10 and becomes 11, which isNewerThanSynced accepts against that
  // marker.
  const DateTime afterMarker = toSyncPrecision(syncedAt).add(std::chrono::milliseconds(1));
  return afterMarker.isAfter(now) ? afterMarker.toLocal() : now;
}

std::vector<std::string> readStringList(const OrderedJson& value) {
  std::vector<std::string> texts;
  if (!value.is_array()) return texts;
  texts.reserve(value.size());
  for (const auto& item : value) {
    texts.push_back(item.is_string() ? item.get<std::string>() : dumpJson(item));
  }
  return texts;
}

std::string toDayString(const DateTime& date) { return date.toDayString(); }

std::optional<DateTime> parseDayString(const OrderedJson& value) {
  if (!value.is_string()) return std::nullopt;
  return DateTime::tryParseDayString(trimUnicode(value.get_ref<const std::string&>()));
}

std::optional<std::string> readDayString(const OrderedJson& value) {
  auto day = parseDayString(value);
  if (!day) return std::nullopt;
  return day->toDayString();
}

DateTime nearestLocalMidnight(const DateTime& value) {
  const DateTime local = value.toLocal();
  const DateTimeFields f = local.fields();
  const DateTime sameDay = DateTime::local(f.year, f.month, f.day);
  // On the last day of a month this relies on DateTime::local carrying the extra day over. On a
  // 23-hour day, 11 h 45 min elapsed leaves 11 h 15 min, so the next midnight wins.
  const DateTime nextDay = DateTime::local(f.year, f.month, f.day + 1);
  return nextDay.difference(local) < local.difference(sameDay) ? nextDay : sameDay;
}

}  // namespace quorvel
