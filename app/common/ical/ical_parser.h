#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// A date-time property: its TZID parameter (empty when absent, quoted ":" and ";" masked as
// U+E000 and U+E001) and the value text as written.
struct IcalDateTimeValue {
  std::string tzid;
  std::string text;
};

// One component of a feed with the properties this system reads. Nested components (an alarm in
// an event, the rules of a zone) are components of their own.
struct IcalComponent {
  std::string type;
  // TEXT values (summary, description, location, version, prodid and the zone texts but
  // tzoffsetfrom and tzoffsetto) with RFC 5545's escapes read; the others only with "\," turned
  // into ",".
  std::optional<std::string> uid, summary, description, location, url, rrule, duration;
  std::optional<std::string> version, prodid;
  // Upper case, one of the values RFC 5545 allows; an unknown STATUS is left out, and
  // "CANCELED" reads as "CANCELLED".
  std::optional<std::string> status, transp;
  // Zone definitions.
  std::optional<std::string> tzid, xLicLocation, tzoffsetfrom, tzoffsetto, tzname;
  std::optional<IcalDateTimeValue> dtstart, dtend, recurrenceId;
  std::vector<IcalDateTimeValue> exdate, rdate;
  // The address of each ATTENDEE, without an upper-case "MAILTO:".
  std::vector<std::string> attendees;
};

struct IcalCalendar {
  IcalComponent properties;  // the calendar's own
  // In the order in which their END lines appear, so a zone's rules come before the zone.
  std::vector<IcalComponent> components;
};

class IcalParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Unfolds the text and masks ":" and ";" inside quoted parameter values, so that a line can be
// split at its first ":" and its parameters at ";".
std::string prepareIcalText(std::string_view text);

// Parses prepared text. Throws IcalParseError when the text is not a calendar or a TRANSP or GEO
// value is invalid.
IcalCalendar parseIcal(std::string_view prepared);

}  // namespace quorvel
