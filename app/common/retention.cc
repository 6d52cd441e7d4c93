#include "app/common/retention.h"

#include <stdexcept>

#include "app/common/time/civil.h"

namespace quorvel {
namespace {

constexpr int64_t kRetentionYearLimit = 1'000'000;

}  // namespace

bool isTombstoneSynced(const std::optional<DateTime>& deletedAt,
                       const std::optional<DateTime>& syncedAt) {
  return deletedAt && syncedAt && !syncedAt->isBefore(*deletedAt);
}

bool isPastDeletedDataRetention(const std::optional<DateTime>& deletedAt, const DateTime& now) {
  return deletedAt && !deletedAt->isAfter(deletedDataRetentionCutoff(now));
}

bool isPurgeableTombstone(const std::optional<DateTime>& deletedAt,
                          const std::optional<DateTime>& syncedAt, const DateTime& now) {
  return isPastDeletedDataRetention(deletedAt, now) && isTombstoneSynced(deletedAt, syncedAt);
}

DateTime deletedDataRetentionCutoff(const DateTime& now) {
  return subtractCalendarMonths(now, kDeletedDataRetentionMonths);
}

DateTime subtractCalendarMonths(const DateTime& time, int64_t months) {
  const DateTimeFields f = time.fields();
  int64_t count = 0;
  if (__builtin_sub_overflow(static_cast<int64_t>(f.year) * 12 + (f.month - 1), months, &count)) {
    throw std::range_error("date-time out of range");
  }
  const int64_t year = civil::floorDiv(count, 12);
  // Far outside the range of DateTime; also keeps the day arithmetic below from overflowing.
  if (year > kRetentionYearLimit || year < -kRetentionYearLimit)
    throw std::range_error("date-time out of range");
  const int month = static_cast<int>(civil::floorMod(count, 12)) + 1;
  // The day before the first of the next month; the civil arithmetic is valid far beyond the range
  // of DateTime, which the construction below checks.
  const int64_t lastDay = civil::daysFromCivil(month == 12 ? year + 1 : year, month % 12 + 1, 1) -
                          civil::daysFromCivil(year, month, 1);
  const int64_t day = f.day < lastDay ? f.day : lastDay;
  // A UTC date-time stays in UTC: rebuilding its fields as local time would move the instant.
  return time.isUtc() ? DateTime::utc(year, month, day, f.hour, f.minute, f.second, f.millisecond,
                                      f.microsecond)
                      : DateTime::local(year, month, day, f.hour, f.minute, f.second, f.millisecond,
                                        f.microsecond);
}

DateTime addCalendarMonths(const DateTime& deletedAt) {
  return subtractCalendarMonths(deletedAt, -kDeletedDataRetentionMonths);
}

}  // namespace quorvel
