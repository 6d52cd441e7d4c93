#include "app/common/time/date_time.h"

#include <stdexcept>

namespace quorvel {

std::optional<DateTime> DateTime::tryFromMicrosecondsSinceEpoch(int64_t microseconds, bool isUtc) {
  if (microseconds < -kMaxMicroseconds || microseconds > kMaxMicroseconds) return std::nullopt;
  return DateTime(microseconds, isUtc);
}

std::optional<DateTime> DateTime::tryFromMillisecondsSinceEpoch(int64_t milliseconds, bool isUtc) {
  if (milliseconds < -kMaxMilliseconds || milliseconds > kMaxMilliseconds) return std::nullopt;
  return DateTime(milliseconds * 1000, isUtc);
}

DateTime DateTime::fromMicrosecondsSinceEpoch(int64_t microseconds, bool isUtc) {
  if (auto value = tryFromMicrosecondsSinceEpoch(microseconds, isUtc)) return *value;
  throw std::range_error("date-time out of range");
}

DateTime DateTime::fromMillisecondsSinceEpoch(int64_t milliseconds, bool isUtc) {
  if (auto value = tryFromMillisecondsSinceEpoch(milliseconds, isUtc)) return *value;
  throw std::range_error("date-time out of range");
}

int64_t DateTime::millisecondsSinceEpoch() const {
  int64_t quotient = microseconds_ / 1000;
  if (microseconds_ % 1000 < 0) --quotient;
  return quotient;
}

}  // namespace quorvel
