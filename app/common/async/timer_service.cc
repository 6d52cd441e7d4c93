/*
 * Turns scheduled callbacks into GLib timeout sources and hands out Timer objects that own them.
 * startTimer() and startPeriodicTimer() use the service installed at that moment, and the Timer
 * keeps a weak pointer to it, so installing another service later doesn't redirect its cancel().
 * In the GLib service the sources map holds one reference per live timer, while the Entry belongs
 * to the source and is deleted by its destroy notify.
 */
#include "app/common/async/timer_service.h"

#include <glib.h>

#include <exception>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/common/debug_log.h"

namespace quorvel {

void TimerService::runCallback(const std::function<void()>& callback) {
  try {
    callback();
  } catch (const std::exception& error) {
    debugLog(std::string("timer callback failed: ") + error.what());
  } catch (...) {
    debugLog("timer callback failed: unknown error");
  }
}

struct GLibTimerService::Impl {
  struct Entry {
    Impl* owner;
    uint64_t id;
    bool periodic;
    std::function<void()> callback;
  };

  uint64_t nextId = 1;
  std::unordered_map<uint64_t, GSource*> sources;

  static gboolean dispatch(gpointer data) {
    auto* entry = static_cast<Entry*>(data);
    // A one-shot timer leaves the map before its callback runs, so isScheduled() is already false
    // inside the callback and cancelling from there does nothing.
    if (!entry->periodic) entry->owner->forget(entry->id);
    // GLib keeps the entry alive during dispatch, even when the callback cancels this timer.
    runCallback(entry->callback);
    // Returning G_SOURCE_CONTINUE doesn't revive a periodic timer that was cancelled by its own
    // callback, because its source is already destroyed.
    return entry->periodic ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }

  void forget(uint64_t id) {
    auto found = sources.find(id);
    if (found == sources.end()) return;
    // The pointer is copied out because erasing invalidates the iterator. Destroying detaches the
    // source from its context, and the unref then gives up the reference held since schedule().
    GSource* source = found->second;
    sources.erase(found);
    g_source_destroy(source);
    g_source_unref(source);
  }
};

GLibTimerService::GLibTimerService() : impl_(std::make_unique<Impl>()) {}

// Entries hold a raw pointer to impl_, so the remaining sources must be destroyed before it is
// freed.
GLibTimerService::~GLibTimerService() {
  while (!impl_->sources.empty()) impl_->forget(impl_->sources.begin()->first);
}

uint64_t GLibTimerService::schedule(std::chrono::microseconds delay, bool periodic,
                                    std::function<void()> callback) {
  if (periodic && delay < kMinimumPeriod) delay = kMinimumPeriod;
  if (delay.count() < 0) delay = {};
  // Round up so a timer never fires before its time.
  int64_t milliseconds = (delay.count() + 999) / 1000;
  // By now 1 us has become 1 ms and 1001 us has become 2 ms, while 0 stays 0. The clamp keeps the
  // cast to guint below from wrapping a very long delay into a short one.
  if (milliseconds > G_MAXUINT) milliseconds = G_MAXUINT;
  uint64_t id = impl_->nextId++;
  auto* entry = new Impl::Entry{impl_.get(), id, periodic, std::move(callback)};
  GSource* source = g_timeout_source_new(static_cast<guint>(milliseconds));
  g_source_set_callback(source, &Impl::dispatch, entry,
                        [](gpointer data) { delete static_cast<Impl::Entry*>(data); });
  g_source_attach(source, g_main_context_default());
  impl_->sources.emplace(id, source);
  return id;
}

void GLibTimerService::cancel(uint64_t id) { impl_->forget(id); }

bool GLibTimerService::isScheduled(uint64_t id) const { return impl_->sources.contains(id); }

Timer::Timer(Timer&& other) noexcept
    : service_(std::move(other.service_)), id_(std::exchange(other.id_, 0)) {}

Timer& Timer::operator=(Timer&& other) noexcept {
  if (this != &other) {
    cancel();
    service_ = std::move(other.service_);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void Timer::cancel() {
  if (id_ == 0) return;
  // An expired service leaves nothing to cancel. Clearing both fields afterwards makes a repeated
  // call, or the destructor, a no-op.
  if (auto service = service_.lock()) service->cancel(id_);
  service_.reset();
  id_ = 0;
}

bool Timer::isActive() const {
  if (id_ == 0) return false;
  auto service = service_.lock();
  return service && service->isScheduled(id_);
}

namespace {

std::shared_ptr<TimerService>& installedTimerService() {
  static std::shared_ptr<TimerService> value = std::make_shared<GLibTimerService>();
  return value;
}

}  // namespace

std::shared_ptr<TimerService> timerService() { return installedTimerService(); }

std::shared_ptr<TimerService> setTimerServiceForTesting(std::shared_ptr<TimerService> next) {
  if (!next) next = std::make_shared<GLibTimerService>();
  std::shared_ptr<TimerService> previous = std::move(installedTimerService());
  installedTimerService() = std::move(next);
  return previous;
}

Timer startTimer(std::chrono::microseconds delay, std::function<void()> callback) {
  std::shared_ptr<TimerService> service = installedTimerService();
  uint64_t id = service->schedule(delay, false, std::move(callback));
  return Timer(service, id);
}

Timer startPeriodicTimer(std::chrono::microseconds interval, std::function<void()> callback) {
  std::shared_ptr<TimerService> service = installedTimerService();
  uint64_t id = service->schedule(interval, true, std::move(callback));
  return Timer(service, id);
}

}  // namespace quorvel
