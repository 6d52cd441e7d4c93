#pragma once

#include <string>
#include <string_view>

#include "app/common/time/date_time.h"

namespace quorvel {

// The date (its local fields) in the language's pattern for a date skeleton ("yMMMM", "MMMd",
// "E", "Hm", "jm", ...). Main thread only.
std::string formatDateSkeleton(const DateTime& date, std::string_view skeleton,
                               const std::string& language);
// The date (its local fields) in an explicit pattern ("dd.MM.yy") with the language's symbols.
std::string formatDatePattern(const DateTime& date, std::string_view pattern,
                              const std::string& language);
// The date (its local fields) as the language's medium date ("Jan 5, 2027" in English).
std::string formatMediumDate(const DateTime& date, const std::string& language);
// A time of day in the language's hour and minute pattern.
std::string formatTimeOfDay(const DateTime& date, const std::string& language);

}  // namespace quorvel
