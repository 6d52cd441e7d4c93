#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel::ical {

// ASCII white space only: feed syntax never uses anything else.
std::string_view trimAscii(std::string_view text);
std::string upperAscii(std::string_view text);
std::string lowerAscii(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// A whole decimal integer with an optional sign ("+" or "-"); nothing else around it.
std::optional<int64_t> parseInteger(std::string_view text);

// The fields of an ISO 8601 date or date-time as written, in basic (20240131T090000Z) or extended
// (2024-01-31T09:00:00Z) form. A fraction of a second is dropped; an offset is kept, not applied.
struct IcalDateText {
  int64_t year = 0;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool hasTime = false;
  bool isUtc = false;  // "Z" or an offset
  int64_t offsetSeconds = 0;
};
std::optional<IcalDateText> parseIcalDateText(std::string_view text);

}  // namespace quorvel::ical
