/*
 * Converts between an instant, held as microseconds since the epoch, and calendar fields or text.
 * Building from fields, parsing and calendar-day steps all meet in fromParts, which normalises the
 * fields in 128-bit arithmetic, applies the time zone to local values and leaves the final range
 * check to tryFromMicrosecondsSinceEpoch. The way back runs through fields(), which adds the zone
 * offset and splits the sum; the text writers build on it. The zone is looked up at each
 * conversion and not stored, so the fields of a local value follow the device zone in force at the
 * time of the call.
 */
#include "app/common/time/date_time.h"

#include <initializer_list>
#include <stdexcept>

#include "app/common/time/civil.h"
#include "app/common/time/clock.h"
#include "app/common/time/time_zone.h"

namespace quorvel {
namespace {

// Fields arrive as any int64, and a day count times the microseconds in a day can far exceed 64
// bits.
__extension__ typedef __int128 Wide;

constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr int64_t kMicrosPerDay = 86'400 * kMicrosPerSecond;
// Years beyond this cannot come back into range through the other fields of an int64 call.
constexpr int64_t kYearLimit = 1'000'000'000;

// Rounds towards negative infinity, so month 0 lands in December of the year before; plain
// division would round towards zero for negative month counts.
Wide wideFloorDiv(Wide a, Wide b) {
  Wide q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

std::optional<DateTime> fromParts(int64_t year, int64_t month, int64_t day, int64_t hour,
                                  int64_t minute, int64_t second, int64_t millisecond,
                                  int64_t microsecond, bool isUtc) {
  // Counts months from year 0 to carry excess months into the year: month 13 of 2024 gives 24300,
  // which is year 2025, month 1.
  Wide months = static_cast<Wide>(year) * 12 + (static_cast<Wide>(month) - 1);
  Wide normalYear = wideFloorDiv(months, 12);
  // Must come before the year is narrowed to int64; it also keeps the day arithmetic in
  // daysFromCivil from overflowing.
  if (normalYear > kYearLimit || normalYear < -kYearLimit) return std::nullopt;
  int64_t normalMonth = static_cast<int64_t>(months - normalYear * 12) + 1;
  // The day is added as an offset from the first of the month, so day 0 or day 32 needs no special
  // case.
  Wide days = civil::daysFromCivil(static_cast<int64_t>(normalYear), normalMonth, 1) +
              (static_cast<Wide>(day) - 1);
  Wide wall = days * kMicrosPerDay + static_cast<Wide>(hour) * 3'600 * kMicrosPerSecond +
              static_cast<Wide>(minute) * 60 * kMicrosPerSecond +
              static_cast<Wide>(second) * kMicrosPerSecond + static_cast<Wide>(millisecond) * 1000 +
              microsecond;
  // Leave room for any zone offset before narrowing.
  constexpr Wide kSlack = static_cast<Wide>(2) * kMicrosPerDay;
  // This is only a coarse check that makes the cast to int64 fit. The exact limit applies to the
  // UTC instant, which for local fields is known only after the zone conversion.
  if (wall > DateTime::kMaxMicroseconds + kSlack || wall < -DateTime::kMaxMicroseconds - kSlack) {
    return std::nullopt;
  }
  int64_t micros = static_cast<int64_t>(wall);
  if (!isUtc) {
    // The zone lookup works in whole seconds. Flooring keeps the fraction at 0 to 999,999 before
    // the epoch too: -1 microsecond is second -1 plus 999,999.
    int64_t localSeconds = civil::floorDiv(micros, kMicrosPerSecond);
    int64_t fraction = micros - localSeconds * kMicrosPerSecond;
    micros = localToUtcSeconds(localSeconds) * kMicrosPerSecond + fraction;
  }
  return DateTime::tryFromMicrosecondsSinceEpoch(micros, isUtc);
}

DateTime orThrow(std::optional<DateTime> value) {
  if (!value) throw std::range_error("date-time out of range");
  return *value;
}

// `value` must not be negative. Digits come out lowest first and are written back reversed;
// `width` is a minimum, so 7 at width 3 gives "007" and longer numbers are not cut. Zero still
// yields a digit because the loop body runs once before the test.
void appendDigits(std::string& out, int64_t value, int width) {
  char buffer[24];
  int length = 0;
  do {
    buffer[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int i = length; i < width; ++i) out.push_back('0');
  while (length > 0) out.push_back(buffer[--length]);
}

struct Field {
  char separator;
  int value;
  int width;
};

void appendSeparated(std::string& out, std::initializer_list<Field> fields) {
  for (const Field& field : fields) {
    out.push_back(field.separator);
    appendDigits(out, field.value, field.width);
  }
}

// Year -5 gives "-0005", and 12024 gives "+012024".
void appendYear(std::string& out, int64_t year) {
  int64_t magnitude = year < 0 ? -year : year;
  if (magnitude <= 9999) {
    if (year < 0) out.push_back('-');
    appendDigits(out, magnitude, 4);
  } else {
    out.push_back(year < 0 ? '-' : '+');
    appendDigits(out, magnitude, 6);
  }
}

// A cursor over the text for the hand-written ISO-8601 matcher.
struct Scanner {
  // A scanner is just a view and an index, so a copy serves as a bookmark: the parser tries an
  // optional part on a copy and assigns it back only when the part matched.
  std::string_view text;
  size_t at = 0;

  bool done() const { return at == text.size(); }
  bool isDigit(size_t offset = 0) const {
    return at + offset < text.size() && text[at + offset] >= '0' && text[at + offset] <= '9';
  }
  bool accept(char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // Exactly two digits.
  bool twoDigits(int64_t& out) {
    // Both digits are checked before anything is stored or consumed, so on failure `out` keeps its
    // old value and the position stays put.
    if (!isDigit() || !isDigit(1)) return false;
    out = (text[at] - '0') * 10 + (text[at + 1] - '0');
    at += 2;
    return true;
  }
};

// Everything after the year; the grammar is deterministic from here on.
std::optional<DateTime> parseAfterYear(Scanner s, int64_t year) {
  int64_t month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
  s.accept('-');
  if (!s.twoDigits(month)) return std::nullopt;
  s.accept('-');
  if (!s.twoDigits(day)) return std::nullopt;
  bool utc = false;
  int64_t offsetMinutes = 0;
  if (s.accept('T') || s.accept(' ')) {
    if (!s.twoDigits(hour)) return std::nullopt;
    // The colon is optional but must not be consumed unless two digits follow. For "12:" the probe
    // fails, `s` stays before the colon and the final done() check rejects the text.
    Scanner probe = s;
    probe.accept(':');
    if (probe.twoDigits(minute)) {
      s = probe;
      probe.accept(':');
      if (probe.twoDigits(second)) {
        s = probe;
        if (s.accept('.') || s.accept(',')) {
          if (!s.isDigit()) return std::nullopt;
          int digits = 0;
          while (s.isDigit()) {
            // Digits past the sixth are consumed but do not count; the loop below pads short
            // fractions, so ".5" becomes 500000.
            if (digits < 6) fraction = fraction * 10 + (s.text[s.at] - '0');
            ++digits;
            ++s.at;
          }
          for (; digits < 6; ++digits) fraction *= 10;
        }
      }
    }
    // A blank is taken only together with a zone, so a trailing blank alone makes the parse fail.
    // The zone is read only after a time; a bare date followed by "Z" is rejected.
    Scanner zone = s;
    zone.accept(' ');
    if (zone.accept('Z') || zone.accept('z')) {
      utc = true;
      s = zone;
    } else if (zone.accept('+') || zone.accept('-')) {
      int sign = zone.text[zone.at - 1] == '-' ? -1 : 1;
      int64_t hours = 0, minutes = 0;
      if (!zone.twoDigits(hours)) return std::nullopt;
      Scanner rest = zone;
      rest.accept(':');
      if (rest.twoDigits(minutes)) zone = rest;
      utc = true;
      offsetMinutes = sign * (hours * 60 + minutes);
      s = zone;
    }
  }
  // Leftover text fails this attempt, which lets tryParse go on to a shorter year.
  if (!s.done()) return std::nullopt;
  // The offset is taken off the minutes and fromParts carries the result: 12:00+02:00 passes
  // minute -120 and becomes 10:00 UTC.
  return fromParts(year, month, day, hour, minute - offsetMinutes, second, 0, fraction, utc);
}

}  // namespace

std::optional<DateTime> DateTime::tryFromMicrosecondsSinceEpoch(int64_t microseconds, bool isUtc) {
  if (microseconds < -kMaxMicroseconds || microseconds > kMaxMicroseconds) return std::nullopt;
  return DateTime(microseconds, isUtc);
}

std::optional<DateTime> DateTime::tryFromMillisecondsSinceEpoch(int64_t milliseconds, bool isUtc) {
  // Checking before the multiplication keeps it from overflowing; the largest accepted value times
  // 1000 still fits in int64.
  if (milliseconds < -kMaxMilliseconds || milliseconds > kMaxMilliseconds) return std::nullopt;
  return DateTime(milliseconds * 1000, isUtc);
}

DateTime DateTime::fromMicrosecondsSinceEpoch(int64_t microseconds, bool isUtc) {
  return orThrow(tryFromMicrosecondsSinceEpoch(microseconds, isUtc));
}

DateTime DateTime::fromMillisecondsSinceEpoch(int64_t milliseconds, bool isUtc) {
  return orThrow(tryFromMillisecondsSinceEpoch(milliseconds, isUtc));
}

DateTime DateTime::local(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                         int64_t second, int64_t millisecond, int64_t microsecond) {
  return orThrow(
      fromParts(year, month, day, hour, minute, second, millisecond, microsecond, false));
}

DateTime DateTime::utc(int64_t year, int64_t month, int64_t day, int64_t hour, int64_t minute,
                       int64_t second, int64_t millisecond, int64_t microsecond) {
  return orThrow(fromParts(year, month, day, hour, minute, second, millisecond, microsecond, true));
}

std::optional<DateTime> DateTime::tryFromFields(const DateTimeFields& f, bool isUtc) {
  return fromParts(f.year, f.month, f.day, f.hour, f.minute, f.second, f.millisecond, f.microsecond,
                   isUtc);
}

DateTime DateTime::now() { return fromMicrosecondsSinceEpoch(currentClock().nowMicroseconds()); }

int64_t DateTime::millisecondsSinceEpoch() const { return civil::floorDiv(microseconds_, 1000); }

std::chrono::seconds DateTime::timeZoneOffset() const {
  if (utc_) return std::chrono::seconds(0);
  // Flooring gives the second that contains the instant, before the epoch as well.
  return std::chrono::seconds(localOffsetSeconds(civil::floorDiv(microseconds_, kMicrosPerSecond)));
}

DateTimeFields DateTime::fields() const {
  // The range limit leaves ample room below the int64 maximum, so adding an offset cannot
  // overflow.
  int64_t wall = microseconds_ + timeZoneOffset().count() * kMicrosPerSecond;
  int64_t days = civil::floorDiv(wall, kMicrosPerDay);
  // With floored days this is never negative, so the plain divisions below are correct before the
  // epoch: -1 microsecond in UTC is day -1 with 86,399,999,999 left, or 23:59:59.999999.
  int64_t inDay = wall - days * kMicrosPerDay;
  civil::Date date = civil::civilFromDays(days);
  DateTimeFields f;
  f.year = static_cast<int>(date.year);
  f.month = date.month;
  f.day = date.day;
  f.hour = static_cast<int>(inDay / (3'600 * kMicrosPerSecond));
  f.minute = static_cast<int>(inDay / (60 * kMicrosPerSecond) % 60);
  f.second = static_cast<int>(inDay / kMicrosPerSecond % 60);
  f.millisecond = static_cast<int>(inDay / 1000 % 1000);
  f.microsecond = static_cast<int>(inDay % 1000);
  f.weekday = civil::weekdayFromDays(days);
  return f;
}

DateTime DateTime::add(std::chrono::microseconds duration) const {
  int64_t result = 0;
  // The sum is checked for int64 overflow first, because a wrapped value could pass the range
  // check that follows.
  if (__builtin_add_overflow(microseconds_, duration.count(), &result)) {
    throw std::range_error("date-time out of range");
  }
  return fromMicrosecondsSinceEpoch(result, utc_);
}

DateTime DateTime::subtract(std::chrono::microseconds duration) const {
  int64_t result = 0;
  if (__builtin_sub_overflow(microseconds_, duration.count(), &result)) {
    throw std::range_error("date-time out of range");
  }
  return fromMicrosecondsSinceEpoch(result, utc_);
}

DateTime DateTime::addCalendarDays(int64_t days) const {
  DateTimeFields f = fields();
  // Moves the day field rather than adding 24-hour spans, so the wall-clock time is kept; January
  // 31 plus 1 goes in as day 32 and comes out as February 1.
  return orThrow(fromParts(f.year, f.month, static_cast<int64_t>(f.day) + days, f.hour, f.minute,
                           f.second, f.millisecond, f.microsecond, utc_));
}

int DateTime::compareTo(const DateTime& other) const {
  return microseconds_ < other.microseconds_ ? -1 : microseconds_ > other.microseconds_ ? 1 : 0;
}

int DateTime::compareMillisecondsTo(const DateTime& other) const {
  int64_t mine = millisecondsSinceEpoch();
  int64_t theirs = other.millisecondsSinceEpoch();
  return mine < theirs ? -1 : mine > theirs ? 1 : 0;
}

std::string DateTime::toIso8601String() const {
  DateTimeFields f = fields();
  std::string out;
  out.reserve(32);
  appendYear(out, f.year);
  appendSeparated(out, {{'-', f.month, 2},
                        {'-', f.day, 2},
                        {'T', f.hour, 2},
                        {':', f.minute, 2},
                        {':', f.second, 2},
                        {'.', f.millisecond, 3}});
  // Follows the milliseconds without a separator, so 5 ms and 7 microseconds read ".005007".
  if (f.microsecond != 0) appendDigits(out, f.microsecond, 3);
  if (utc_) out.push_back('Z');
  return out;
}

std::optional<DateTime> DateTime::tryParse(std::string_view text) {
  Scanner s{text};
  int64_t sign = 1;
  if (s.accept('-')) {
    sign = -1;
  } else {
    s.accept('+');
  }
  // For "20240304" the run is 8, so six digits are tried first: year 202403, month 04, no day.
  // Five leave month 30 and a single digit; four give 2024-03-04. A run under four digits never
  // enters the loop.
  size_t run = 0;
  while (s.isDigit(run)) ++run;
  // The year takes as many digits as lets the rest match, most first (20240304 is 2024-03-04).
  for (size_t digits = run < 6 ? run : 6; digits >= 4; --digits) {
    int64_t year = 0;
    for (size_t i = 0; i < digits; ++i) year = year * 10 + (text[s.at + i] - '0');
    Scanner rest = s;
    rest.at += digits;
    if (auto parsed = parseAfterYear(rest, sign * year)) return parsed;
  }
  return std::nullopt;
}

DateTime DateTime::parse(std::string_view text) {
  if (auto parsed = tryParse(text)) return *parsed;
  // tryParse returns empty both for bad syntax and for an instant out of range, so both end in
  // this exception and not in std::range_error.
  throw std::invalid_argument("invalid date-time text");
}

std::string DateTime::toDayString() const {
  DateTimeFields f = fields();
  std::string out;
  if (f.year < 0) out.push_back('-');
  // Unlike the ISO form, a year above 9999 gets no plus sign and no padding to six digits.
  appendDigits(out, f.year < 0 ? -static_cast<int64_t>(f.year) : f.year, 4);
  appendSeparated(out, {{'-', f.month, 2}, {'-', f.day, 2}});
  return out;
}

std::optional<DateTime> DateTime::tryParseDayString(std::string_view text) {
  // The length check comes first, so the fixed positions read here and below exist.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int64_t values[3] = {0, 0, 0};
  const size_t starts[3] = {0, 5, 8};
  const size_t lengths[3] = {4, 2, 2};
  for (int part = 0; part < 3; ++part) {
    for (size_t i = 0; i < lengths[part]; ++i) {
      char c = text[starts[part] + i];
      if (c < '0' || c > '9') return std::nullopt;
      values[part] = values[part] * 10 + (c - '0');
    }
  }
  auto [year, month, day] = values;
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  // fromParts would roll 2023-02-29 over to March 1, so impossible dates are refused here. The
  // month was checked just before because daysInMonth needs 1 to 12.
  if (day > civil::daysInMonth(year, static_cast<int>(month))) return std::nullopt;
  // Where a clock change skips midnight, the result is the later time that the gap rule gives.
  return fromParts(year, month, day, 0, 0, 0, 0, 0, false);
}

}  // namespace quorvel
