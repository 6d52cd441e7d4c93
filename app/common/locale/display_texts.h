#pragma once

#include <cstdint>
#include <string>

#include "app/common/time/date_time.h"

namespace quorvel {

// Texts shown next to files and tasks, in the interface language (`language`, or ICU's default
// locale for the numbers). Main thread only.

// "512 B", "1.5 KB", "100 KB", "5120 GB": one decimal below `oneDecimalBelow` except for bytes.
std::string formatFileBytes(int64_t bytes, double oneDecimalBelow = 100);
// The time of day when it is today, the day and month within this year, else "dd.MM.yy".
std::string formatCompactDate(const DateTime& time, const std::string& language);
// The weekday within the coming week, else the day and month (and year when not this one); then
// " HH:mm" unless it is midnight.
std::string formatDueDateLabel(const DateTime& due, const std::string& language);

}  // namespace quorvel
