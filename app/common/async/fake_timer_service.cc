/*
 * Runs timers on a virtual microsecond count that moves only through advance(). queue_ orders
 * pending ids by due time and sequence, entries_ finds their callbacks by id, and a pending timer
 * sits in both, so scheduling, cancelling and firing must update the two together. ScopedFakeTime
 * puts this service and a clock driven by it in place of the process-wide ones.
 */
#include "app/common/async/fake_timer_service.h"

#include <algorithm>

namespace quorvel {

FakeTimerService::FakeTimerService(std::shared_ptr<FakeClock> clock) : clock_(std::move(clock)) {}

uint64_t FakeTimerService::schedule(std::chrono::microseconds delay, bool periodic,
                                    std::function<void()> callback) {
  if (periodic && delay < kMinimumPeriod) delay = kMinimumPeriod;
  int64_t due = now_ + std::max<int64_t>(delay.count(), 0);
  uint64_t id = nextId_++;
  std::pair<int64_t, uint64_t> key{due, nextSequence_++};
  queue_.emplace(key, id);
  entries_.emplace(id, Entry{key, periodic ? delay.count() : 0, std::move(callback)});
  return id;
}

void FakeTimerService::cancel(uint64_t id) {
  auto found = entries_.find(id);
  if (found == entries_.end()) return;
  queue_.erase(found->second.key);
  entries_.erase(found);
}

void FakeTimerService::advance(std::chrono::microseconds by) {
  const int64_t target = now_ + std::max<int64_t>(by.count(), 0);
  // The front is read afresh each round because callbacks may add or cancel timers. With a 1000 us
  // periodic timer started at 0, advance(2500 us) fires it at 1000 and 2000, then stops at 2500
  // with the next firing queued for 3000.
  while (!queue_.empty() && queue_.begin()->first.first <= target) {
    auto [key, id] = *queue_.begin();
    queue_.erase(queue_.begin());
    moveTo(key.first);
    Entry& entry = entries_.at(id);
    std::function<void()> callback;
    if (entry.period > 0) {
      entry.key = {key.first + entry.period, nextSequence_++};
      queue_.emplace(entry.key, id);
      callback = entry.callback;  // a copy: the callback may cancel its own timer
    } else {
      // Moved out first because erase destroys the entry. Erasing before the call makes the id
      // inactive while its callback runs.
      callback = std::move(entry.callback);
      entries_.erase(id);
    }
    runCallback(callback);
  }
  moveTo(target);
}

std::optional<std::chrono::microseconds> FakeTimerService::nextDueIn() const {
  if (queue_.empty()) return std::nullopt;
  return std::chrono::microseconds(queue_.begin()->first.first - now_);
}

void FakeTimerService::moveTo(int64_t time) {
  if (time <= now_) return;
  if (clock_) clock_->advance(std::chrono::microseconds(time - now_));
  now_ = time;
}

ScopedFakeTime::ScopedFakeTime(int64_t startMicroseconds)
    : clock_(std::make_shared<FakeClock>(startMicroseconds)),
      timers_(std::make_shared<FakeTimerService>(clock_)),
      previousClock_(setClockForTesting(clock_)),
      previousTimers_(setTimerServiceForTesting(timers_)) {}

ScopedFakeTime::~ScopedFakeTime() {
  setTimerServiceForTesting(std::move(previousTimers_));
  setClockForTesting(std::move(previousClock_));
}

}  // namespace quorvel
