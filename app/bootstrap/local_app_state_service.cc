/*
 * Settles what happens to the device's data when a session ends or starts. Seeding decides whether
 * the local records stay or are replaced; a replacement runs the sign-out wipe and then reloads
 * the projects and modules. When a sync gate is given, seeding holds it first, and marks the
 * modules ready and awaits a full resync only once the local data is settled. The service keeps no
 * state of its own: it works on the holders handed in, the preference store and the secure store.
 */
#include "app/bootstrap/local_app_state_service.h"

#include <exception>
#include <utility>

#include "app/common/async/spawn.h"
#include "app/common/async/when_all.h"
#include "app/common/debug_log.h"
#include "app/providers/account_provider.h"
#include "app/providers/app_lock_provider.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/projects_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "toolkit/error_reporting.h"

namespace quorvel {

namespace {

constexpr const char* kSeedFailureContext = "while preparing a signed-in session";

// A synchronous step as a member of a parallel wait; its failure is the step's.
Task<void> runStepNow(std::function<void()> step) {
  step();
  co_return;
}

// Drops the answer, so that a Task<bool> can be spawned where nobody reads its result.
Task<void> ignoreResult(Task<bool> task) { co_await std::move(task); }

}  // namespace

std::string toString(AuthenticatedSessionSeedMode mode) {
  return mode == AuthenticatedSessionSeedMode::keepLocalDataAndUpload
             ? "AuthenticatedSessionSeedMode.keepLocalDataAndUpload"
             : "AuthenticatedSessionSeedMode.replaceWithRemoteData";
}

void LocalAppStateService::clearPreferencesKeepingDeviceChoices() {
  PreferenceStore& store = preferenceStore();
  // The keys are views into the constant key list, not into the store, so they stay valid across
  // the clear.
  std::vector<std::pair<std::string_view, PreferenceValue>> kept;
  for (std::string_view key : kDeviceChoiceKeys) {
    std::optional<PreferenceValue> value = store.get(key);
    if (!value) continue;
    // A device choice stored as another type, such as a bool, is not kept and goes with the clear.
    if (std::holds_alternative<std::string>(*value) || std::holds_alternative<int64_t>(*value)) {
      kept.emplace_back(key, std::move(*value));
    }
  }
  store.clear();
  for (auto& [key, value] : kept) store.set(key, std::move(value));
}

Task<void> LocalAppStateService::clearForSignedOutProviders(LocalStateHolders holders) {
  // The sign-out cancelled the running pass; what it still writes must come before the wipe.
  if (holders.sync) co_await holders.sync->awaitIdle();
  // Read before the preferences are cleared, because the same value is stored again further down.
  const std::optional<LocalDataOwner> owner = AuthProvider::storedLocalDataOwner();
  clearPreferencesKeepingDeviceChoices();
  PlatformSecureStore& secure =
      holders.secureStore ? *holders.secureStore : PlatformSecureStore::instance();
  co_await secure.remove(kAuthPendingRegistrationTokenKey);
  // Written back before anything else is removed: data an interrupted wipe leaves keeps its owner.
  if (owner) AuthProvider::storeLocalDataOwner(owner);
  if (holders.appLock) co_await holders.appLock->reset();
  co_await clearLocalModules(holders);
  if (holders.deleteAllManagedFiles) co_await holders.deleteAllManagedFiles();
  if (holders.clearFileCache) co_await holders.clearFileCache();
  if (holders.clearHomeWidget) holders.clearHomeWidget();
  holders.settings->resetToDefaults();
  // Comes last on purpose: if an earlier step throws, the stored owner remains. Should deleting
  // the managed files fail while account A owns the data, a sign-in as account B still finds A as
  // owner, and settleSeedMode chooses a replacement instead of uploading A's leftovers.
  AuthProvider::markLocalDataUnowned();
}

Task<void> LocalAppStateService::clearLocalModules(LocalStateHolders holders) {
  if (holders.clearInvitations) holders.clearInvitations();
  std::vector<Task<void>> clears;
  clears.push_back(holders.account->clearLocalData());
  // The pointer is captured by value and runStepNow takes the function by value, so the step does
  // not depend on this frame's locals.
  clears.push_back(runStepNow([projects = holders.projects] { projects->clearLocalData(); }));
  for (ModuleDataHolder* module : holders.modules) clears.push_back(module->clearLocalData());
  co_await whenAll(std::move(clears));
}

Task<void> LocalAppStateService::reinitializeModules(LocalStateHolders holders) {
  std::vector<Task<void>> inits;
  inits.push_back(runStepNow([projects = holders.projects] { projects->init(); }));
  for (ModuleDataHolder* module : holders.modules) {
    // A module left out here keeps the state its clear gave it, but still gets the settings in the
    // last loop.
    if (!module->reinitializedAfterReplacement()) continue;
    inits.push_back(
        module->initLocalData({.createDefaults = false, .completePendingCalendarLink = true}));
  }
  co_await whenAll(std::move(inits));
  // Waits for the loads above to finish, so the settings are applied to loaded modules; after a
  // wipe these are the defaults.
  for (ModuleDataHolder* module : holders.modules) module->applySettings(*holders.settings);
}

Task<bool> LocalAppStateService::prepareForAuthenticatedProviders(
    LocalStateHolders holders, AuthenticatedSessionSeedMode seedMode) {
  AuthProvider& auth = *holders.auth;
  if (holders.sync) co_await holders.sync->beginSessionSeed();
  // False only between the start of the wipe and the end of the reload, which tells the two kinds
  // of failure apart. If the wipe throws, it is still false and the session ends; if
  // persistCurrentSession throws, it is true again, so the failure is reported and the seeding
  // goes on.
  bool replaced = true;
  std::exception_ptr failure;
  try {
    const LocalDataOwner owner = auth.localDataOwner();
    const AuthenticatedSessionSeedMode mode = settleSeedMode(owner, seedMode, auth.email());
    if (mode == AuthenticatedSessionSeedMode::replaceWithRemoteData) {
      replaced = false;
      co_await clearForSignedOutProviders(holders);
      co_await reinitializeModules(holders);
      replaced = true;
    }
    // Follows the replacement, since the wipe clears the preferences and ends by marking the data
    // unowned.
    co_await auth.persistCurrentSession();
    holders.account->syncFromAuth(auth.accessToken().value_or(""), auth.email().value_or(""),
                                  auth.name().value_or(""), auth.tokenTypeOrBearer());
    holders.account->applyReportedDeletion(auth.reportedDeletion());
    // Spawned rather than awaited, so the seeding does not wait for the status to load.
    spawn(ignoreResult(holders.account->loadTwoFactorStatus()), "two-factor status");
  } catch (...) {
    // A catch handler cannot contain co_await, so the exception is kept and handled after the
    // block.
    failure = std::current_exception();
  }
  if (!replaced) {
    // What the wipe left may be another account's or a guest's unsynced records: it must never
    // be uploaded into this account. The modules stay held and the session ends.
    try {
      reportException(kSeedFailureContext, failure);
    } catch (...) {
      // Swallowed so that the sign-out below still happens when reporting throws.
      debugLog("reporting a failed replacement failed");
    }
    co_await auth.signOutWithError(kReplacementFailedKey);
    co_return false;
  }
  if (failure) {
    try {
      reportException(kSeedFailureContext, failure);
    } catch (...) {
      // The engine must not stay held because reporting failed.
      if (holders.sync) holders.sync->markModulesReady(false);
      // Leaves the method with the modules released, but without the resync or the modules'
      // signed-in work.
      throw;
    }
  }
  if (holders.sync) {
    holders.sync->markModulesReady(false);
    co_await holders.sync->fullResyncNow();
  }
  co_await auth.clearPendingRegisteredEmailFor(auth.email());
  // Reached only after the resync has returned; if that throws, no module starts its signed-in
  // work.
  for (ModuleDataHolder* module : holders.modules) module->startSignedInWork();
  co_return true;
}

// The recorded owner outranks the request. Data of no account follows `requested`; data of account
// A is kept when A signs in, even if a replacement was asked for; when B signs in it is replaced,
// even if keeping was asked for. An account owner without a recorded email cannot be matched and
// also leads to a replacement.
AuthenticatedSessionSeedMode LocalAppStateService::settleSeedMode(
    const LocalDataOwner& owner, AuthenticatedSessionSeedMode requested,
    std::optional<std::string_view> email) {
  if (!owner.belongsToAccount()) return requested;
  if (owner.email() && owner.isAccountOf(email)) {
    return AuthenticatedSessionSeedMode::keepLocalDataAndUpload;
  }
  return AuthenticatedSessionSeedMode::replaceWithRemoteData;
}

AuthenticatedSessionSeedMode LocalAppStateService::seedModeForSignIn(std::string_view email,
                                                                     const LocalDataOwner& owner,
                                                                     bool justRegistered) {
  // `justRegistered` counts only for data that belongs to no account. Guest data is kept for a
  // user who has just registered and replaced for one who merely signs in; data of account A is
  // replaced when a newly registered B signs in.
  const bool ownersAccount = owner.belongsToAccount() && owner.email() && owner.isAccountOf(email);
  const bool registeredHere = !owner.belongsToAccount() && justRegistered;
  return ownersAccount || registeredHere ? AuthenticatedSessionSeedMode::keepLocalDataAndUpload
                                         : AuthenticatedSessionSeedMode::replaceWithRemoteData;
}

bool LocalAppStateService::hasMeaningfulLocalData(const LocalStateHolders& holders) {
  for (const ModuleDataHolder* module : holders.modules) {
    if (module->hasMeaningfulLocalData()) return true;
  }
  return false;
}

}  // namespace quorvel
