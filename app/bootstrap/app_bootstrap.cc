#include "app/bootstrap/app_bootstrap.h"

#include <chrono>
#include <utility>
#include <vector>

#include "app/bootstrap/app_holders.h"
#include "app/bootstrap/local_app_state_service.h"
#include "app/bootstrap/store_boxes.h"
#include "app/common/async/spawn.h"
#include "app/common/async/when_all.h"
#include "app/common/debug_log.h"
#include "app/common/note_export/note_pdf.h"
#include "app/common/text/number_text.h"
#include "app/providers/account_provider.h"
#include "app/providers/app_lock_provider.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/notifications_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/theme_provider.h"
#include "app/services/preferences/preference_store.h"
#include "toolkit/error_reporting.h"

namespace quorvel {

namespace {

Task<void> runNow(std::function<void()> step) {
  step();
  co_return;
}

Task<void> discardResult(Task<bool> task) { co_await std::move(task); }

// Milliseconds on the system-wide monotonic clock, so that a launcher can relate them to its own.
double monotonicMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

Task<void> openStore(AppHolders& holders) {
  const std::string folder = co_await holders.storeFolder();
  initVurn(holders.store(), folder);
  openStoreBoxes(holders.store());
}

}  // namespace

AppBootstrap::AppBootstrap(AppHolders& holders) : holders_(holders) {
  authListener_ = holders_.auth().addListener([this] { onAuthChanged(); });
}

AppBootstrap::~AppBootstrap() {
  *alive_ = false;
  authListener_.disconnect();
}

bool AppBootstrap::wipePending() {
  return preferenceStore().getBool(kAppLockWipePendingKey).value_or(false);
}

void AppBootstrap::applyThemeFromSettings(const AppSettingsProvider& settings,
                                          ThemeProvider& theme) {
  theme.seedFromSettings(settings.themeMode(), settings.colorStyle());
}

Task<void> AppBootstrap::run() {
  if (started_) co_return;
  started_ = true;
  co_await runPhases(alive_);
}

Task<void> AppBootstrap::runPhases(std::shared_ptr<bool> alive) {
  AppHolders& holders = holders_;
  AuthProvider& auth = holders.auth();
  const double firstFrameAt = monotonicMs();

  // Phase 1: the store, the settings, the session and the app lock.
  try {
    std::vector<Task<void>> loads;
    loads.push_back(openStore(holders));
    loads.push_back(runNow([&holders] { holders.settings().loadSettings(); }));
    loads.push_back(discardResult(auth.tryRestoreSession()));
    loads.push_back(holders.appLock().load());
    co_await whenAll(std::move(loads));
  } catch (...) {
    reportException(kStartupContext);
  }
  applyThemeFromSettings(holders.settings(), holders.theme());
  if (!*alive) co_return;
  const double readyAt = monotonicMs();
  ready_ = true;
  readyChanged_.emit();

  // Phase 2: every module from its boxes; only guests and signed-out users get default content.
  try {
    const bool createDefaults = !auth.isAuthenticated();
    std::vector<Task<void>> loads;
    loads.push_back(holders.account().loadPersistedData());
    loads.push_back(runNow([&holders] { holders.projects().init(); }));
    // Boxes whose module holders have not joined yet: a box that failed in phase 1 fails here.
    loads.push_back(runNow([&holders] { ensureStoreBoxesOpen(holders.store()); }));
    for (ModuleDataHolder* module : holders.dataModules()) {
      loads.push_back(module->initLocalData(
          {.createDefaults = createDefaults, .completePendingCalendarLink = false}));
    }
    co_await whenAll(std::move(loads));
    for (ModuleDataHolder* module : holders.dataModules()) {
      module->applySettings(holders.settings());
    }
    if (auth.isAuthenticated()) {
      holders.account().syncFromAuth(auth.accessToken().value_or(""), auth.email().value_or(""),
                                     auth.name().value_or(""), auth.tokenTypeOrBearer());
      spawn(discardResult(holders.account().loadTwoFactorStatus()), "two-factor status");
      for (ModuleDataHolder* module : holders.dataModules()) module->startSignedInWork();
    }
  } catch (...) {
    reportException(kOpenLocalDataContext);
  }

  // Phase 3: a wipe the app lock asked for runs before sync may start.
  if (wipePending() && *alive) {
    try {
      co_await LocalAppStateService::clearForSignedOutProviders(holders.localStateHolders());
    } catch (...) {
      reportException(kRemoveLocalDataContext);
    }
  }
  if (holders.sync()) holders.sync()->markModulesReady(true);
  if (!*alive) co_return;
  finished_ = true;
  if (auth.sessionRevoked()) leaveRevokedSession();
  for (ModuleDataHolder* module : holders.dataModules()) module->startupFinished();
  holders.notifications().init();
  debugLog("start-up (monotonic ms): first frame " + formatFixedNumber(firstFrameAt, 1) +
           ", ready " + formatFixedNumber(readyAt, 1) + ", finished " +
           formatFixedNumber(monotonicMs(), 1));
  finishedChanged_.emit();
}

void AppBootstrap::pageDrawn() {
  if (!finished_ || pageDrawn_) return;
  pageDrawn_ = true;
  debugLog("start-up (monotonic ms): page drawn " + formatFixedNumber(monotonicMs(), 1));
}

void AppBootstrap::onAuthChanged() {
  if (finished_ && holders_.auth().sessionRevoked()) leaveRevokedSession();
}

void AppBootstrap::leaveRevokedSession() {
  if (leave_) {
    leave_();
  } else {
    holders_.auth().clearSessionRevoked();
  }
}

void AppBootstrap::useBundledFonts(const std::string& assetsPath) {
  std::vector<std::string> directories = NotePdf::fontDirectories();
  directories.insert(directories.begin(), assetsPath + "/fonts/inter");
  NotePdf::setFontDirectories(std::move(directories));
}

}  // namespace quorvel
