#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quorvel {

class IdleHolds;

// A hold taken with IdleHolds::begin; end() releases it (only the first call counts).
class IdleHold {
 public:
  void end();

 private:
  friend class IdleHolds;
  IdleHold(IdleHolds* holds, std::shared_ptr<const char> key)
      : holds_(holds), key_(std::move(key)) {}
  IdleHolds* holds_;
  std::shared_ptr<const char> key_;
};

// Keeps the app lock's idle time from running while a long operation the user waits for is busy.
// Main thread only.
class IdleHolds {
 public:
  static IdleHolds& instance();

  IdleHold begin();
  // Holding an object twice changes nothing; it is released with the same object.
  void hold(const void* object);
  // Calls onActivity once when the object was held.
  void release(const void* object);
  bool active() const { return !holds_.empty(); }

  // Installed by the app lock; called when a hold is released.
  std::function<void()> onActivity;

 private:
  struct Entry {
    const void* object;
    std::shared_ptr<const char> keepAlive;  // tokens' keys stay unique while they are held
  };
  void add(const void* object, std::shared_ptr<const char> keepAlive);
  std::vector<Entry> holds_;
};

// Ends the hold when the scope is left, on success and on failure alike.
class ScopedIdleHold {
 public:
  ScopedIdleHold() : hold_(IdleHolds::instance().begin()) {}
  ~ScopedIdleHold() { hold_.end(); }
  ScopedIdleHold(const ScopedIdleHold&) = delete;
  ScopedIdleHold& operator=(const ScopedIdleHold&) = delete;

 private:
  IdleHold hold_;
};

}  // namespace quorvel
