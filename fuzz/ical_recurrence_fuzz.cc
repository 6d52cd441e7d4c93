// RRULE text comes from any feed: any rule must expand within its bounds or be refused, and
// what comes back must be ascending, inside the window and at most 2,000 occurrences long.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/common/ical/ical_recurrence.h"
#include "app/common/ical/ical_time_zones.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  if (size < 8) return 0;
  // The first bytes choose the start's kind and offset, the window and the pivot.
  int64_t seed = 0;
  std::memcpy(&seed, data, sizeof seed);
  const std::string_view rule(reinterpret_cast<const char*>(data + 8), size - 8);
  static const IcalZone* zone = IcalTimeZones::databaseLocation("America/New_York");
  const int64_t base = 1'700'000'000;  // 2023-11
  const int64_t start = base + (seed % (40LL * 365 * 86'400));
  IcalTime dtstart{start, IcalTime::Kind::kUtc, nullptr};
  if ((seed & 3) == 1 && zone != nullptr) dtstart = IcalTime{start, IcalTime::Kind::kZoned, zone};
  if ((seed & 3) == 2) dtstart.kind = IcalTime::Kind::kFloating;
  const int64_t windowStart = base - 210 * 86'400;
  const int64_t windowEnd = base + 395 * 86'400;
  const auto result =
      IcalRecurrence::expand(rule, dtstart, windowStart, windowEnd,
                             (seed & 4) != 0 ? std::optional<int64_t>(base) : std::nullopt);
  if (!result) return 0;
  if (result->size() > IcalRecurrence::kMaxOccurrences) std::abort();
  for (size_t i = 0; i < result->size(); ++i) {
    const int64_t t = (*result)[i].seconds;
    if (t < windowStart || t >= windowEnd) std::abort();
    if (i > 0 && t <= (*result)[i - 1].seconds) std::abort();
  }
  return 0;
}
