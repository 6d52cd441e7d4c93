#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "app/common/time/date_time.h"

namespace quorvel {

// The change stamps of a synced record. A record is pending upload while updatedAt is later than
// syncedAt; the exchange compares versions to decide whether a local change wins over a row.
struct SyncStamp {
  DateTime createdAt;
  DateTime updatedAt;
  std::optional<DateTime> deletedAt;
  int64_t version = 1;
  std::optional<DateTime> syncedAt;

  // A local edit: updatedAt becomes `now` and version rises; syncedAt stays behind, so the record
  // is pending.
  void touch(const DateTime& now) {
    updatedAt = now;
    version = nextVersion(version);
  }

  const SyncStamp& syncStamp() const { return *this; }

  // One more, staying at the largest version: a server may hand out any 64-bit version.
  static int64_t nextVersion(int64_t version) {
    return version == std::numeric_limits<int64_t>::max() ? version : version + 1;
  }
};

}  // namespace quorvel
