#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace quorvel {

// Schedules callbacks on the main context. The process-wide service (timerService()) is the GLib
// one until a test installs a FakeTimerService. Main thread only. A callback that throws is
// reported through debugLog; it never reaches the event loop.
class TimerService {
 public:
  virtual ~TimerService() = default;

  // Runs `callback` after `delay`, or every `delay` when `periodic` (periods are at least 1 ms),
  // until cancelled. Returns an id, never 0.
  virtual uint64_t schedule(std::chrono::microseconds delay, bool periodic,
                            std::function<void()> callback) = 0;
  // Unknown, fired and already cancelled ids are ignored; a callback may cancel its own timer.
  virtual void cancel(uint64_t id) = 0;
  virtual bool isScheduled(uint64_t id) const = 0;

 protected:
  static constexpr std::chrono::microseconds kMinimumPeriod{1000};
  static void runCallback(const std::function<void()>& callback);
};

// Timers on the GLib default main context.
class GLibTimerService final : public TimerService {
 public:
  GLibTimerService();
  ~GLibTimerService() override;
  uint64_t schedule(std::chrono::microseconds delay, bool periodic,
                    std::function<void()> callback) override;
  void cancel(uint64_t id) override;
  bool isScheduled(uint64_t id) const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Owns one scheduled timer; cancels it when destroyed. Outliving the service is harmless.
class [[nodiscard]] Timer {
 public:
  Timer() = default;
  Timer(std::weak_ptr<TimerService> service, uint64_t id) : service_(std::move(service)), id_(id) {}
  Timer(Timer&& other) noexcept;
  Timer& operator=(Timer&& other) noexcept;
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { cancel(); }

  void cancel();
  // A one-shot timer stops being active once it fired.
  bool isActive() const;

 private:
  std::weak_ptr<TimerService> service_;
  uint64_t id_ = 0;
};

std::shared_ptr<TimerService> timerService();
// Installs `next` (null restores the GLib service) and returns the previous one.
std::shared_ptr<TimerService> setTimerServiceForTesting(std::shared_ptr<TimerService> next);

Timer startTimer(std::chrono::microseconds delay, std::function<void()> callback);
Timer startPeriodicTimer(std::chrono::microseconds interval, std::function<void()> callback);

}  // namespace quorvel
