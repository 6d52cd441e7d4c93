#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/ical/ical_parser.h"
#include "app/common/ical/ical_zone.h"

namespace quorvel {

// The zones one feed defines in its VTIMEZONE components, keyed by TZID as written (trimmed).
class IcalFeedZones {
 public:
  // From the parsed component list, where a zone's STANDARD and DAYLIGHT rules come before it.
  static IcalFeedZones from(const std::vector<IcalComponent>& components);
  // "+0530" -> 19800; "-080000" -> -28800; none for anything else.
  static std::optional<int64_t> parseUtcOffset(std::string_view text);

  const IcalZone* find(std::string_view tzid) const;
  bool empty() const { return zones_.empty(); }

 private:
  std::map<std::string, std::shared_ptr<const IcalZone>, std::less<>> zones_;
};

// Resolves the TZID of a feed's date-time: IANA names, Windows zone names, vendor-prefixed paths,
// the feed's own zones and display names such as "(UTC+01:00) Amsterdam, Berlin".
class IcalTimeZones {
 public:
  static const IcalZone* locationFor(std::string_view tzid, const IcalFeedZones& feedZones);
  // The database zone of exactly that (trimmed) name; zones live for the process.
  static const IcalZone* databaseLocation(std::string_view name);
};

}  // namespace quorvel
