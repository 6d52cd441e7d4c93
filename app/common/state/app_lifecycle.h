#pragma once

#include <sigc++/sigc++.h>

namespace quorvel {

// Where the application stands towards the user: resumed (its window shown and active), inactive
// (shown but another window has the focus), hidden (iconified or not shown). Paused and detached
// never occur on the desktop; observers treat them like hidden.
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// The one source of lifecycle changes: the window watcher reports, the state holders that care
// (reminders, app lock, home-screen summary, sync on resume) observe. UI thread only.
class AppLifecycle {
 public:
  AppLifecycleState state() const { return state_; }

  // Called with each new state, never twice with the same one.
  sigc::connection addObserver(sigc::slot<void(AppLifecycleState)> observer) {
    return changed_.connect(std::move(observer));
  }

  // A repeat of the current state is ignored.
  void setState(AppLifecycleState state) {
    if (state == state_) return;
    state_ = state;
    changed_.emit(state);
  }

  // The state a window gives: not shown or iconified is hidden, shown is resumed while it has the
  // focus and inactive otherwise.
  static AppLifecycleState ofWindow(bool shown, bool iconified, bool active) {
    if (!shown || iconified) return AppLifecycleState::hidden;
    return active ? AppLifecycleState::resumed : AppLifecycleState::inactive;
  }

 private:
  // Until the window reports, the application counts as in front (it is being started).
  AppLifecycleState state_ = AppLifecycleState::resumed;
  sigc::signal<void(AppLifecycleState)> changed_;
};

}  // namespace quorvel
