/*
 * Keeps the process-wide clock in a function-local static, which starts as the GLib-backed system
 * clock on first use.
 */
#include "app/common/time/clock.h"

#include <glib.h>

namespace quorvel {
namespace {

std::shared_ptr<Clock>& installedClock() {
  static std::shared_ptr<Clock> value = std::make_shared<SystemClock>();
  return value;
}

}  // namespace

int64_t SystemClock::nowMicroseconds() const { return g_get_real_time(); }

int64_t SystemClock::monotonicMicroseconds() const { return g_get_monotonic_time(); }

Clock& currentClock() { return *installedClock(); }

std::shared_ptr<Clock> setClockForTesting(std::shared_ptr<Clock> next) {
  // Null is replaced before the swap, so the slot holds a clock again on return and currentClock()
  // can dereference it.
  if (!next) next = std::make_shared<SystemClock>();
  std::shared_ptr<Clock> previous = std::move(installedClock());
  installedClock() = std::move(next);
  return previous;
}

}  // namespace quorvel
