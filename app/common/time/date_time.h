#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

// The calendar fields of a date-time, in UTC or in the device's time zone (app/common/time/
// time_zone.h). weekday: Monday = 1 ... Sunday = 7.
struct DateTimeFields {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int microsecond = 0;
  int weekday = 4;
};

// An instant with microsecond precision plus a flag telling whether it is shown in UTC or in the
// device's local time zone. Two date-times are equal when both the instant and the flag match.
// The range is +/- 100,000,000 days around the epoch.
//
// Local times: building a date-time from local fields that do not exist on the wall clock (skipped
// by the change to daylight-saving time) moves them forward by the length of the gap; fields that
// occur twice give the earlier instant.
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

  // From calendar fields, each of which may overflow or underflow into the next larger one (month
  // 13 is January of the next year, day 0 the last day of the previous month, hour 24 the next
  // day's midnight). Throw std::range_error when the result is outside the range.
  static DateTime local(int64_t year, int64_t month = 1, int64_t day = 1, int64_t hour = 0,
                        int64_t minute = 0, int64_t second = 0, int64_t millisecond = 0,
                        int64_t microsecond = 0);
  static DateTime utc(int64_t year, int64_t month = 1, int64_t day = 1, int64_t hour = 0,
                      int64_t minute = 0, int64_t second = 0, int64_t millisecond = 0,
                      int64_t microsecond = 0);
  // As above, empty when out of range; the weekday of `fields` is ignored.
  static std::optional<DateTime> tryFromFields(const DateTimeFields& fields, bool isUtc);

  // Now, in local time, from the process-wide clock (app/common/time/clock.h).
  static DateTime now();

  int64_t microsecondsSinceEpoch() const { return microseconds_; }
  // Rounds towards negative infinity, so an instant before the epoch keeps its millisecond.
  int64_t millisecondsSinceEpoch() const;
  bool isUtc() const { return utc_; }

  DateTime toUtc() const { return DateTime(microseconds_, true); }
  DateTime toLocal() const { return DateTime(microseconds_, false); }

  // Fields in UTC for a UTC date-time, else in the device's time zone.
  DateTimeFields fields() const;
  int year() const { return fields().year; }
  int month() const { return fields().month; }
  int day() const { return fields().day; }
  int hour() const { return fields().hour; }
  int minute() const { return fields().minute; }
  int second() const { return fields().second; }
  int millisecond() const { return fields().millisecond; }
  int microsecond() const { return fields().microsecond; }
  int weekday() const { return fields().weekday; }
  // Offset of the shown time from UTC (zero for UTC date-times).
  std::chrono::seconds timeZoneOffset() const;

  // Exact durations. Throw std::range_error when the result is outside the range.
  DateTime add(std::chrono::microseconds duration) const;
  DateTime subtract(std::chrono::microseconds duration) const;
  // this - other.
  std::chrono::microseconds difference(const DateTime& other) const {
    return std::chrono::microseconds(microseconds_ - other.microseconds_);
  }
  // The same wall-clock time `days` calendar days later (earlier when negative), also across a
  // change of daylight-saving time; the rule for local times above applies.
  DateTime addCalendarDays(int64_t days) const;

  bool isBefore(const DateTime& other) const { return microseconds_ < other.microseconds_; }
  bool isAfter(const DateTime& other) const { return microseconds_ > other.microseconds_; }
  bool isAtSameMomentAs(const DateTime& other) const {
    return microseconds_ == other.microseconds_;
  }
  // -1, 0 or 1 by instant (the UTC flag does not count).
  int compareTo(const DateTime& other) const;
  // The same at whole milliseconds (millisecondsSinceEpoch).
  int compareMillisecondsTo(const DateTime& other) const;
  bool isAtSameMillisecondAs(const DateTime& other) const {
    return millisecondsSinceEpoch() == other.millisecondsSinceEpoch();
  }

  // "2024-01-02T03:04:05.000" for a local date-time, "2024-01-02T03:04:05.000Z" for a UTC one;
  // three more digits when the microseconds are not zero. Years outside 0..9999 carry their sign,
  // with six digits beyond -9999..9999.
  std::string toIso8601String() const;
  // The ISO-8601 date and date-time forms: [+-]YYYY[YY]-?MM-?DD, then optionally "T" or a blank and
  // HH[:?MM[:?SS[(.|,)fraction]]], then optionally " "?Z|z or " "?(+|-)HH[:?MM]. Nothing may
  // surround it. With a zone the result is UTC, without one it is local time. Fields overflow as
  // in local(); a fraction beyond microseconds is cut. Empty for anything else or out of range.
  static std::optional<DateTime> tryParse(std::string_view text);
  // As tryParse; throws std::invalid_argument.
  static DateTime parse(std::string_view text);

  // "YYYY-MM-DD" of the date in its own zone.
  std::string toDayString() const;
  // Exactly "YYYY-MM-DD" (ASCII digits) naming a real date: its local midnight. No trimming.
  static std::optional<DateTime> tryParseDayString(std::string_view text);

  friend bool operator==(const DateTime&, const DateTime&) = default;

 private:
  constexpr DateTime(int64_t microseconds, bool utc) : microseconds_(microseconds), utc_(utc) {}

  int64_t microseconds_ = 0;
  bool utc_ = false;
};

}  // namespace quorvel
