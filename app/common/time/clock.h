#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

namespace quorvel {

// The source of "now". Code asks currentClock() (or DateTime::now()); tests install a FakeClock,
// usually through ScopedFakeTime (app/common/async/fake_timer_service.h), and restore the previous
// one.
class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock time, microseconds since the Unix epoch.
  virtual int64_t nowMicroseconds() const = 0;
  // Monotonic time for measuring intervals, microseconds from an arbitrary origin.
  virtual int64_t monotonicMicroseconds() const = 0;
};

class SystemClock final : public Clock {
 public:
  int64_t nowMicroseconds() const override;
  int64_t monotonicMicroseconds() const override;
};

// Virtual time: stands still until advanced. Both readings move together.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(int64_t startMicroseconds = 1'704'067'200'000'000)  // 2024-01-01T00:00Z
      : now_(startMicroseconds) {}

  int64_t nowMicroseconds() const override { return now_; }
  int64_t monotonicMicroseconds() const override { return monotonic_; }

  void advance(std::chrono::microseconds by) {
    now_ += by.count();
    monotonic_ += by.count();
  }
  // Sets the wall clock only (as when the user changes the system time).
  void setNowMicroseconds(int64_t microseconds) { now_ = microseconds; }

 private:
  int64_t now_;
  int64_t monotonic_ = 0;
};

// The process-wide clock (a SystemClock until replaced). Main thread for replacing; reading is safe
// from any thread while no test swaps it.
Clock& currentClock();
// Installs `next` (null restores the system clock) and returns the previous one.
std::shared_ptr<Clock> setClockForTesting(std::shared_ptr<Clock> next);

}  // namespace quorvel
