#include "app/common/time/time_zone.h"

#include <date/tz.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace quorvel {
namespace {

// Zone lookups before year 1 use the offset of year 1.
constexpr int64_t kFirstLookupSecond = -62'135'596'800;  // 0001-01-01T00:00:00Z
// The system's zone files list transitions up to 2037 only. Later instants are looked up in an
// earlier year with the same calendar (28 years back, exact until 2099; beyond that the weekday
// may drift by a day), so rules like "last Sunday of March" keep applying.
constexpr int64_t kTableEndSecond = 2'145'916'800;  // 2038-01-01T00:00:00Z
constexpr int64_t kSecondsIn28Years = 10'227LL * 86'400;
constexpr int64_t kSecondsIn400Years = 146'097LL * 86'400;

int64_t lookupSecond(int64_t seconds) {
  if (seconds < kFirstLookupSecond) return kFirstLookupSecond;
  if (seconds < kTableEndSecond) return seconds;
  // Whole 400-year cycles first (exact), then 28-year steps into 2010..2037.
  constexpr int64_t k2000 = 946'684'800;  // 2000-01-01T00:00:00Z
  if (seconds >= k2000 + kSecondsIn400Years) {
    seconds -= (seconds - k2000) / kSecondsIn400Years * kSecondsIn400Years;
  }
  if (seconds >= kTableEndSecond) {
    seconds -= ((seconds - kTableEndSecond) / kSecondsIn28Years + 1) * kSecondsIn28Years;
  }
  return seconds;
}

const date::time_zone* tryLocate(std::string_view name) {
  try {
    return date::locate_zone(name);
  } catch (const std::exception&) {
    return nullptr;
  }
}

const date::time_zone* detect() {
  const char* tz = std::getenv("TZ");
  if (tz != nullptr) {
    std::string_view name(tz);
    if (!name.empty() && name.front() == ':') name.remove_prefix(1);
    if (name.empty()) return tryLocate("Etc/UTC");
    if (size_t at = name.find("zoneinfo/"); at != std::string_view::npos) {
      name.remove_prefix(at + 9);
    }
    if (const date::time_zone* zone = tryLocate(name)) return zone;
  }
  try {
    if (const date::time_zone* zone = date::current_zone()) return zone;
  } catch (const std::exception&) {
  }
  return tryLocate("Etc/UTC");
}

std::atomic<const date::time_zone*> override{nullptr};
// Bumped whenever the zone changes, so per-thread caches notice.
std::atomic<uint64_t> generation{1};

const date::time_zone* detected() {
  static const date::time_zone* zone = detect();
  return zone;
}

const date::time_zone* zone() {
  const date::time_zone* chosen = override.load(std::memory_order_acquire);
  return chosen != nullptr ? chosen : detected();
}

// The last offset period seen by this thread: local fields of nearby instants cost two compares.
struct CachedPeriod {
  uint64_t generation = 0;
  int64_t begin = 0;
  int64_t end = 0;
  int64_t offset = 0;
};
thread_local CachedPeriod cache;

}  // namespace

const date::time_zone& deviceTimeZone() { return *zone(); }

std::string deviceTimeZoneName() {
  const date::time_zone* current = zone();
  return current != nullptr ? std::string(current->name()) : std::string("UTC");
}

bool setDeviceTimeZoneForTesting(std::string_view name) {
  const date::time_zone* next = nullptr;
  if (!name.empty()) {
    next = tryLocate(name);
    if (next == nullptr) return false;
  }
  override.store(next, std::memory_order_release);
  generation.fetch_add(1, std::memory_order_acq_rel);
  return true;
}

int64_t localOffsetSeconds(int64_t utcSeconds) {
  int64_t at = lookupSecond(utcSeconds);
  uint64_t current = generation.load(std::memory_order_acquire);
  if (cache.generation == current && at >= cache.begin && at < cache.end) return cache.offset;
  const date::time_zone* tz = zone();
  if (tz == nullptr) return 0;
  date::sys_info info = tz->get_info(date::sys_seconds(std::chrono::seconds(at)));
  cache = {current, info.begin.time_since_epoch().count(), info.end.time_since_epoch().count(),
           info.offset.count()};
  return cache.offset;
}

int64_t localToUtcSeconds(int64_t localSeconds) {
  int64_t at = lookupSecond(localSeconds);
  const date::time_zone* tz = zone();
  if (tz == nullptr) return localSeconds;
  date::local_info info = tz->get_info(date::local_seconds(std::chrono::seconds(at)));
  // In a gap, the offset before it moves the time forward by the gap; in an overlap, the offset
  // before the change gives the earlier instant. A unique time has only `first`.
  return localSeconds - info.first.offset.count();
}

}  // namespace quorvel
