#pragma once

#include "app/common/async/task.h"
#include "app/common/state/change_notifier.h"

namespace quorvel {

// The app lock holder. This is the part start-up and the sign-out wipe call; the PIN, the idle
// lock and the lock screen join here with the account-security screens. Until then no lock is
// configured, so the application is never locked.
class AppLockProvider : public ChangeNotifier {
 public:
  AppLockProvider() = default;

  bool isLoaded() const { return loaded_; }
  bool isEnabled() const { return enabled_; }
  bool isLocked() const { return locked_; }

  // Reads the lock state and locks when the lock is on; never fails on an unreadable secure store.
  Task<void> load();
  // Turns the lock off and forgets it; notifies.
  Task<void> reset();
  // Counts as user activity for the idle lock.
  void noteActivity() {}

 private:
  bool loaded_ = false;
  bool enabled_ = false;
  bool locked_ = false;
};

}  // namespace quorvel
