/*
 * Holds the account's profile in memory, mirrors it to preferences and reconciles it with the
 * server. A local edit stamps a new update time, which marks the profile for upload; synchronize
 * then sends a new picture, exchanges the profile, applies the reply and brings the local picture
 * into line. The security operations need the session that syncFromAuth hands over. The coroutines
 * share these fields with whatever runs while they are suspended, so a reply changes the stored
 * security state only while the token it was requested with is still current.
 */
#include "app/providers/account_provider.h"

#include <filesystem>
#include <utility>

#include "app/common/async/spawn.h"
#include "app/common/debug_log.h"
#include "app/common/sync/sync_cancelled_exception.h"
#include "app/common/sync/sync_helpers.h"
#include "app/common/text/unicode_text.h"
#include "app/models/sync_stamp.h"
#include "app/models/sync_values.h"
#include "app/repositories/sync/sync_exchange.h"
#include "app/repositories/sync_files_repository.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/services/preferences/preference_store.h"

namespace quorvel {
namespace {

constexpr const char* kAvatarKind = "avatar";
constexpr const char* kAvatarOwner = "profile";
constexpr const char* kInvalidResponseKey = "invalidBackendResponse";
constexpr const char* kSignInRequiredKey = "subscriptionSignInRequired";

// The last segment of a path (either separator), trimmed; "avatar.jpg" when that leaves nothing.
std::string fileNameOf(std::string_view path) {
  std::string slashed(path);
  // Backslashes become slashes first, so one search covers both: "pics\me.png" gives "me.png",
  // while "pics/" leaves an empty segment and gives the default name.
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  auto cut = slashed.rfind('/');
  std::string last = cut == std::string::npos ? slashed : slashed.substr(cut + 1);
  std::string trimmed(trimUnicode(last));
  return trimmed.empty() ? "avatar.jpg" : trimmed;
}

// A missing key gives no date. A stored text goes through the same parser as the server's dates,
// which takes JSON, hence the wrapping.
std::optional<DateTime> readDatePreference(const char* key) {
  auto text = preferenceStore().getString(key);
  if (!text) return std::nullopt;
  return parseNullableDateTime(OrderedJson(*text));
}

// An empty text removes the key just as a missing value does, so an absent key is the one stored
// form of "nothing".
void writeOrRemove(const char* key, const std::optional<std::string>& value) {
  if (value && !value->empty()) {
    preferenceStore().setString(key, *value);
  } else {
    preferenceStore().remove(key);
  }
}

// The reference points into `object` or to a static null, so `object` must outlive it. A
// non-object and a missing key both read as null, which spares callers a check of their own.
const OrderedJson& accountField(const OrderedJson& object, const char* key) {
  static const OrderedJson kNull;
  if (!object.is_object()) return kNull;
  auto found = object.find(key);
  return found == object.end() ? kNull : *found;
}

// The operations below return this before they touch the loading state or send a request.
AccountResult signInRequired() { return AccountResult::failure({}, kSignInRequiredKey); }

}  // namespace

// files_ stays null, so files() falls back to the process-wide instance; picker_ stays empty, and
// picking a picture ends in "avatarPickFailed" until one is set.
AccountProvider::AccountProvider() : repository_(std::make_unique<AccountRepository>()) {}

AccountProvider::AccountProvider(std::unique_ptr<AccountRepository> repository,
                                 ManagedFileService* files, AvatarFilePicker picker)
    : repository_(std::move(repository)), files_(files), picker_(std::move(picker)) {}

AccountProvider::~AccountProvider() = default;

ManagedFileService& AccountProvider::files() const {
  return files_ ? *files_ : ManagedFileService::instance();
}

// A profile without an update time is never pending, whatever its sync marker; otherwise the two
// stamps decide.
bool AccountProvider::isProfilePending() const {
  return profileUpdatedAt_ && hasPendingSync(*profileUpdatedAt_, profileSyncedAt_);
}

std::optional<std::string> AccountProvider::avatarFile() const {
  if (avatarPath_.empty()) return std::nullopt;
  std::string absolute = files().resolvePath(avatarPath_);
  std::error_code error;
  // The error_code overload answers false instead of throwing, so a path that cannot be examined
  // counts as a missing picture.
  if (!std::filesystem::is_regular_file(absolute, error)) return std::nullopt;
  return absolute;
}

// Either key is enough: persistProfileState writes the version on every call, but removes the name
// key when the name is empty.
bool AccountProvider::holdsSignedInProfile(const std::set<std::string>& keys) {
  return keys.count(kAccountProfileVersionKey) > 0 || keys.count(kAccountDisplayNameKey) > 0;
}

// ---- Start-up and session ----

Task<void> AccountProvider::loadPersistedData() {
  // The managed files are set up before a stored path is normalized or checked.
  files().init();
  PreferenceStore& store = preferenceStore();
  std::string stored = store.getString(kAccountAvatarPathKey).value_or("");
  if (!stored.empty()) {
    std::string normalized =
        co_await files().normalizeStoredPath(kAvatarKind, kAvatarOwner, fileNameOf(stored), stored);
    if (files().exists(normalized)) {
      avatarPath_ = normalized;
    } else {
      // A picture whose file is gone is forgotten together with its key. The storage path and hash
      // are still loaded below, so a sync pass can fetch the picture again when a storage path is
      // known.
      avatarPath_.clear();
      store.remove(kAccountAvatarPathKey);
    }
  }
  std::string name = store.getString(kAccountDisplayNameKey).value_or("");
  if (!name.empty()) name_ = name;
  avatarStoragePath_ = store.getString(kAccountAvatarStoragePathKey).value_or("");
  avatarHash_ = store.getString(kAccountAvatarHashKey);
  profileUpdatedAt_ = readDatePreference(kAccountProfileUpdatedAtKey);
  profileSyncedAt_ = readDatePreference(kAccountProfileSyncedAtKey);
  profileVersion_ = store.getInt(kAccountProfileVersionKey).value_or(1);
  deletionScheduledAt_ = readDatePreference(kAccountDeletionScheduledAtKey);
  notifyListeners();
}

void AccountProvider::syncFromAuth(std::string token, std::string email, std::string name,
                                   std::string tokenType) {
  name_ = std::move(name);
  email_ = std::move(email);
  accessToken_ = std::move(token);
  tokenType_ = std::move(tokenType);
  // The old status stays readable, but the next loadTwoFactorStatus asks the server even without
  // `force`. The profile stamps are left alone, so a name taken over from the session does not by
  // itself make the profile pending.
  twoFactorStatusLoaded_ = false;
  persistProfileState();
  notifyListeners();
}

void AccountProvider::applyReportedDeletion(const ReportedDeletion& reported) {
  // An unchanged date returns early, without a preference write or a call to the listeners.
  if (!reported || *reported == deletionScheduledAt_) return;
  deletionScheduledAt_ = *reported;
  persistDeletionDate();
  notifyListeners();
}

Task<void> AccountProvider::clearLocalData() {
  // The file goes first, because the reset clears the path that names it.
  if (!avatarPath_.empty()) files().deleteFile(avatarPath_);
  resetLocalState();
  co_return;
}

// Resets the fields only and writes nothing to the preferences. Clearing accessToken_ also makes
// the token comparisons after a suspended request fail, so late replies of the ended session are
// not stored. avatarRevision_ keeps counting and does not return to an earlier number.
void AccountProvider::resetLocalState() {
  name_.clear();
  email_.clear();
  avatarPath_.clear();
  avatarStoragePath_.clear();
  avatarHash_.reset();
  profileUpdatedAt_.reset();
  profileSyncedAt_.reset();
  profileVersion_ = 1;
  accessToken_.reset();
  tokenType_ = "Bearer";
  isLoading_ = false;
  errorKey_.reset();
  twoFactorStatus_ = TwoFactorStatus::disabled();
  twoFactorStatusLoaded_ = false;
  deletionScheduledAt_.reset();
  notifyListeners();
}

void AccountProvider::dispose() {
  // The listeners go with the notifier; nothing else holds resources.
}

// ---- Internal steps ----

bool AccountProvider::hasSession() const {
  // A token made of blanks counts as no session. Callers rely on this test before they dereference
  // accessToken_.
  return accessToken_ && !trimUnicode(*accessToken_).empty();
}

void AccountProvider::setLoading() {
  isLoading_ = true;
  errorKey_.reset();
  notifyListeners();
}

void AccountProvider::clearLoading() {
  isLoading_ = false;
  notifyListeners();
}

// Ends the loading state too, so a failing path needs no clearLoading. The key stays until
// setLoading, clearError or a reset drops it.
void AccountProvider::setError(std::string key) {
  isLoading_ = false;
  errorKey_ = std::move(key);
  notifyListeners();
}

void AccountProvider::markProfileChanged() {
  // The first change of a profile without stamps keeps its current version, 1 at the start; later
  // ones move on. The test must run before the update time is set, or the first change would move
  // on from 1 as well.
  if (profileUpdatedAt_ || profileSyncedAt_)
    profileVersion_ = SyncStamp::nextVersion(profileVersion_);
  profileUpdatedAt_ = DateTime::now();
}

// The number only grows, so a picture cached under it is seen to be outdated even when the new one
// has the same path.
void AccountProvider::forgetCachedAvatar() { avatarRevision_ += 1; }

// Writes the whole profile in one go, so the fields must hold their final values before the call.
// The e-mail, the session and the deletion date are not part of it.
void AccountProvider::persistProfileState() {
  PreferenceStore& store = preferenceStore();
  writeOrRemove(kAccountDisplayNameKey, name_);
  writeOrRemove(kAccountAvatarPathKey, avatarPath_);
  writeOrRemove(kAccountAvatarStoragePathKey, avatarStoragePath_);
  writeOrRemove(kAccountAvatarHashKey, avatarHash_);
  writeOrRemove(kAccountProfileUpdatedAtKey, toIsoString(profileUpdatedAt_));
  writeOrRemove(kAccountProfileSyncedAtKey, toIsoString(profileSyncedAt_));
  store.setInt(kAccountProfileVersionKey, profileVersion_);
}

void AccountProvider::persistDeletionDate() {
  writeOrRemove(kAccountDeletionScheduledAtKey, toIsoString(deletionScheduledAt_));
}

// ---- Profile step of the sync pass ----

Task<DateTime> AccountProvider::synchronize(std::string token, std::optional<DateTime> cursor,
                                            bool fullResync, CancellationTest isCancelled,
                                            std::string tokenType) {
  ensureSyncNotCancelled(isCancelled);
  const ExchangeBounds bounds = syncPassBounds(isCancelled, kPagedSyncPassTimeLimit);
  // An empty storage path marks a picture that has not been uploaded, as applyAvatar leaves it. It
  // goes up first because the profile sent below refers to it by storage path and hash.
  if (isProfilePending() && avatarStoragePath_.empty() && !avatarPath_.empty()) {
    SyncedFileDescriptor uploaded = co_await repository_->uploadAvatar(
        token, avatarPath_, fileNameOf(avatarPath_), tokenType, bounds);
    // A session that ended during the upload has had its profile wiped; keep it wiped.
    ensureSyncNotCancelled(isCancelled);
    avatarStoragePath_ = uploaded.storagePath;
    avatarHash_ = uploaded.fileHash;
    // Saved before the exchange: should that fail, the next pass finds the storage path set and
    // does not upload the same picture again.
    persistProfileState();
  }
  // A full resync asks as if no earlier pass had left a cursor.
  if (fullResync) cursor.reset();
  // Stays empty when nothing is pending; the exchange then carries no profile of ours.
  std::optional<OrderedJson> profile;
  if (isProfilePending()) {
    OrderedJson object = OrderedJson::object();
    object["name"] = name_;
    object["avatar_path"] = avatarStoragePath_;
    object["avatar_hash"] = avatarHash_ ? OrderedJson(*avatarHash_) : OrderedJson();
    // A pending profile has an update time, so there is a text to dereference.
    object["updated_at"] = *toIsoString(profileUpdatedAt_);
    object["version"] = profileVersion_;
    profile = std::move(object);
  }
  OrderedJson reply = co_await repository_->synchronizeProfile(token, cursor, std::move(profile),
                                                               tokenType, bounds);
  std::optional<DateTime> nextCursor = parseNullableDateTime(accountField(reply, "cursor"));
  std::optional<DateTime> syncedAt = parseNullableDateTime(accountField(reply, "synced_at"));
  // The cursor stands in for a missing "synced_at". A reply without a usable cursor fails the pass
  // before any of its profile is applied.
  if (!syncedAt) syncedAt = nextCursor;
  if (!nextCursor || !syncedAt) {
    throw CommonRepositoryException(AccountRepository::kInvalidResponseMessage,
                                    kInvalidResponseKey);
  }
  // The session may also have ended during the exchange. Nothing suspends between this check and
  // applyRemoteProfile, so it still holds when the fields are written.
  ensureSyncNotCancelled(isCancelled);
  DateTime marker = clampSyncMarker(*syncedAt);
  // The dropped path is kept rather than deleted at once, because the download may land on the
  // very same path; the comparison afterwards then spares the new file.
  std::string replaced = applyRemoteProfile(accountField(reply, "profile"), marker);
  co_await ensureRemoteAvatar(token, fullResync, tokenType, isCancelled, bounds);
  // The server's picture replaced or removed the local one: its file goes too.
  if (!replaced.empty() && replaced != avatarPath_) files().deleteFile(replaced);
  notifyListeners();
  // The caller gets the server's cursor as it came; the clamped marker serves the profile's stamps
  // only.
  co_return *nextCursor;
}

std::string AccountProvider::applyRemoteProfile(const OrderedJson& value, DateTime marker) {
  if (!value.is_object()) return {};
  // A missing time reads as the start of 1970 and a missing version as 1, the number a local
  // profile starts with.
  DateTime remoteUpdatedAt = parseNullableDateTime(accountField(value, "updated_at"))
                                 .value_or(DateTime::fromMillisecondsSinceEpoch(0));
  int64_t remoteVersion = readNullableInt(accountField(value, "version")).value_or(1);
  if (profileUpdatedAt_ && isProfilePending()) {
    // When the local change wins, no field is touched, the sync marker included, so the profile
    // stays pending and goes out with the next pass.
    if (localChangeWinsOverRow(profileVersion_, *profileUpdatedAt_, remoteVersion,
                               remoteUpdatedAt)) {
      return {};
    }
  }
  std::string remoteStoragePath =
      readNullableString(accountField(value, "avatar_path")).value_or("");
  std::string replaced;
  // Two empty paths count as different too, so a local picture without a storage path is let go as
  // well. With "a/1.jpg" here and "a/2.jpg" in the reply, avatarPath_ is emptied and its old value
  // returned; with "a/1.jpg" on both sides the picture stays.
  if (avatarStoragePath_.empty() || avatarStoragePath_ != remoteStoragePath) {
    replaced = std::exchange(avatarPath_, {});
  }
  // Name and e-mail change only when the reply carries them, whereas a missing picture path or
  // hash clears the local one.
  if (auto name = readNullableString(accountField(value, "name"))) name_ = *name;
  if (auto email = readNullableString(accountField(value, "email"))) email_ = *email;
  avatarStoragePath_ = remoteStoragePath;
  avatarHash_ = readNullableString(accountField(value, "avatar_hash"));
  // Capped by the marker that becomes the sync time below; a later update time could read as a
  // local change still to be sent.
  profileUpdatedAt_ = capAtSyncMarker(remoteUpdatedAt, marker);
  profileVersion_ = remoteVersion;
  profileSyncedAt_ = marker;
  persistProfileState();
  return replaced;
}

Task<void> AccountProvider::ensureRemoteAvatar(std::string token, bool fullResync,
                                               std::string tokenType, CancellationTest isCancelled,
                                               ExchangeBounds bounds) {
  if (!avatarStoragePath_.empty()) {
    // Only a full resync hands over the expected hash; an ordinary pass gives none to compare
    // with.
    std::optional<std::string> expected = fullResync ? avatarHash_ : std::nullopt;
    if (co_await repository_->isLocalAvatarCurrent(expected, avatarPath_)) co_return;
    // A copy, since the field may be replaced or cleared while the download is suspended.
    std::string storagePath = avatarStoragePath_;
    std::string downloaded;
    try {
      downloaded = co_await repository_->downloadAvatar(token, fileNameOf(storagePath), storagePath,
                                                        tokenType, isCancelled, bounds);
    } catch (const std::filesystem::filesystem_error& error) {
      // This device cannot store the picture: the profile goes on without it, and so does the
      // pass; the next pass tries again.
      debugLog(std::string("Storing the profile picture failed: ") + error.code().message());
      co_return;
    }
    // The download may outlast the session; without this check a wiped profile would get its
    // picture path back, in memory and in the preferences.
    ensureSyncNotCancelled(isCancelled);
    avatarPath_ = std::move(downloaded);
    forgetCachedAvatar();
    persistProfileState();
  } else if (!avatarPath_.empty()) {
    files().deleteFile(avatarPath_);
    avatarPath_.clear();
    persistProfileState();
  }
}

// ---- Profile and picture ----

Task<bool> AccountProvider::updateName(std::string name) {
  std::string trimmed(trimUnicode(name));
  // Compared after trimming, so the same name with blanks around it makes no new version. A real
  // change is only stamped and saved here; the next sync pass sends it.
  if (trimmed == name_) co_return true;
  setLoading();
  name_ = std::move(trimmed);
  markProfileChanged();
  persistProfileState();
  clearLoading();
  co_return true;
}

Task<bool> AccountProvider::pickAvatarFromFile() {
  bool applied = false;
  try {
    // Thrown so that a missing picker ends in the same handler as a failed import.
    if (!picker_) throw std::runtime_error("no file picker");
    std::optional<std::string> path = co_await picker_();
    // Picking nothing is no error: no key is set, and the loading state has not begun, since
    // applyAvatar starts it.
    if (!path || path->empty()) co_return false;
    applied = co_await applyAvatar(*path);
  } catch (const std::exception& error) {
    debugLog(std::string("Picking the profile picture failed: ") + error.what());
    // Also ends the loading state that applyAvatar leaves on when it throws.
    setError("avatarPickFailed");
    co_return false;
  }
  co_return applied;
}

Task<bool> AccountProvider::applyAvatar(std::string path) {
  setLoading();
  // The import runs before the old picture is touched, so a failed one leaves the current picture
  // in place.
  std::string stored =
      co_await files().importFile(kAvatarKind, kAvatarOwner, fileNameOf(path), path);
  // The import may answer the path already in use; deleting that would remove the new picture.
  if (!avatarPath_.empty() && avatarPath_ != stored) files().deleteFile(avatarPath_);
  avatarPath_ = stored;
  // The empty storage path is what tells synchronize to upload the file.
  avatarStoragePath_.clear();
  avatarHash_ = co_await files().computeHash(stored);
  forgetCachedAvatar();
  markProfileChanged();
  persistProfileState();
  clearLoading();
  co_return true;
}

// With both paths empty, synchronize has nothing to upload and sends an empty path and a null
// hash. The stamp from markProfileChanged is what makes the removal go out.
Task<bool> AccountProvider::removeAvatar() {
  setLoading();
  forgetCachedAvatar();
  if (!avatarPath_.empty()) files().deleteFile(avatarPath_);
  avatarPath_.clear();
  avatarStoragePath_.clear();
  avatarHash_.reset();
  markProfileChanged();
  persistProfileState();
  clearLoading();
  co_return true;
}

void AccountProvider::clearError() {
  errorKey_.reset();
  notifyListeners();
}

// ---- Two-factor ----

void AccountProvider::reloadIfStale(const AccountResult& result) {
  // Both answers show that the status held here disagrees with the server's. The reload is
  // spawned, not awaited, so the caller gets its result without waiting for it.
  if (result.messageKey == "twoFactorAlreadyEnabled" ||
      result.messageKey == "twoFactorNotEnabled") {
    spawn(reloadTwoFactorStatus(), "Reloading the two-factor status");
  }
}

// Forced, because a status already marked as loaded would otherwise end the call without a
// request.
Task<void> AccountProvider::reloadTwoFactorStatus() { co_await loadTwoFactorStatus(true); }

Task<bool> AccountProvider::loadTwoFactorStatus(bool force) {
  if (!hasSession()) co_return false;
  if (twoFactorStatusLoaded_ && !force) co_return true;
  // Kept for the comparison after the request, as a sign-out or new sign-in may replace
  // accessToken_ meanwhile.
  std::string token = *accessToken_;
  auto loaded = co_await repository_->getTwoFactorStatus(token, tokenType_);
  // The status of a session that ended meanwhile is not this session's.
  if (!loaded.result.ok || !loaded.value || accessToken_ != token) co_return false;
  twoFactorStatus_ = *loaded.value;
  twoFactorStatusLoaded_ = true;
  notifyListeners();
  co_return true;
}

Task<AccountResult> AccountProvider::requestTwoFactorSetupCode() {
  if (!hasSession()) co_return signInRequired();
  setLoading();
  AccountResult result = co_await repository_->requestTwoFactorSetupCode(*accessToken_, tokenType_);
  clearLoading();
  reloadIfStale(result);
  co_return result;
}

// Starting a setup leaves twoFactorStatus_ as it is; it turns to enabled once confirmTwoFactor
// succeeds.
Task<TwoFactorResult<TwoFactorSetup>> AccountProvider::startTwoFactorSetup(std::string code) {
  if (!hasSession()) co_return TwoFactorResult<TwoFactorSetup>{signInRequired(), std::nullopt};
  setLoading();
  auto result = co_await repository_->startTwoFactorSetup(*accessToken_, code, tokenType_);
  clearLoading();
  reloadIfStale(result.result);
  co_return result;
}

// Carries the steps that confirming and regenerating share. Only the number of codes reaches
// `apply`; the codes themselves go to the caller and are not kept here.
Task<AccountProvider::RecoveryCodesResult> AccountProvider::requestRecoveryCodes(
    std::function<Task<RecoveryCodesResult>(std::string token)> request,
    std::function<void(int64_t count)> apply) {
  if (!hasSession()) co_return RecoveryCodesResult{signInRequired(), std::nullopt};
  setLoading();
  std::string token = *accessToken_;
  auto result = co_await request(token);
  // A reply for a session that has ended still goes to the caller, but leaves the status alone.
  if (result.result.ok && result.value && accessToken_ == token) {
    apply(static_cast<int64_t>(result.value->size()));
  }
  clearLoading();
  co_return result;
}

Task<TwoFactorResult<std::vector<std::string>>> AccountProvider::confirmTwoFactor(
    std::string code) {
  // This function is no coroutine itself and returns the inner task. The lambdas are passed by
  // value with their own copy of the code, so they outlast this call; the provider must outlive
  // the task.
  return requestRecoveryCodes(
      [this, code](std::string token) {
        return repository_->confirmTwoFactor(std::move(token), code, tokenType_);
      },
      [this](int64_t count) {
        // Built without asking the server again: a reply with 10 codes gives enabled, confirmed
        // now, 10 remaining and no prompt due.
        twoFactorStatus_ = TwoFactorStatus(true, DateTime::now(), count, false);
        twoFactorStatusLoaded_ = true;
      });
}

Task<TwoFactorResult<std::vector<std::string>>> AccountProvider::regenerateRecoveryCodes(
    std::string code) {
  // Only the count is replaced; the enabled flag, confirmation time and prompt flag carry over.
  return requestRecoveryCodes(
      [this, code](std::string token) {
        return repository_->regenerateRecoveryCodes(std::move(token), code, tokenType_);
      },
      [this](int64_t count) { twoFactorStatus_ = twoFactorStatus_.copyWith(std::nullopt, count); });
}

Task<AccountResult> AccountProvider::disableTwoFactor(std::optional<std::string> code,
                                                      std::optional<std::string> recoveryCode) {
  if (!hasSession()) co_return signInRequired();
  setLoading();
  std::string token = *accessToken_;
  AccountResult result =
      co_await repository_->disableTwoFactor(token, code, recoveryCode, tokenType_);
  // Success sets the disabled status directly, with no reload; "twoFactorNotEnabled" takes the way
  // through reloadIfStale instead.
  if (result.ok && accessToken_ == token) twoFactorStatus_ = TwoFactorStatus::disabled();
  clearLoading();
  reloadIfStale(result);
  co_return result;
}

Task<AccountResult> AccountProvider::answerTwoFactorPrompt(TwoFactorPromptAnswer answer) {
  if (!hasSession()) co_return signInRequired();
  // The prompt is withdrawn before the request, so it disappears at once and stays away even if
  // the request fails, until a later load brings the server's answer.
  twoFactorStatus_ = twoFactorStatus_.copyWith(false);
  notifyListeners();
  co_return co_await repository_->answerTwoFactorPrompt(*accessToken_, answer, tokenType_);
}

// ---- Password and deletion ----

Task<AccountResult> AccountProvider::requestPasswordChangeCode() {
  if (!hasSession()) co_return signInRequired();
  setLoading();
  AccountResult result = co_await repository_->requestPasswordChangeCode(*accessToken_, tokenType_);
  clearLoading();
  co_return result;
}

// Nothing is stored here: the outcome goes to the caller, and the session's token stays as it is.
Task<AccountResult> AccountProvider::changePassword(std::string code, std::string currentPassword,
                                                    std::string newPassword) {
  if (!hasSession()) co_return signInRequired();
  setLoading();
  AccountResult result = co_await repository_->changePassword(*accessToken_, code, currentPassword,
                                                              newPassword, tokenType_);
  clearLoading();
  co_return result;
}

Task<AccountResult> AccountProvider::requestDeletionCode() {
  if (!hasSession()) co_return signInRequired();
  setLoading();
  AccountResult result = co_await repository_->requestDeletionCode(*accessToken_, tokenType_);
  clearLoading();
  co_return result;
}

Task<AccountDeletionResult> AccountProvider::scheduleDeletion(std::string code) {
  if (!hasSession()) co_return AccountDeletionResult{signInRequired(), std::nullopt};
  setLoading();
  std::string token = *accessToken_;
  auto result = co_await repository_->scheduleDeletion(token, code, tokenType_);
  // A success without a date is passed on but not stored, so a date already known is kept.
  if (result.result.ok && result.deletionScheduledAt && accessToken_ == token) {
    deletionScheduledAt_ = result.deletionScheduledAt;
    persistDeletionDate();
  }
  clearLoading();
  co_return result;
}

Task<AccountResult> AccountProvider::cancelDeletion() {
  if (!hasSession()) co_return signInRequired();
  setLoading();
  std::string token = *accessToken_;
  AccountResult result = co_await repository_->cancelDeletion(token, tokenType_);
  // Only a successful reply clears the date; after a failure the deletion still shows as pending,
  // also after a restart.
  if (result.ok && accessToken_ == token) {
    deletionScheduledAt_.reset();
    persistDeletionDate();
  }
  clearLoading();
  co_return result;
}

}  // namespace quorvel
