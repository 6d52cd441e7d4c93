#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <sigc++/sigc++.h>

#include "app/common/async/task.h"
#include "app/models/app_module.h"

namespace quorvel {

class AppHolders;
class AppSettingsProvider;
class ThemeProvider;

// Preference that asks for a wipe of the local data at the next start.
inline constexpr const char* kAppLockWipePendingKey = "app_lock_wipe_pending";

// Loads what the holders need once the first frame is drawn, in three guarded phases: a failure
// is reported with the phase's context and the next phase runs, so a usable screen always
// follows. The root view shows the start-up screen until ready() and then follows the session.
// Phase 2 loads the module the main view opens on first; the other modules' data follows once a
// frame with that module's page has been drawn.
class AppBootstrap {
 public:
  // The folder of the store could not be opened: nothing can be read or kept.
  struct DataFolderProblem {
    std::string folder;
    std::error_code error;
  };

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
  // Known by ready().
  const std::optional<DataFolderProblem>& dataFolderProblem() const { return dataFolderProblem_; }
  sigc::signal<void()>& signalReady() { return readyChanged_; }
  // Emitted once everything has run.
  sigc::signal<void()>& signalFinished() { return finishedChanged_; }
  // Whether a module's data is in (or failed to load): the module the main view opens on comes
  // first, the others once its page is drawn. Screens of a module wait for it.
  bool moduleLoaded(AppModule module) const;
  // Emitted when moduleLoaded() changes.
  sigc::signal<void()>& signalModulesLoaded() { return modulesLoaded_; }

  // How to run a callback after the next drawn frame; without one (tests) the other modules load
  // right after the first.
  using ScheduleAfterFrame = std::function<void(std::function<void()>)>;
  void setFrameScheduler(ScheduleAfterFrame schedule) { afterFrame_ = std::move(schedule); }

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
  // Completes once a frame with the first module's page is drawn (or after a while without one:
  // a window that is not shown draws nothing).
  Task<void> firstPageDrawn();
  void markLoaded(bool all);
  void onAuthChanged();
  void leaveRevokedSession();

  AppHolders& holders_;
  std::optional<DataFolderProblem> dataFolderProblem_;
  bool ready_ = false;
  bool finished_ = false;
  bool started_ = false;
  std::optional<AppModule> firstModule_;
  bool firstLoaded_ = false;
  bool allLoaded_ = false;
  sigc::signal<void()> modulesLoaded_;
  ScheduleAfterFrame afterFrame_;
  sigc::signal<void()> readyChanged_;
  sigc::signal<void()> finishedChanged_;
  sigc::connection authListener_;
  std::function<void()> leave_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quorvel
