#pragma once

#include <cstdint>

namespace quorvel::civil {

// Proleptic Gregorian calendar arithmetic on whole days since 1970-01-01, valid far beyond the
// range of DateTime.

constexpr int64_t floorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

constexpr int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = floorDiv(year, 400);
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// 28 to 31; `month` 1 to 12.
constexpr int daysInMonth(int64_t year, int month) {
  // The last day of the month is day 0 of the next one.
  return static_cast<int>(daysFromCivil(year + month / 12, month % 12 + 1, 1) -
                          daysFromCivil(year, month, 1));
}

struct Date {
  int64_t year;
  int month;
  int day;
};

constexpr Date civilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = floorDiv(days, 146097);
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t mp = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Monday = 1 ... Sunday = 7; 1970-01-01 was a Thursday.
constexpr int weekdayFromDays(int64_t days) { return static_cast<int>(floorMod(days + 3, 7)) + 1; }

}  // namespace quorvel::civil
