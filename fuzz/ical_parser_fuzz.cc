// Feed text comes from any server: every input must parse or be refused with IcalParseError,
// and what parses must map to events without crashing, whatever its dates, zones and rules say.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/common/ical/ical_feed_window.h"
#include "app/common/ical/ical_parser.h"
#include "app/services/calendar/ical_event_mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const DateTime start = DateTime::utc(2024, 1, 1);
  const DateTime end = DateTime::utc(2024, 12, 31);
  IcalFeedWindow window(start, end);
  size_t at = 0;
  while (at <= text.size()) {
    size_t next = text.find('\n', at);
    if (next == std::string_view::npos) next = text.size();
    window.add(text.substr(at, next - at));
    at = next + 1;
  }
  const std::string filtered = window.close();
  for (std::string_view input : {text, std::string_view(filtered)}) {
    try {
      const IcalCalendar calendar = parseIcal(prepareIcalText(input));
      mapICalendarEvents(calendar, IcalFeedTarget{"a", "feed", "Feed"}, start, end,
                         DateTime::utc(2024, 6, 1));
    } catch (const IcalParseError&) {
    }
  }
  return 0;
}
