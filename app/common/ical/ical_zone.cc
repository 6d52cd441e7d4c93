/*
 * Turns instants into UTC offsets and wall-clock times back into instants. IcalTime picks the path
 * by its kind: zoned times go to their IcalZone, UTC needs no shift and floating times use the
 * device's conversion. Both zone classes share utcFromLocal, which rests on the virtual offsetAt;
 * a database zone answers that from folded instants, a rule zone from its sorted transitions.
 */
#include "app/common/ical/ical_zone.h"

#include <date/tz.h>

#include <algorithm>

#include "app/common/time/time_zone.h"

namespace quorvel {
namespace {

// The system's zone files list transitions up to 2037; later instants are looked up 28 years
// (one calendar cycle) at a time earlier, so yearly rules keep applying.
constexpr int64_t kZoneTableEndSecond = 2'145'916'800;  // 2038-01-01T00:00:00Z
constexpr int64_t kZoneSecondsIn28Years = 10'227LL * 86'400;
constexpr int64_t kZoneSecondsIn400Years = 146'097LL * 86'400;
constexpr int64_t kFirstSecond = -62'135'596'800;  // 0001-01-01

int64_t foldedSecond(int64_t seconds) {
  if (seconds < kFirstSecond) return kFirstSecond;
  if (seconds < kZoneTableEndSecond) return seconds;
  constexpr int64_t k2000 = 946'684'800;
  if (seconds >= k2000 + kZoneSecondsIn400Years) {
    // Whole 400-year cycles keep dates and weekdays aligned: 2400-01-01 becomes 2000-01-01.
    seconds -= (seconds - k2000) / kZoneSecondsIn400Years * kZoneSecondsIn400Years;
  }
  if (seconds >= kZoneTableEndSecond) {
    // The extra step lands the result from 2010 up to 2038: 2038-01-01 itself becomes 2010-01-01.
    seconds -=
        ((seconds - kZoneTableEndSecond) / kZoneSecondsIn28Years + 1) * kZoneSecondsIn28Years;
  }
  return seconds;
}

}  // namespace

int64_t IcalZone::utcFromLocal(int64_t localSeconds) const {
  // Samples a day either side to get the offsets around a nearby change. Going from +1h to +2h at
  // 01:00 UTC, local 02:30 gives 01:30 and 00:30 UTC; neither fits, so 01:30 UTC is returned,
  // which reads 03:30.
  const int64_t before = offsetAt(localSeconds - 86'400);
  const int64_t after = offsetAt(localSeconds + 86'400);
  const int64_t first = localSeconds - before;
  const bool firstFits = offsetAt(first) == before;
  // Equal samples can still enclose a change and its reversal; then the offset at the first guess
  // is used.
  if (before == after) return firstFits ? first : localSeconds - offsetAt(first);
  const int64_t second = localSeconds - after;
  const bool secondFits = offsetAt(second) == after;
  if (firstFits && secondFits) return std::min(first, second);
  if (firstFits) return first;
  if (secondFits) return second;
  // In the gap: the offset before the change, which moves the time forward by the gap.
  return first;
}

IcalDatabaseZone::IcalDatabaseZone(const date::time_zone* zone)
    : IcalZone(std::string(zone->name())), zone_(zone) {}

int64_t IcalDatabaseZone::offsetAt(int64_t utcSeconds) const {
  const date::sys_seconds at{std::chrono::seconds(foldedSecond(utcSeconds))};
  return zone_->get_info(at).offset.count();
}

IcalRuleZone::IcalRuleZone(std::string name, std::vector<IcalZoneTransition> transitions,
                           std::vector<IcalZoneDescriptor> descriptors)
    : IcalZone(std::move(name)),
      transitions_(std::move(transitions)),
      descriptors_(std::move(descriptors)) {
  // Without a standard-time descriptor, initial_ stays 0, which is why the list may not be empty.
  for (size_t i = 0; i < descriptors_.size(); ++i) {
    if (!descriptors_[i].daylight) {
      initial_ = i;
      break;
    }
  }
}

int64_t IcalRuleZone::offsetAt(int64_t utcSeconds) const {
  auto it = std::upper_bound(
      transitions_.begin(), transitions_.end(), utcSeconds,
      [](int64_t value, const IcalZoneTransition& t) { return value < t.atSeconds; });
  // upper_bound finds the first transition after the instant, so a transition already applies at
  // its own second.
  if (it == transitions_.begin()) return descriptors_[initial_].offsetSeconds;
  return descriptors_[std::prev(it)->descriptor].offsetSeconds;
}

int64_t IcalTime::offsetAt(int64_t utcSeconds) const {
  switch (kind) {
    case Kind::kZoned:
      return zone->offsetAt(utcSeconds);
    case Kind::kUtc:
      return 0;
    case Kind::kFloating:
      return localOffsetSeconds(utcSeconds);
  }
  return 0;
}

int64_t IcalTime::instantOf(int64_t localSeconds) const {
  switch (kind) {
    case Kind::kZoned:
      return zone->utcFromLocal(localSeconds);
    case Kind::kUtc:
      return localSeconds;
    case Kind::kFloating:
      return localToUtcSeconds(localSeconds);
  }
  return localSeconds;
}

}  // namespace quorvel
