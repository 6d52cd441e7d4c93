#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace quorvel {

// The device's time zone: TZ when it names a zone (an IANA name, optionally after ":" or as a
// zoneinfo path; an empty TZ means UTC), else /etc/localtime, else UTC. Found once and cached.
const date::time_zone& deviceTimeZone();
std::string deviceTimeZoneName();

// Tests: an IANA name replaces the device zone; an empty name restores detection. False, and no
// change, for an unknown name.
bool setDeviceTimeZoneForTesting(std::string_view name);

// Offset of the device's local time from UTC, in seconds, at the given instant.
int64_t localOffsetSeconds(int64_t utcSeconds);

// The instant of a local wall-clock second. A wall-clock time that does not exist (skipped by a
// change to daylight-saving time) moves forward by the length of the gap; one that occurs twice
// (the clock was set back) is the earlier of the two instants.
int64_t localToUtcSeconds(int64_t localSeconds);

}  // namespace quorvel
