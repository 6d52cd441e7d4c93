#pragma once

#include <functional>
#include <memory>
#include <string>

#include <sigc++/sigc++.h>

#include "app/common/async/task.h"

namespace quorvel {

class AppHolders;
class AppSettingsProvider;
class ThemeProvider;

// Preference that asks for a wipe of the local data at the next start.
inline constexpr const char* kAppLockWipePendingKey = "app_lock_wipe_pending";

// Loads what the holders need once the first frame is drawn, in three guarded phases: a failure
// is reported with the phase's context and the next phase runs, so a usable screen always
// follows. The root view shows the start-up screen until ready() and then follows the session.
class AppBootstrap {
 public:
  static constexpr const char* kStartupContext = "during application startup";
  static constexpr const char* kOpenLocalDataContext = "while opening local data";
  static constexpr const char* kRemoveLocalDataContext = "while removing local data";

  explicit AppBootstrap(AppHolders& holders);
  ~AppBootstrap();
  AppBootstrap(const AppBootstrap&) = delete;
  AppBootstrap& operator=(const AppBootstrap&) = delete;

  // Phase 1 is over (successfully or not).
  bool ready() const { return ready_; }
  // Everything has run.
  bool finished() const { return finished_; }
  sigc::signal<void()>& signalReady() { return readyChanged_; }
  // Emitted once everything has run.
  sigc::signal<void()>& signalFinished() { return finishedChanged_; }
  // The first frame after start-up has been drawn, the page the user meets with its content; the
  // moment goes to the debug output once.
  void pageDrawn();

  // What leaving a revoked session does; the default only clears the flag.
  void setLeaveRevokedSession(std::function<void()> leave) { leave_ = std::move(leave); }

  // The three phases; never throws. Stops touching this object once it is destroyed.
  Task<void> run();

  // The wipe request left by the app lock.
  static bool wipePending();
  static void applyThemeFromSettings(const AppSettingsProvider& settings, ThemeProvider& theme);
  // The note PDF's Inter faces: the copy bundled under `assetsPath` first, then the system's.
  static void useBundledFonts(const std::string& assetsPath);

 private:
  Task<void> runPhases(std::shared_ptr<bool> alive);
  void onAuthChanged();
  void leaveRevokedSession();

  AppHolders& holders_;
  bool ready_ = false;
  bool finished_ = false;
  bool started_ = false;
  bool pageDrawn_ = false;
  sigc::signal<void()> readyChanged_;
  sigc::signal<void()> finishedChanged_;
  sigc::connection authListener_;
  std::function<void()> leave_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvel
