#pragma once

#include <cstdint>
#include <optional>

namespace quorvel {

// An instant with microsecond precision plus a flag telling whether it is shown in UTC or in the
// device's local time zone. Two date-times are equal when both the instant and the flag match.
// The range is +/- 100,000,000 days around the epoch.
class DateTime {
 public:
  static constexpr int64_t kMaxMilliseconds = 8'640'000'000'000'000;
  static constexpr int64_t kMaxMicroseconds = kMaxMilliseconds * 1000;

  // The epoch as a local date-time.
  constexpr DateTime() = default;

  // Empty when the instant is outside the representable range.
  static std::optional<DateTime> tryFromMicrosecondsSinceEpoch(int64_t microseconds, bool isUtc);
  static std::optional<DateTime> tryFromMillisecondsSinceEpoch(int64_t milliseconds, bool isUtc);
  // Throw std::range_error when the instant is outside the representable range.
  static DateTime fromMicrosecondsSinceEpoch(int64_t microseconds, bool isUtc = false);
  static DateTime fromMillisecondsSinceEpoch(int64_t milliseconds, bool isUtc = false);

  int64_t microsecondsSinceEpoch() const { return microseconds_; }
  // Rounds towards negative infinity, so an instant before the epoch keeps its millisecond.
  int64_t millisecondsSinceEpoch() const;
  bool isUtc() const { return utc_; }

  DateTime toUtc() const { return DateTime(microseconds_, true); }
  DateTime toLocal() const { return DateTime(microseconds_, false); }

  bool isBefore(const DateTime& other) const { return microseconds_ < other.microseconds_; }
  bool isAfter(const DateTime& other) const { return microseconds_ > other.microseconds_; }
  bool isAtSameMomentAs(const DateTime& other) const {
    return microseconds_ == other.microseconds_;
  }

  friend bool operator==(const DateTime&, const DateTime&) = default;

 private:
  constexpr DateTime(int64_t microseconds, bool utc) : microseconds_(microseconds), utc_(utc) {}

  int64_t microseconds_ = 0;
  bool utc_ = false;
};

}  // namespace quorvel
