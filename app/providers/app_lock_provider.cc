/*
 * Keeps the app behind a PIN: the salted hash and the attempt count live in the secure store, the
 * on and off flags in the preferences. It locks at load, after idling and after a long enough stay
 * in the background. load has to come first, as it fills the cached state the other methods work
 * on and subscribes to the lifecycle. verifyPin only checks and counts; unlockWithPin adds the
 * change of state. While storeUnavailable_ is set no PIN is checked, and retryStore tries to read
 * the store again.
 */
#include "app/providers/app_lock_provider.h"

#include <charconv>
#include <exception>
#include <utility>

#include "app/common/debug_log.h"
#include "app/common/idle_holds.h"
#include "app/common/json.h"
#include "app/common/security/pin_hash.h"
#include "app/common/time/clock.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"

namespace quorvel {

namespace {

constexpr int64_t kMaxLockOutMs = 900'000;

// The activity callback the lock installs in IdleHolds, recognisable as its own.
struct ActivityCallback {
  AppLockProvider* lock;
  void operator()() const { lock->noteActivity(); }
};

// The whole text must be one decimal number: "12" gives 12, while "12a", " 12", an empty text or a
// number too large for 64 bits gives none.
std::optional<int64_t> parseInteger(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  int64_t value = 0;
  const char* end = text->data() + text->size();
  auto [at, error] = std::from_chars(text->data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

std::string decimal(int64_t value) {
  // The longest 64-bit value takes 20 characters, a sign and 19 digits, so the conversion cannot
  // run out of room.
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// 4 or fewer: none; 5: 30 s; 6: 60 s; 7: 300 s; 8 and more: 900 s.
std::optional<int64_t> lockOutMsFor(int attempts) {
  if (attempts <= 4) return std::nullopt;
  if (attempts == 5) return 30'000;
  if (attempts == 6) return 60'000;
  if (attempts == 7) return 300'000;
  return kMaxLockOutMs;
}

// Salt, hash and iterations share one record so that a single write replaces them together; a hash
// is of no use with another PIN's salt or count.
std::string recordText(const std::string& salt, const std::string& hash, int iterations) {
  OrderedJson record;
  record["salt"] = salt;
  record["hash"] = hash;
  record["iterations"] = iterations;
  return record.dump();
}

}  // namespace

AppLockProvider::AppLockProvider(Options options)
    : secureStore_(options.secureStore),
      idleHolds_(options.idleHolds),
      lifecycle_(options.lifecycle),
      idleTimeout_(options.idleTimeout),
      pendingUploads_(std::move(options.pendingUploads)) {}

AppLockProvider::~AppLockProvider() { dispose(); }

PlatformSecureStore& AppLockProvider::store() const {
  return secureStore_ ? *secureStore_ : PlatformSecureStore::instance();
}

IdleHolds& AppLockProvider::idleHolds() const {
  return idleHolds_ ? *idleHolds_ : IdleHolds::instance();
}

int64_t AppLockProvider::nowMs() const { return currentClock().nowMicroseconds() / 1000; }

// A lock-out that has run out reads as none, but the attempt count stays: after the 30 s of the
// fifth attempt, a sixth wrong PIN brings 60 s.
std::optional<int64_t> AppLockProvider::lockedOutUntil() const {
  if (lockedOutUntil_ && *lockedOutUntil_ > nowMs()) return lockedOutUntil_;
  return std::nullopt;
}

// Reads the single record first and falls back to the separate keys when it is absent or damaged.
// A SecureStoreException from these reads passes on, so that callers can tell an unreadable store
// from one without a PIN.
Task<std::optional<AppLockProvider::PinRecord>> AppLockProvider::readPin() {
  PlatformSecureStore& secure = store();
  // Tasks are made before they are awaited, never with temporaries in the co_await (task.h).
  auto readRecord = secure.read(kPinRecordKey);
  if (auto text = co_await readRecord) {
    try {
      auto record = OrderedJson::parse(*text);
      PinRecord pin{record.at("salt").get<std::string>(), record.at("hash").get<std::string>(),
                    record.at("iterations").get<int>()};
      if (!pin.salt.empty() && !pin.hash.empty() && pin.iterations > 0) co_return pin;
    } catch (const std::exception&) {
    }
    debugLog("the app lock's PIN record is damaged; reading its separate keys");
  }
  auto readHash = secure.read(kPinHashKey);
  auto hash = co_await readHash;
  auto readSalt = secure.read(kPinSaltKey);
  auto salt = co_await readSalt;
  // Half a PIN counts as none, but the half that was found is cached so that load sees it and
  // deletes the leftovers.
  if (!hash || !salt) {
    pinHash_ = hash;
    pinSalt_ = salt;
    co_return std::nullopt;
  }
  auto readIterations = readCounter(kPinIterationsKey);
  auto iterations = co_await readIterations;
  auto count = parseInteger(iterations);
  // A missing, malformed, non-positive or oversized count falls back to the default instead of
  // reaching the derivation.
  co_return PinRecord{*salt, *hash,
                      count && *count > 0 && *count <= INT32_MAX ? static_cast<int>(*count)
                                                                 : PinHash::kDefaultIterations};
}

// A read that fails counts as an absent value, so a counter alone does not make load or retryStore
// treat the whole store as unavailable.
Task<std::optional<std::string>> AppLockProvider::readCounter(std::string key) {
  try {
    auto read = store().read(std::move(key));
    co_return co_await read;
  } catch (const SecureStoreException&) {
    co_return std::nullopt;
  }
}

bool AppLockProvider::enabledInPreferences() {
  return preferenceStore().getBool(kEnabledKey).value_or(false);
}

Task<void> AppLockProvider::load() {
  // The flag keeps a second load from installing the callback again and tells dispose that there
  // is one to remove.
  if (idleTimeout_ && !installedActivity_) {
    idleHolds().onActivity = ActivityCallback{this};
    installedActivity_ = true;
  }
  enabled_ = enabledInPreferences();
  biometricsEnabled_ = preferenceStore().getBool(kBiometricsKey).value_or(false);

  pinHash_.reset();
  pinSalt_.reset();
  pinIterations_ = PinHash::kDefaultIterations;
  storeUnavailable_ = false;
  try {
    if (auto pin = co_await readPin()) {
      pinSalt_ = pin->salt;
      pinHash_ = pin->hash;
      pinIterations_ = pin->iterations;
    }
  } catch (const SecureStoreException&) {
    // The PIN is unknown here, not absent: enabled_ is left as it is, so the app starts locked.
    storeUnavailable_ = true;
    pinHash_.reset();
    pinSalt_.reset();
  }
  // Without a secret service nothing stored can be there; an enabled lock must not open by that.
  if (enabled_ && store().availability() == PlatformSecureStore::Availability::unavailable)
    storeUnavailable_ = true;

  failedAttempts_ = 0;
  lockedOutUntil_.reset();
  // An unreadable store has nothing to give; its counters are read once it opens (retryStore).
  if (!storeUnavailable_) {
    auto counters = readCounters();
    co_await counters;
  }

  if (!storeUnavailable_) {
    // Only a store that could be read proves that the PIN is missing. Without one no entry could
    // ever open the lock, so it counts as off; in the other direction, PIN data without an enabled
    // lock is a leftover and is deleted.
    if (enabled_ && (!pinHash_ || !pinSalt_)) enabled_ = false;
    if (!enabled_ && (pinHash_ || pinSalt_)) co_await deletePinMaterial();
  }
  locked_ = enabled_;
  // load can run more than once, and a second observer would handle each state change twice.
  if (lifecycle_ && !lifecycleConnection_.connected()) {
    lifecycleConnection_ = lifecycle_->addObserver(
        [this](AppLifecycleState state) { didChangeAppLifecycleState(state); });
  }
  loaded_ = true;
  notifyListeners();
}

Task<void> AppLockProvider::readCounters() {
  auto readAttempts = readCounter(kFailedAttemptsKey);
  std::optional<std::string> attempts = co_await readAttempts;
  failedAttempts_ = 0;
  // A negative or oversized count is taken as 0.
  if (auto count = parseInteger(attempts))
    failedAttempts_ = *count >= 0 && *count <= INT32_MAX ? static_cast<int>(*count) : 0;
  auto readLockOut = readCounter(kLockedOutUntilKey);
  std::optional<std::string> lockOutEnd = co_await readLockOut;
  lockedOutUntil_ = parseInteger(lockOutEnd);
  // An end further ahead than any lock-out lasts comes from a clock set back.
  if (lockedOutUntil_ && *lockedOutUntil_ > nowMs() + kMaxLockOutMs)
    lockedOutUntil_ = nowMs() + kMaxLockOutMs;
}

Task<void> AppLockProvider::retryStore() {
  // The store can be read but the last counters were not kept by the service: ask it to open and
  // write them once more.
  if (attemptsNotSaved_ && !storeUnavailable_) {
    auto unlock = store().unlock();
    co_await unlock;
    co_await persistCounters();
    notifyListeners();
    co_return;
  }
  if (!storeUnavailable_) co_return;
  // With no service present there is nothing to open, so listeners are only told that the state
  // still stands.
  if (store().availability() == PlatformSecureStore::Availability::unavailable) {
    notifyListeners();
    co_return;
  }
  // Asked for by the user: the service may prompt again, also after a dismissed prompt.
  auto unlock = store().unlock();
  co_await unlock;
  try {
    auto pin = co_await readPin();
    // Cleared only once readPin has come back without an exception; otherwise the lock stays as it
    // was. A PIN found here does not unlock anything, it only makes verifyPin able to check again.
    storeUnavailable_ = false;
    lastFailure_.reset();
    // The attempts and a running lock-out of before still count.
    auto counters = readCounters();
    co_await counters;
    if (pin) {
      pinSalt_ = pin->salt;
      pinHash_ = pin->hash;
      pinIterations_ = pin->iterations;
    } else if (enabled_) {
      // Readable now, and no PIN in it: as at a start, the lock is off.
      enabled_ = false;
      locked_ = false;
      obscured_ = false;
    }
  } catch (const SecureStoreException&) {
  }
  notifyListeners();
}

// The cached values go before the first await, so code that runs during the removals no longer
// finds the old PIN.
Task<void> AppLockProvider::deletePinMaterial() {
  pinHash_.reset();
  pinSalt_.reset();
  attemptsNotSaved_ = false;
  failedAttempts_ = 0;
  lockedOutUntil_.reset();
  PlatformSecureStore& secure = store();
  for (const char* key : {kPinRecordKey, kPinHashKey, kPinSaltKey, kPinIterationsKey,
                          kFailedAttemptsKey, kLockedOutUntilKey}) {
    auto remove = secure.remove(key);
    co_await remove;
  }
}

// Only notes the time and leaves the timer alone; idleCheck works out the rest when it fires,
// which keeps frequent activity cheap.
void AppLockProvider::noteActivity() {
  if (idleTimeout_ && enabled_ && !locked_) lastActivity_ = nowMs();
}

// Locks when the idle time is used up, else sets the timer for what is left. With a timeout of 60
// s and the last activity 20 s ago, it runs again in 40 s. No timer runs while locked; a
// successful unlock starts it again.
void AppLockProvider::idleCheck() {
  idleTimer_.cancel();
  if (!idleTimeout_ || !enabled_ || locked_) return;
  const int64_t now = nowMs();
  // A hold counts as activity at this moment, and without a noted time the count starts now.
  if (idleHolds().active() || !lastActivity_) lastActivity_ = now;
  const int64_t remaining =
      std::chrono::duration_cast<std::chrono::milliseconds>(*idleTimeout_).count() -
      (now - *lastActivity_);
  if (remaining <= 0) {
    locked_ = true;
    notifyListeners();
    return;
  }
  idleTimer_ = startTimer(std::chrono::milliseconds(remaining), [this] { idleCheck(); });
}

void AppLockProvider::didChangeAppLifecycleState(AppLifecycleState state) {
  if (!enabled_) return;
  switch (state) {
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
      // Only the first of hidden and paused sets the time, so going from one to the other does not
      // restart the count.
      if (!backgroundedAt_) backgroundedAt_ = nowMs();
      if (!obscured_) {
        obscured_ = true;
        notifyListeners();
      }
      return;
    case AppLifecycleState::resumed: {
      // A timer may not have fired on time in the background, so the idle time is worked out again
      // on return.
      if (idleTimeout_) idleCheck();
      // Taken and cleared in one step, so the next stay in the background starts its own count.
      auto since = std::exchange(backgroundedAt_, std::nullopt);
      obscured_ = false;
      if (since && nowMs() - *since >= kBackgroundRelock.count() * 1000) locked_ = true;
      notifyListeners();
      return;
    }
    // Neither state covers the content or starts the background count.
    case AppLifecycleState::inactive:
    case AppLifecycleState::detached:
      return;
  }
}

Task<void> AppLockProvider::persistCounters() {
  PlatformSecureStore& secure = store();
  auto writeAttempts = secure.write(kFailedAttemptsKey, decimal(failedAttempts_));
  co_await writeAttempts;
  // Without a lock-out the key is removed, or the next load would find an old end there.
  auto writeLockOut = lockedOutUntil_ ? secure.write(kLockedOutUntilKey, decimal(*lockedOutUntil_))
                                      : secure.remove(kLockedOutUntilKey);
  co_await writeLockOut;
  // A refused write keeps the count for this run; the lock screen says so.
  attemptsNotSaved_ = secure.availability() == PlatformSecureStore::Availability::available &&
                      secure.keptForThisRunOnly(kFailedAttemptsKey);
}

Task<void> AppLockProvider::resetAttempts() {
  // With nothing to clear, the writes to the store are spared.
  if (failedAttempts_ == 0 && !lockedOutUntil_) co_return;
  failedAttempts_ = 0;
  lockedOutUntil_.reset();
  co_await persistCounters();
}

Task<PinCheckResult> AppLockProvider::verifyPin(std::string pin) {
  if (storeUnavailable_) {
    lastFailure_ = AppLockFailure::unavailable;
    co_return PinCheckResult::failed;
  }
  // A try during a lock-out is turned away without being counted, so it does not lengthen the
  // wait.
  if (lockedOutUntil()) co_return PinCheckResult::lockedOut;
  if (!pinHash_ || !pinSalt_) co_return PinCheckResult::wrong;

  // Counted and kept before the slow part: leaving during the derivation does not undo it.
  ++failedAttempts_;
  // The fifth attempt therefore stores its 30 s lock-out before the PIN is checked; a match clears
  // it again below.
  auto lockOut = lockOutMsFor(failedAttempts_);
  lockedOutUntil_ = lockOut ? std::optional(nowMs() + *lockOut) : std::nullopt;
  co_await persistCounters();

  std::string derived;
  try {
    auto derive = PinHash::derive(std::move(pin), *pinSalt_, pinIterations_);
    derived = co_await derive;
  } catch (const std::exception& error) {
    // A damaged salt or count, or no way to derive a key (the cryptography library missing): no
    // PIN can match, and saying "wrong" would count for ever.
    debugLog(std::string("checking the PIN: ") + error.what());
    lastFailure_ = AppLockFailure::unavailable;
    // Later tries now end at the first check, uncounted, until the store has been read again.
    storeUnavailable_ = true;
    notifyListeners();
    co_return PinCheckResult::failed;
  }
  // The hash is tested again because a reset may have removed it during the awaits above.
  if (pinHash_ && PinHash::matches(*pinHash_, derived)) {
    failedAttempts_ = 0;
    lockedOutUntil_.reset();
    co_await persistCounters();
    notifyListeners();
    co_return PinCheckResult::unlocked;
  }
  notifyListeners();
  // A wrong PIN that starts a lock-out is reported as such, so the fifth wrong try gives
  // lockedOut, not wrong.
  co_return lockOut ? PinCheckResult::lockedOut : PinCheckResult::wrong;
}

Task<PinCheckResult> AppLockProvider::unlockWithPin(std::string pin) {
  auto verify = verifyPin(std::move(pin));
  PinCheckResult result = co_await verify;
  if (result == PinCheckResult::unlocked) {
    locked_ = false;
    obscured_ = false;
    backgroundedAt_.reset();
    // Without a fresh time, idleCheck would count from before the lock and could lock again at
    // once.
    lastActivity_ = nowMs();
    idleCheck();
    notifyListeners();
  }
  co_return result;
}

// Throws AppLockStoreError when the PIN cannot be derived or kept. The cached PIN changes only
// after the record has been kept, so until then the old one goes on working.
Task<void> AppLockProvider::storePin(std::string pin) {
  std::string salt;
  std::string hash;
  try {
    salt = PinHash::newSalt();
    auto derive = PinHash::derive(std::move(pin), salt, PinHash::kDefaultIterations);
    hash = co_await derive;
  } catch (const std::exception& error) {
    // No random bytes or no cryptography library: nothing is written, the lock is as it was.
    debugLog(std::string("keeping the PIN: ") + error.what());
    throw AppLockStoreError();
  }
  PlatformSecureStore& secure = store();
  std::optional<std::string> previous;
  // The old record is rebuilt from the cached values so that it can be put back if the new one is
  // not kept.
  if (pinSalt_ && pinHash_) previous = recordText(*pinSalt_, *pinHash_, pinIterations_);

  {
    // Scoped: a finished write holds its key's turn until its task goes.
    auto writeRecord =
        secure.write(kPinRecordKey, recordText(salt, hash, PinHash::kDefaultIterations));
    co_await writeRecord;
  }
  if (secure.keptForThisRunOnly(kPinRecordKey)) {
    // Not kept by the service: the next start must find the PIN it finds now.
    auto undo = previous ? secure.write(kPinRecordKey, *previous) : secure.remove(kPinRecordKey);
    co_await undo;
    throw AppLockStoreError(secure.availability() ==
                            PlatformSecureStore::Availability::unavailable);
  }
  // The record is kept, so from here the new PIN counts, whatever becomes of the separate keys.
  pinSalt_ = salt;
  pinHash_ = hash;
  pinIterations_ = PinHash::kDefaultIterations;
  storeUnavailable_ = false;
  // The older form, for what still reads it; the record above is what a start reads first.
  try {
    auto writeSalt = secure.write(kPinSaltKey, salt);
    co_await writeSalt;
    auto writeHash = secure.write(kPinHashKey, hash);
    co_await writeHash;
    auto writeIterations = secure.write(kPinIterationsKey, decimal(PinHash::kDefaultIterations));
    co_await writeIterations;
  } catch (const std::exception&) {
    debugLog("the app lock's separate PIN keys were not written; its record holds the PIN");
  }
}

// If storePin throws, none of the lines below run and the lock keeps its former state.
Task<PinCheckResult> AppLockProvider::enable(std::string pin) {
  auto store = storePin(std::move(pin));
  co_await store;
  enabled_ = true;
  biometricsEnabled_ = biometricsAvailable();
  locked_ = false;
  // Attempts made against an earlier PIN must not count against the new one.
  co_await resetAttempts();
  PreferenceStore& preferences = preferenceStore();
  // Set only after the PIN is stored: a start that finds the flag without a PIN turns the lock
  // off.
  preferences.setBool(kEnabledKey, true);
  preferences.setBool(kBiometricsKey, biometricsEnabled_);
  lastActivity_ = nowMs();
  idleCheck();
  notifyListeners();
  co_return PinCheckResult::unlocked;
}

// Replaces the PIN and clears its attempts; the flags and the locked state stay as they are.
Task<PinCheckResult> AppLockProvider::changePin(std::string pin) {
  auto store = storePin(std::move(pin));
  co_await store;
  co_await resetAttempts();
  notifyListeners();
  co_return PinCheckResult::unlocked;
}

Task<PinCheckResult> AppLockProvider::disable() {
  co_await reset();
  co_return PinCheckResult::unlocked;
}

Task<void> AppLockProvider::reset() {
  idleTimer_.cancel();
  lastActivity_.reset();
  lastFailure_.reset();
  enabled_ = false;
  biometricsEnabled_ = false;
  pinIterations_ = PinHash::kDefaultIterations;
  storeUnavailable_ = false;
  locked_ = false;
  obscured_ = false;
  backgroundedAt_.reset();
  PreferenceStore& preferences = preferenceStore();
  for (const char* key : {kHandleKey, kEnabledKey, kBiometricsKey}) preferences.remove(key);
  // Comes after the flags are cleared: should a removal fail, the lock is already off, and the
  // next load deletes PIN data it finds without the enabled flag.
  co_await deletePinMaterial();
  notifyListeners();
}

Task<bool> AppLockProvider::unlockWithBiometrics(std::string /*reason*/) { co_return false; }

Task<bool> AppLockProvider::confirmWithBiometrics(std::string /*reason*/) { co_return false; }

Task<void> AppLockProvider::setBiometricsEnabled(bool value) {
  // An unchanged value causes neither a write nor a notification.
  if (value == biometricsEnabled_) co_return;
  biometricsEnabled_ = value;
  preferenceStore().setBool(kBiometricsKey, value);
  notifyListeners();
}

// Can run more than once, as the destructor calls it too; the flag makes a repeat leave the
// activity callback alone.
void AppLockProvider::dispose() {
  idleTimer_.cancel();
  lifecycleConnection_.disconnect();
  if (installedActivity_) {
    IdleHolds& holds = idleHolds();
    // target gives null when the installed callable is of another type. Comparing the lock as well
    // leaves alone a callback that another AppLockProvider has put in its place.
    if (auto* own = holds.onActivity.target<ActivityCallback>(); own && own->lock == this)
      holds.onActivity = nullptr;
    installedActivity_ = false;
  }
}

}  // namespace quorvel
