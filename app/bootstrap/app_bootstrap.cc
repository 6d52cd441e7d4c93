#include "app/bootstrap/app_bootstrap.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>
#include <vector>

#include "app/bootstrap/app_holders.h"
#include "app/bootstrap/local_app_state_service.h"
#include "app/bootstrap/store_boxes.h"
#include "app/common/async/delay.h"
#include "app/common/async/spawn.h"
#include "app/common/async/sync_signal.h"
#include "app/common/async/when_all.h"
#include "app/common/debug_log.h"
#include "app/common/note_export/note_pdf.h"
#include "app/common/text/number_text.h"
#include "app/providers/account_provider.h"
#include "app/providers/app_lock_provider.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/links/links_provider.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/notifications_provider.h"
#include "app/providers/projects_provider.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/providers/templates/templates_provider.h"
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

// A window that is not shown draws no frame: the other modules do not wait longer than this. A
// busy machine may take a good part of a second to lay out and draw the first page.
constexpr std::chrono::milliseconds kFirstPageWait{5000};

// The module the main view opens on, from the settings loaded in phase 1.
AppModule firstModule(const AppSettingsProvider& settings) {
  return appModuleFromIndex(settings.lastSelectedModule()).value_or(AppModule::tasks);
}

// The holder of the module's data; none for a module without one.
ModuleDataHolder* holderOf(AppHolders& holders, AppModule module) {
  switch (module) {
    case AppModule::tasks:
      return &holders.tasks();
    case AppModule::notes:
      return &holders.notes();
    case AppModule::events:
      return &holders.events();
    case AppModule::scratchpad:
      return &holders.scratchpad();
    case AppModule::documents:
      break;
  }
  return nullptr;
}

// Sets `read` once the boxes are in, or have failed: a box that failed is opened again (and its
// failure reported) where the items are loaded.
Task<void> readBoxesOnWorker(vurn::VurnImpl& store, std::vector<std::string> later,
                             SyncSignal read) {
  try {
    co_await openStoreBoxesOnWorker(store, std::move(later));
  } catch (...) {
    reportException(AppBootstrap::kStartupContext);
  }
  read.set();
}

// The small boxes open here; the items of the module shown first are read on a worker while the
// main view is built, and set `shownItemsRead`; the other modules' items are read after its page
// is drawn. The settings that tell which module that is are loaded before this starts. A folder
// that cannot be opened goes to `folderProblem`.
Task<void> openStore(AppHolders& holders, SyncSignal shownItemsRead,
                     std::function<void(AppBootstrap::DataFolderProblem)> folderProblem) {
  try {
    try {
      const std::string folder = co_await holders.storeFolder();
      initVurn(holders.store(), folder);
    } catch (const std::filesystem::filesystem_error& e) {
      folderProblem({e.path1().string(), e.code()});
      throw;
    }
    openStoreBoxes(holders.store(), itemBoxes());
  } catch (...) {
    shownItemsRead.set();
    throw;
  }
  spawn(readBoxesOnWorker(holders.store(), itemBoxesBesides(firstModule(holders.settings())),
                          shownItemsRead),
        "reading the first page's items");
}

Task<void> setAfter(SyncSignal signal, std::chrono::milliseconds wait) {
  co_await delay(wait);
  signal.set();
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

  // Phase 1: the settings (which tell the module shown first), the store, the session and the app
  // lock.
  SyncSignal shownItemsRead;
  try {
    std::vector<Task<void>> loads;
    loads.push_back(runNow([&holders] { holders.settings().loadSettings(); }));
    loads.push_back(openStore(holders, shownItemsRead, [this, alive](DataFolderProblem problem) {
      if (*alive) dataFolderProblem_ = std::move(problem);
    }));
    loads.push_back(discardResult(auth.tryRestoreSession()));
    // The lock's read waits for the secret service. An enabled lock is known before any content
    // shows; with it off nothing the page shows depends on the read, which goes on beside it.
    if (AppLockProvider::enabledInPreferences()) {
      loads.push_back(holders.appLock().load());
    } else {
      spawn(holders.appLock().load(), "reading the app lock");
    }
    co_await whenAll(std::move(loads));
  } catch (...) {
    reportException(kStartupContext);
  }
  applyThemeFromSettings(holders.settings(), holders.theme());
  if (!*alive) co_return;
  const double readyAt = monotonicMs();
  firstModule_ = firstModule(holders.settings());
  ready_ = true;
  readyChanged_.emit();

  // Phase 2: every module from its boxes, the one shown first before the others; only guests and
  // signed-out users get default content.
  const bool createDefaults = !auth.isAuthenticated();
  const ModuleDataHolder::InitOptions options{.createDefaults = createDefaults,
                                              .completePendingCalendarLink = false};
  std::vector<ModuleDataHolder*> rest = holders.dataModules();
  bool loaded = true;
  co_await shownItemsRead;
  if (!*alive) co_return;
  try {
    std::vector<Task<void>> loads;
    loads.push_back(holders.account().loadPersistedData());
    loads.push_back(runNow([&holders] { holders.projects().init(); }));
    // Boxes whose module holders have not joined yet: a box that failed in phase 1 fails here.
    loads.push_back(runNow([&holders, later = itemBoxesBesides(*firstModule_)] {
      ensureStoreBoxesOpen(holders.store(), later);
    }));
    // The links and templates are small, and what the shown page's sheets offer.
    std::vector<ModuleDataHolder*> firstHolders;
    for (AppModule drawn : modulesDrawnWith(*firstModule_))
      firstHolders.push_back(holderOf(holders, drawn));
    firstHolders.push_back(&holders.links());
    firstHolders.push_back(&holders.templates());
    for (ModuleDataHolder* holder : firstHolders) {
      if (holder == nullptr) continue;
      rest.erase(std::remove(rest.begin(), rest.end(), holder), rest.end());
      loads.push_back(holder->initLocalData(options));
    }
    co_await whenAll(std::move(loads));
  } catch (...) {
    loaded = false;
    reportException(kOpenLocalDataContext);
  }
  if (!*alive) co_return;
  markLoaded(false);
  co_await firstPageDrawn();
  if (!*alive) co_return;
  try {
    // The page is up and answers the user meanwhile: the rest of the store is read on a worker. A
    // box that failed there fails again below, where it is reported.
    co_await openStoreBoxesOnWorker(holders.store());
    if (!*alive) co_return;
    std::vector<Task<void>> loads;
    loads.push_back(runNow([&holders] { ensureStoreBoxesOpen(holders.store()); }));
    for (ModuleDataHolder* module : rest) loads.push_back(module->initLocalData(options));
    co_await whenAll(std::move(loads));
  } catch (...) {
    if (loaded) reportException(kOpenLocalDataContext);
    loaded = false;
  }
  if (!*alive) co_return;
  markLoaded(true);
  try {
    if (loaded) {
      for (ModuleDataHolder* module : holders.dataModules()) {
        module->applySettings(holders.settings());
      }
      if (auth.isAuthenticated()) {
        // The name kept with the profile is the user's latest: the session's is the one it had
        // at sign-in, and taking it would undo a rename made since.
        AccountProvider& account = holders.account();
        std::string name = account.name().empty() ? auth.name().value_or("") : account.name();
        account.syncFromAuth(auth.accessToken().value_or(""), auth.email().value_or(""),
                             std::move(name), auth.tokenTypeOrBearer());
        account.applyReportedDeletion(auth.reportedDeletion());
        spawn(discardResult(holders.account().loadTwoFactorStatus()), "two-factor status");
        for (ModuleDataHolder* module : holders.dataModules()) module->startSignedInWork();
      }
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
  // Last: the reminders read the modules loaded above; start-up does not wait for them.
  spawn(holders.notifications().init(), "starting notifications");
  debugLog("start-up (monotonic ms): first frame " + formatFixedNumber(firstFrameAt, 1) +
           ", ready " + formatFixedNumber(readyAt, 1) + ", finished " +
           formatFixedNumber(monotonicMs(), 1));
  finishedChanged_.emit();
}

bool AppBootstrap::moduleLoaded(AppModule module) const {
  return allLoaded_ || (firstLoaded_ && firstModule_ == module);
}

void AppBootstrap::markLoaded(bool all) {
  firstLoaded_ = true;
  allLoaded_ = all;
  modulesLoaded_.emit();
}

Task<void> AppBootstrap::firstPageDrawn() {
  if (!afterFrame_) co_return;
  SyncSignal drawn;
  afterFrame_([drawn]() mutable {
    // The page the user meets, with its content: the moment goes to the debug output.
    debugLog("start-up (monotonic ms): page drawn " + formatFixedNumber(monotonicMs(), 1));
    drawn.set();
  });
  if (!drawn.isSet()) spawn(setAfter(drawn, kFirstPageWait), "waiting for the first page");
  co_await drawn;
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
