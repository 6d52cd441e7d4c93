#pragma once

#include <string>
#include <vector>

#include "app/common/ical/ical_parser.h"
#include "app/common/time/date_time.h"
#include "app/models/event_item.h"

namespace quorvel {

// "calendar_" + the lower-case hex SHA-1 of account id + "|" + calendar id + "|" + event key: the
// same remote event maps onto the same local record in every read.
std::string calendarExternalEventId(const std::string& accountId, const std::string& calendarId,
                                    const std::string& eventKey);

// The linked feed calendar the events are read for.
struct IcalFeedTarget {
  std::string accountId;
  std::string calendarId;
  std::string calendarName;  // the name of events without a SUMMARY
};

// The imported events of a parsed feed that touch [readStart, readEnd): one per single event and
// one per occurrence of a recurring one, with exclusions, overrides and cancellations applied.
// `day` is today's local midnight, around which long series are chosen. Bad events are skipped.
std::vector<EventItem> mapICalendarEvents(const IcalCalendar& calendar,
                                          const IcalFeedTarget& target, const DateTime& readStart,
                                          const DateTime& readEnd, const DateTime& day);

}  // namespace quorvel
