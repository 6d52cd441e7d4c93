#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/async/task.h"
#include "app/models/local_data_owner.h"
#include "app/providers/module_data_holder.h"

namespace quorvel {

class AccountProvider;
class AppLockProvider;
class AppSettingsProvider;
class AuthProvider;
class PlatformSecureStore;
class ProjectsProvider;

// What to do with local data that belongs to nobody when a session starts.
enum class AuthenticatedSessionSeedMode { keepLocalDataAndUpload, replaceWithRemoteData };
// "AuthenticatedSessionSeedMode.<name>"
std::string toString(AuthenticatedSessionSeedMode mode);

// The sign-in error left by a replacement of the local data that failed.
inline constexpr const char* kReplacementFailedKey = "requestFailed";

// The preferences that belong to the device and survive a sign-out wipe.
inline constexpr std::string_view kDeviceChoiceKeys[] = {
    "theme_mode", "color_style", "app_language", "desktop_window_placement"};

// The holders the wipe and the seeding work on. Optional ones are null (or empty) when absent.
struct LocalStateHolders {
  AuthProvider* auth = nullptr;
  AccountProvider* account = nullptr;
  AppSettingsProvider* settings = nullptr;
  ProjectsProvider* projects = nullptr;
  AppLockProvider* appLock = nullptr;
  // Module-bar order, then links and templates.
  std::vector<ModuleDataHolder*> modules;
  std::function<void()> clearInvitations;
  SyncGate* sync = nullptr;
  // File steps of the wipe: the managed files tree, the downloaded-file cache, the home widget.
  std::function<Task<void>()> deleteAllManagedFiles;
  std::function<Task<void>()> clearFileCache;
  std::function<void()> clearHomeWidget;
  // Null: the process-wide secure store.
  PlatformSecureStore* secureStore = nullptr;
};

// Keeps or wipes the device's data when a user signs out or in. Stateless; UI thread only.
class LocalAppStateService {
 public:
  // The sign-out wipe; the first failure propagates and stops it. Does not sign out or navigate.
  static Task<void> clearForSignedOutProviders(LocalStateHolders holders);
  // Clears the preference store except the device choices (texts and integers survive).
  static void clearPreferencesKeepingDeviceChoices();
  // The sign-in seeding of the session that `holders.auth` holds. Other failures are reported
  // and the seeding goes on; a replacement whose wipe or reload fails leaves the modules held,
  // signs out with the error kReplacementFailedKey and answers false.
  static Task<bool> prepareForAuthenticatedProviders(
      LocalStateHolders holders,
      AuthenticatedSessionSeedMode seedMode = AuthenticatedSessionSeedMode::replaceWithRemoteData);

  static AuthenticatedSessionSeedMode settleSeedMode(const LocalDataOwner& owner,
                                                     AuthenticatedSessionSeedMode requested,
                                                     std::optional<std::string_view> email);
  static AuthenticatedSessionSeedMode seedModeForSignIn(std::string_view email,
                                                        const LocalDataOwner& owner,
                                                        bool justRegistered);
  // In module order; the first module with data decides.
  static bool hasMeaningfulLocalData(const LocalStateHolders& holders);

 private:
  static Task<void> clearLocalModules(LocalStateHolders holders);
  static Task<void> reinitializeModules(LocalStateHolders holders);
};

}  // namespace quorvel
