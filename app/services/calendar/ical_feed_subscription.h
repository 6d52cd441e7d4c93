#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/time/date_time.h"
#include "app/models/linked_calendar.h"
#include "app/services/calendar/ical_feed_reader.h"
#include "app/services/http/http_client.h"

namespace quorvel {

// The read window of linked calendars around `now`: local midnight of today minus 210 days to
// plus 395 days, in exact 24-hour days.
std::pair<DateTime, DateTime> linkedCalendarReadWindow(const DateTime& now);

// Subscribes to a feed: checks the address, reads and parses the feed once, and gives the
// read-only "ical" account with its one calendar. An account of the same address (in any letter
// case) among `accounts` is renewed, keeping its creation time, selection, colour and, without a
// new name, its display name. Throws IcalFeedError or HttpError; neither carries the address.
Task<LinkedCalendarAccount> addICalendarFeed(
    std::shared_ptr<HttpClient> client,
    std::vector<std::shared_ptr<const LinkedCalendarAccount>> accounts, std::string name,
    std::string url, DateTime now, IcalFeedReadOptions options = {});

}  // namespace quorvel
