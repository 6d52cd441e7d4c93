#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <sigc++/sigc++.h>

#include "app/common/async/task.h"
#include "app/common/async/timer_service.h"
#include "app/common/state/app_lifecycle.h"
#include "app/common/state/change_notifier.h"

namespace quorvel {

class IdleHolds;
class PlatformSecureStore;

enum class PinCheckResult { unlocked, wrong, lockedOut, failed, gone };
enum class AppLockFailure { unavailable, rateLimited };
enum class BiometricKind { faceId, touchId, windowsHello, generic };

// The new PIN could not be kept on this device (no secret service, its write failed, or its key
// could not be made): the lock is as it was before the call.
class AppLockStoreError : public std::runtime_error {
 public:
  // `noSecureStorage`: no secret service runs here at all, so trying again cannot help.
  explicit AppLockStoreError(bool noSecureStorage = false)
      : std::runtime_error("the PIN could not be kept in the secret service"),
        noSecureStorage_(noSecureStorage) {}
  bool noSecureStorage() const { return noSecureStorage_; }

 private:
  bool noSecureStorage_;
};

// The app lock: an optional six-digit PIN asked at start, after a minute in the background and
// after a quarter of an hour without input. Only a PBKDF2 key of the PIN is kept, with the attempt
// counters, in the secure store; the on/off switches live in the preferences. UI thread only.
class AppLockProvider : public ChangeNotifier {
 public:
  static constexpr const char* kEnabledKey = "app_lock_enabled";
  static constexpr const char* kBiometricsKey = "app_lock_biometrics";
  static constexpr const char* kHandleKey = "app_lock_handle";
  // The PIN's salt, key and count as one secret, written before the three keys of the older form:
  // a start never finds a salt of one PIN beside the key of another.
  static constexpr const char* kPinRecordKey = "app_lock_pin";
  static constexpr const char* kPinHashKey = "app_lock_pin_hash";
  static constexpr const char* kPinSaltKey = "app_lock_pin_salt";
  static constexpr const char* kPinIterationsKey = "app_lock_pin_iterations";
  static constexpr const char* kFailedAttemptsKey = "app_lock_failed_attempts";
  static constexpr const char* kLockedOutUntilKey = "app_lock_locked_out_until";

  static constexpr std::chrono::seconds kDefaultIdleTimeout{900};
  static constexpr std::chrono::seconds kBackgroundRelock{60};
  static constexpr int kPinLength = 6;

  struct Options {
    // Null: the process-wide ones.
    PlatformSecureStore* secureStore = nullptr;
    IdleHolds* idleHolds = nullptr;
    // Null: the lock does not follow the application's lifecycle.
    AppLifecycle* lifecycle = nullptr;
    // None: no idle lock.
    std::optional<std::chrono::seconds> idleTimeout = kDefaultIdleTimeout;
    // Changes still waiting for upload, which a sign-out from the lock screen loses.
    std::function<int()> pendingUploads;
  };

  AppLockProvider() : AppLockProvider(Options{}) {}
  explicit AppLockProvider(Options options);
  ~AppLockProvider() override;

  bool isLoaded() const { return loaded_; }
  // The switch as the preferences keep it, known before the start-up read: start-up shows no
  // content before that read ends only when it is on.
  static bool enabledInPreferences();
  bool isEnabled() const { return enabled_; }
  bool isLocked() const { return locked_; }
  bool isObscured() const { return obscured_; }
  bool storeUnavailable() const { return storeUnavailable_; }
  // The attempts counted last could not be written to the secure store (it stayed locked): they
  // hold for this run only until `retryStore` writes them.
  bool attemptsNotSaved() const { return attemptsNotSaved_; }
  bool biometricsEnabled() const { return biometricsEnabled_; }
  bool biometricsAvailable() const { return false; }
  BiometricKind biometricKind() const { return BiometricKind::generic; }
  bool canUseBiometricsToUnlock() const {
    return enabled_ && biometricsEnabled_ && biometricsAvailable();
  }
  int failedAttempts() const { return failedAttempts_; }
  int pinIterations() const { return pinIterations_; }
  std::optional<std::chrono::seconds> idleTimeout() const { return idleTimeout_; }
  std::optional<AppLockFailure> lastFailure() const { return lastFailure_; }
  // The end of a running lock-out, in milliseconds since the Unix epoch.
  std::optional<int64_t> lockedOutUntil() const;
  int pendingUploads() const { return pendingUploads_ ? pendingUploads_() : 0; }

  // The start-up read; an enabled lock starts locked. An unreadable store leaves it locked with
  // `storeUnavailable`.
  Task<void> load();
  // After the store was unreadable: asks the service to open it (the desktop may prompt), then
  // reads the PIN and the attempt counters again; notifies. After attempts that were not saved:
  // asks the same, then writes them.
  Task<void> retryStore();
  // Counts as user activity for the idle lock: one time stamp, no timer work.
  void noteActivity();
  void didChangeAppLifecycleState(AppLifecycleState state);

  // Checks a PIN and counts the attempt (persisted before the derivation), without unlocking.
  Task<PinCheckResult> verifyPin(std::string pin);
  Task<PinCheckResult> unlockWithPin(std::string pin);

  // Throw AppLockStoreError when the PIN cannot be kept across a restart; nothing changes then.
  Task<PinCheckResult> enable(std::string pin);
  Task<PinCheckResult> changePin(std::string pin);
  Task<PinCheckResult> disable();
  // Turns the lock off and forgets it; notifies.
  Task<void> reset();

  // Biometrics are not offered on this platform: these answer false or do nothing.
  Task<bool> unlockWithBiometrics(std::string reason);
  Task<bool> confirmWithBiometrics(std::string reason);
  void cancelBiometrics() {}
  Task<void> setBiometricsEnabled(bool value);

  void dispose();

 private:
  struct PinRecord {
    std::string salt;
    std::string hash;
    int iterations;
  };

  PlatformSecureStore& store() const;
  IdleHolds& idleHolds() const;
  int64_t nowMs() const;
  // Reads the PIN (the one secret first, else the three keys); throws SecureStoreException.
  Task<std::optional<PinRecord>> readPin();
  Task<std::optional<std::string>> readCounter(std::string key);
  // The attempt count and the lock-out end; unreadable ones count as absent.
  Task<void> readCounters();
  Task<void> persistCounters();
  Task<void> resetAttempts();
  Task<void> storePin(std::string pin);
  Task<void> deletePinMaterial();
  void idleCheck();

  PlatformSecureStore* secureStore_;
  IdleHolds* idleHolds_;
  AppLifecycle* lifecycle_;
  std::optional<std::chrono::seconds> idleTimeout_;
  std::function<int()> pendingUploads_;
  sigc::connection lifecycleConnection_;

  bool loaded_ = false;
  bool enabled_ = false;
  bool biometricsEnabled_ = false;
  std::optional<std::string> pinHash_;
  std::optional<std::string> pinSalt_;
  int pinIterations_ = 100'000;
  int failedAttempts_ = 0;
  std::optional<int64_t> lockedOutUntil_;
  bool locked_ = false;
  bool obscured_ = false;
  bool storeUnavailable_ = false;
  bool attemptsNotSaved_ = false;
  std::optional<int64_t> backgroundedAt_;
  std::optional<int64_t> lastActivity_;
  Timer idleTimer_;
  std::optional<AppLockFailure> lastFailure_;
  bool installedActivity_ = false;
};

}  // namespace quorvel
