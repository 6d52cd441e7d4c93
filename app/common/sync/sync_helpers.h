#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/json.h"
#include "app/common/time/date_time.h"

namespace quorvel {

// The rules of the sync envelope that need no records: the millisecond precision of sync times,
// the pending test, the marker, time limits and day texts. The wire readers and writers of rows
// are in app/models/sync_values.h; app/repositories/sync/sync_rows.h brings both together.

// The same instant without its sub-millisecond part (cut toward zero), same UTC flag.
DateTime toSyncPrecision(const DateTime& value);
// updatedAt is after syncedAt at millisecond precision.
bool isNewerThanSynced(const DateTime& updatedAt, const DateTime& syncedAt);
// Never synced, or changed since the last exchange that stored it.
bool hasPendingSync(const DateTime& updatedAt, const std::optional<DateTime>& syncedAt);

// The marker of an exchange: the server's sync time, but never later than the local clock.
DateTime clampSyncMarker(const DateTime& serverSyncedAt);
// The marker when `value` is after it, else `value`.
DateTime capAtSyncMarker(const DateTime& value, const DateTime& marker);

// The whole exchange of one module: longer for a full resync.
std::chrono::milliseconds syncRequestTimeout(bool fullResync);

// A pending local change that a reply row must not overwrite: the row is of a lower version, or of
// the same version and older than the local change at millisecond precision.
bool localChangeWinsOverRow(int64_t localVersion, const DateTime& localUpdatedAt,
                            int64_t rowVersion, const DateTime& rowUpdatedAt);

// Tasks and documents upload a file by sending its row again: at most this many rows of one
// applied collection are marked.
inline constexpr size_t kMaxRowsMarkedForReupload = 25;
// The updatedAt that makes a record stored at `syncedAt` pending again: now, but at least one
// millisecond after the marker.
DateTime updatedAtForReupload(const DateTime& syncedAt);

// For a list, the text of every item in order (a text as it is, anything else as JSON, so a null
// item is "null"); otherwise empty.
std::vector<std::string> readStringList(const OrderedJson& value);

// "YYYY-MM-DD" of the date in its own zone.
std::string toDayString(const DateTime& date);
// A text that is exactly "YYYY-MM-DD" after trimming and names a real date: its local midnight.
std::optional<DateTime> parseDayString(const OrderedJson& value);
// The normalised day text of a valid one.
std::optional<std::string> readDayString(const OrderedJson& value);
// The local midnight nearest to `value` (its own day's on a tie), respecting days of 23 or 25
// hours.
DateTime nearestLocalMidnight(const DateTime& value);

}  // namespace quorvel
