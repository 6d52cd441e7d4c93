/*
 * Builds the short size and date labels, picking a form by magnitude or by distance from now. Each
 * date label reads the clock once, so its comparisons agree even around midnight. Days and years
 * are compared in local time, and the chosen skeleton or pattern goes to the date formatters.
 */
#include "app/common/locale/display_texts.h"

#include <array>

#include "app/common/locale/date_skeleton.h"
#include "app/common/locale/number_format.h"
#include "app/common/time/civil.h"

namespace quorvel {
namespace {

// Differences count midnights passed: 23:59 and 00:01 the next day are 1 apart.
int64_t localDayNumber(const DateTime& at) {
  const auto f = at.toLocal().fields();
  return civil::daysFromCivil(f.year, f.month, f.day);
}

// Holds for 0 to 99 only: 7 gives "07".
std::string twoDigits(int value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

}  // namespace

std::string formatFileBytes(int64_t bytes, double oneDecimalBelow) {
  static constexpr std::array<const char*, 4> kUnits = {"B", "KB", "MB", "GB"};
  double value = static_cast<double>(bytes);
  size_t unit = 0;
  // The unit is settled before rounding: 1536 bytes become 1.5 KB, but 1048575 bytes stop at
  // 1023.999 and read "1024 KB". Negative sizes stay in bytes.
  while (value >= 1024 && unit < kUnits.size() - 1) {
    value /= 1024;
    ++unit;
  }
  const int decimals = unit == 0 || value >= oneDecimalBelow ? 0 : 1;
  return l10n::formatDecimalHalfUp(value, decimals) + " " + kUnits[unit];
}

std::string formatCompactDate(const DateTime& time, const std::string& language) {
  const DateTime now = DateTime::now();
  if (localDayNumber(time) == localDayNumber(now)) return formatDateSkeleton(time, "Hm", language);
  if (time.toLocal().year() == now.toLocal().year())
    return formatDateSkeleton(time, "MMMd", language);
  return formatDatePattern(time, "dd.MM.yy", language);
}

std::string formatDueDateLabel(const DateTime& due, const std::string& language) {
  const DateTime now = DateTime::now();
  // Calendar days, not 24-hour spans: a day across a clock change is 23 or 25 hours long.
  const int64_t days = localDayNumber(due) - localDayNumber(now);
  std::string text;
  // Day 7 is left out because it has today's weekday name; overdue dates are negative and get a
  // date too.
  if (days >= 0 && days <= 6)
    text = formatDateSkeleton(due, "EEEE", language);
  else
    text = formatDateSkeleton(due, due.toLocal().year() == now.toLocal().year() ? "MMMd" : "yMMMd",
                              language);
  const DateTime local = due.toLocal();
  if (local.hour() != 0 || local.minute() != 0)
    text += " " + twoDigits(local.hour()) + ":" + twoDigits(local.minute());
  return text;
}

}  // namespace quorvel
