#pragma once

#include <cstdint>
#include <optional>

#include "app/common/time/date_time.h"

namespace quorvel {

// Tombstones stay this many calendar months (not a fixed number of days) before they may go.
inline constexpr int kDeletedDataRetentionMonths = 6;

// Both are set and the sync marker is not before the deletion (equal counts as synced).
bool isTombstoneSynced(const std::optional<DateTime>& deletedAt,
                       const std::optional<DateTime>& syncedAt);

// The deletion is set and not after deletedDataRetentionCutoff(now) (equal counts as past).
bool isPastDeletedDataRetention(const std::optional<DateTime>& deletedAt, const DateTime& now);

// Past retention and synced: only then may a tombstone be removed for good.
bool isPurgeableTombstone(const std::optional<DateTime>& deletedAt,
                          const std::optional<DateTime>& syncedAt, const DateTime& now);

// The retention period before now.
DateTime deletedDataRetentionCutoff(const DateTime& now);

// The same wall-clock time `months` calendar months earlier (later when negative), the day clamped
// to the last day of the target month (31 August minus six months is 29 February in a leap year).
// The result keeps the zone of `time`. Throws std::range_error beyond the range of DateTime.
DateTime subtractCalendarMonths(const DateTime& time, int64_t months);

// When an item deleted at `deletedAt` is purged automatically: the retention period later.
DateTime addCalendarMonths(const DateTime& deletedAt);

}  // namespace quorvel
