#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "app/common/async/timer_service.h"
#include "app/common/time/clock.h"

namespace quorvel {

// Timers on virtual time, for tests: nothing fires until the test advances time.
class FakeTimerService final : public TimerService {
 public:
  // When a clock is given it moves with the virtual time.
  explicit FakeTimerService(std::shared_ptr<FakeClock> clock = nullptr);

  uint64_t schedule(std::chrono::microseconds delay, bool periodic,
                    std::function<void()> callback) override;
  void cancel(uint64_t id) override;
  bool isScheduled(uint64_t id) const override { return entries_.contains(id); }

  // Moves virtual time forward by `by`, firing every timer that falls due on the way in due order
  // (ties in scheduling order; a periodic timer is rescheduled as it fires), with the time set to
  // the timer's due time while its callback runs. Timers scheduled by callbacks fire too when they
  // fall due inside the window. Coroutines waiting in delay() resume inside this call.
  void advance(std::chrono::microseconds by);
  // Fires the timers that are due now (zero delays).
  void flush() { advance(std::chrono::microseconds(0)); }

  size_t pendingCount() const { return entries_.size(); }
  // Time until the next timer falls due, if any.
  std::optional<std::chrono::microseconds> nextDueIn() const;
  // Virtual time since this service was created.
  std::chrono::microseconds elapsed() const { return std::chrono::microseconds(now_); }

 private:
  struct Entry {
    std::pair<int64_t, uint64_t> key;  // due time, scheduling sequence
    int64_t period;                    // 0 for a one-shot timer
    std::function<void()> callback;
  };

  void moveTo(int64_t time);

  std::shared_ptr<FakeClock> clock_;
  int64_t now_ = 0;
  uint64_t nextId_ = 1;
  uint64_t nextSequence_ = 0;
  std::map<std::pair<int64_t, uint64_t>, uint64_t> queue_;
  std::unordered_map<uint64_t, Entry> entries_;
};

// Installs a FakeClock and a FakeTimerService as the process-wide clock and timer service for its
// lifetime, then restores the previous ones.
class ScopedFakeTime {
 public:
  explicit ScopedFakeTime(int64_t startMicroseconds = 1'704'067'200'000'000);  // 2024-01-01T00:00Z
  ~ScopedFakeTime();
  ScopedFakeTime(const ScopedFakeTime&) = delete;
  ScopedFakeTime& operator=(const ScopedFakeTime&) = delete;

  FakeClock& clock() { return *clock_; }
  FakeTimerService& timers() { return *timers_; }
  void advance(std::chrono::microseconds by) { timers_->advance(by); }

 private:
  std::shared_ptr<FakeClock> clock_;
  std::shared_ptr<FakeTimerService> timers_;
  std::shared_ptr<Clock> previousClock_;
  std::shared_ptr<TimerService> previousTimers_;
};

}  // namespace quorvel
