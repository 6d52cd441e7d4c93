/*
 * Shared helpers that turn wall-clock fields into seconds or zoned times, and times back into
 * short text for comparison.
 */
#pragma once

#include <cstdio>
#include <string>

#include "app/common/ical/ical_zone.h"
#include "app/common/time/civil.h"

namespace quorvel::testing_ical {

// Treats the wall clock as if it were UTC; no zone is applied.
inline int64_t wallSeconds(int64_t y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  return civil::daysFromCivil(y, m, d) * 86'400 + h * 3600 + mi * 60 + s;
}

inline IcalTime zonedAt(const IcalZone* zone, int64_t y, int m, int d, int h = 0, int mi = 0,
                        int s = 0) {
  return IcalTime{zone->utcFromLocal(wallSeconds(y, m, d, h, mi, s)), IcalTime::Kind::kZoned, zone};
}

// "19970902T0900" on the time's own wall clock.
inline std::string wall(const IcalTime& time) {
  // The offset moves the instant onto its own clock, and floored division keeps times before 1970
  // on the right day: -1 gives 23:59 of the day before.
  const int64_t local = time.seconds + time.offset();
  const civil::Date date = civil::civilFromDays(civil::floorDiv(local, 86'400));
  const int64_t second = civil::floorMod(local, 86'400);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04lld%02d%02dT%02lld%02lld",
                static_cast<long long>(date.year), date.month, date.day,
                static_cast<long long>(second / 3600), static_cast<long long>(second / 60 % 60));
  return buffer;
}

}  // namespace quorvel::testing_ical
