/*
 * Reads loosely typed JSON values of sync rows and derives the day text that marks a due date as
 * having no time. The scalar readers answer none for a wrong type or unreadable content. Instants
 * are written in UTC and read back as local time, which matters because the midnight test looks at
 * the clock fields of the value as given. An edited due date is first checked for an unchanged
 * moment, and only a real change has its day text worked out anew.
 */
#include "app/models/sync_values.h"

#include <charconv>
#include <cmath>

#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"

namespace quorvel {

std::optional<std::string> toIsoString(const std::optional<DateTime>& value) {
  if (!value) return std::nullopt;
  return value->toUtc().toIso8601String();
}

std::optional<DateTime> parseNullableDateTime(const OrderedJson& value) {
  if (!value.is_string()) return std::nullopt;
  auto parsed = DateTime::tryParse(trimUnicode(value.get_ref<const std::string&>()));
  if (!parsed) return std::nullopt;
  return parsed->toLocal();
}

std::optional<std::string> readNullableString(const OrderedJson& value) {
  if (!value.is_string()) return std::nullopt;
  std::string_view trimmed = trimUnicode(value.get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> readSyncRowId(const OrderedJson& row) {
  if (!row.is_object()) return std::nullopt;
  auto id = row.find("id");
  return id == row.end() ? std::nullopt : readNullableString(*id);
}

namespace {

// Sign and "0x" are taken off by hand because std::from_chars accepts neither "+" nor a base
// prefix. The rest is read as an unsigned magnitude, so "-0x10" gives -16 and a second sign fails.
std::optional<int64_t> parseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // A bare "0x" stays in base 10 and is rejected at the "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // Stopping before the end means trailing characters, as in "12a".
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(INT64_MAX);
  if (negative) {
    if (magnitude > kMaxPositive + 1) return std::nullopt;
    // The magnitude 2^63 has no positive int64_t, so negating it after a cast would overflow.
    return magnitude == kMaxPositive + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
  }
  if (magnitude > kMaxPositive) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

}  // namespace

std::optional<int64_t> readNullableInt(const OrderedJson& value) {
  // is_number_integer is also true for unsigned numbers, which need their own range check below.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
  if (value.is_number_unsigned()) {
    auto number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (value.is_number_float()) {
    // -2.7 becomes -2. The bounds below are -2^63, which fits, and 2^63, which does not, hence the
    // uneven comparisons; casting a value beyond them would be undefined.
    double number = std::trunc(value.get<double>());
    // Outside the range of a whole number there is nothing sensible to cut to.
    if (!std::isfinite(number) || number < -9.2233720368547758e18 ||
        number >= 9.2233720368547758e18) {
      return std::nullopt;
    }
    return static_cast<int64_t>(number);
  }
  if (value.is_string()) return parseInteger(trimUnicode(value.get_ref<const std::string&>()));
  return std::nullopt;
}

std::vector<OrderedJson> readMapList(const OrderedJson& value) {
  std::vector<OrderedJson> maps;
  if (!value.is_array()) return maps;
  for (const auto& item : value) {
    if (item.is_object()) maps.push_back(item);
  }
  return maps;
}

std::string syncSafeText(std::string_view text, size_t limit) {
  return std::string(utf16Prefix(text, limit));
}

bool isLocalMidnight(const DateTime& value) {
  DateTimeFields f = value.fields();
  return f.hour == 0 && f.minute == 0 && f.second == 0 && f.millisecond == 0 && f.microsecond == 0;
}

std::optional<std::string> toDayStringIfDayOnly(const std::optional<DateTime>& value) {
  if (!value || !isLocalMidnight(*value)) return std::nullopt;
  return value->toDayString();
}

std::optional<std::string> dueDayAfterChange(const std::optional<DateTime>& newDue,
                                             const std::optional<DateTime>& oldDue,
                                             const std::optional<std::string>& oldDueDay) {
  // A timed due date that happens to be at 00:00 stays timed.
  if (oldDue && !oldDueDay && isLocalMidnight(*oldDue) && newDue && isLocalMidnight(*newDue)) {
    return std::nullopt;
  }
  // A due date moved from 09:00 to midnight of 2025-03-05 gets "2025-03-05"; one moved there from
  // a timed midnight has already returned none.
  return toDayStringIfDayOnly(newDue);
}

std::optional<std::string> dueDayAfterCopy(const std::optional<DateTime>& newDue,
                                           const std::optional<DateTime>& oldDue,
                                           const std::optional<std::string>& oldDueDay) {
  if (!newDue) return std::nullopt;
  // The old text survives even if the same moment no longer reads as midnight, for instance in
  // another time zone.
  if (oldDue && oldDue->isAtSameMomentAs(*newDue)) return oldDueDay;
  return dueDayAfterChange(newDue, oldDue, oldDueDay);
}

}  // namespace quorvel
