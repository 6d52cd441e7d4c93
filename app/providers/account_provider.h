#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/json.h"
#include "app/common/state/change_notifier.h"
#include "app/common/sync/sync_cancelled_exception.h"
#include "app/common/time/date_time.h"
#include "app/models/two_factor_status.h"
#include "app/repositories/account_repository.h"
#include "app/repositories/auth_result.h"

namespace quorvel {

class ManagedFileService;

// Preference keys of the account profile.
inline constexpr const char* kAccountDisplayNameKey = "account_display_name";
inline constexpr const char* kAccountAvatarPathKey = "account_avatar_path";
inline constexpr const char* kAccountAvatarStoragePathKey = "account_avatar_storage_path";
inline constexpr const char* kAccountAvatarHashKey = "account_avatar_hash";
inline constexpr const char* kAccountProfileUpdatedAtKey = "account_profile_updated_at";
inline constexpr const char* kAccountProfileSyncedAtKey = "account_profile_synced_at";
inline constexpr const char* kAccountProfileVersionKey = "account_profile_version";
// The date of a deletion pending on the server, so that it is still shown after a restart.
inline constexpr const char* kAccountDeletionScheduledAtKey = "account_deletion_scheduled_at";

// The signed-in account: the profile (kept in preferences, exchanged first in every sync pass),
// the two-factor status, a pending deletion, and the operations of the security pages. The session
// itself belongs to AuthProvider, which hands it over through syncFromAuth. UI thread only.
class AccountProvider : public ChangeNotifier {
 public:
  // Asks the user for one image file; its absolute path, or none when nothing was picked.
  using AvatarFilePicker = std::function<Task<std::optional<std::string>>()>;
  // True when the running sync pass must stop.
  using CancellationTest = SyncCancellationTest;

  // Over the process-wide managed files and preference store, with its own repository; pictures
  // can be picked once a picker is set.
  AccountProvider();
  // Tests: a repository, the managed files (null: the process-wide one) and a picker.
  AccountProvider(std::unique_ptr<AccountRepository> repository, ManagedFileService* files,
                  AvatarFilePicker picker = {});
  ~AccountProvider() override;

  void setAvatarFilePicker(AvatarFilePicker picker) { picker_ = std::move(picker); }

  const std::string& name() const { return name_; }
  const std::string& email() const { return email_; }
  const std::string& avatarPath() const { return avatarPath_; }
  const std::string& avatarStoragePath() const { return avatarStoragePath_; }
  const std::optional<std::string>& avatarHash() const { return avatarHash_; }
  const std::optional<DateTime>& profileUpdatedAt() const { return profileUpdatedAt_; }
  const std::optional<DateTime>& profileSyncedAt() const { return profileSyncedAt_; }
  int64_t profileVersion() const { return profileVersion_; }
  const std::optional<std::string>& accessToken() const { return accessToken_; }
  const std::string& tokenType() const { return tokenType_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<std::string>& errorKey() const { return errorKey_; }
  int64_t avatarRevision() const { return avatarRevision_; }
  const TwoFactorStatus& twoFactorStatus() const { return twoFactorStatus_; }
  bool twoFactorStatusLoaded() const { return twoFactorStatusLoaded_; }
  const std::optional<DateTime>& deletionScheduledAt() const { return deletionScheduledAt_; }

  // The profile waits for upload.
  bool isProfilePending() const;
  // Absolute path of the local picture when that file exists. Screens decode it (avatarImage).
  std::optional<std::string> avatarFile() const;
  bool hasAvatar() const { return avatarFile().has_value(); }

  // Whether the preference keys hold traces of a signed-in profile.
  static bool holdsSignedInProfile(const std::set<std::string>& keys);

  // Start-up: the profile (and a pending deletion) from the preferences.
  Task<void> loadPersistedData();
  // Takes over the session; callers pass "" for a missing e-mail or name and "Bearer" for a
  // missing type.
  void syncFromAuth(std::string token, std::string email, std::string name, std::string tokenType);
  // Takes over what the account's reply said of a scheduled deletion (nothing when it said
  // nothing), so that the banner offers to cancel it after a new sign-in.
  void applyReportedDeletion(const ReportedDeletion& reported);
  // Sign-out wipe and start of guest mode: deletes the local picture, then resets the state.
  Task<void> clearLocalData();
  void resetLocalState();
  void dispose();

  // The profile step of a sync pass; answers the new cursor. Throws OperationCancelled when the
  // pass is cancelled; backend failures pass on.
  Task<DateTime> synchronize(std::string token, std::optional<DateTime> cursor, bool fullResync,
                             CancellationTest isCancelled, std::string tokenType);

  Task<bool> updateName(std::string name);
  Task<bool> pickAvatarFromFile();
  Task<bool> removeAvatar();
  void clearError();

  Task<bool> loadTwoFactorStatus(bool force = false);
  Task<AccountResult> requestTwoFactorSetupCode();
  Task<TwoFactorResult<TwoFactorSetup>> startTwoFactorSetup(std::string code);
  Task<TwoFactorResult<std::vector<std::string>>> confirmTwoFactor(std::string code);
  Task<TwoFactorResult<std::vector<std::string>>> regenerateRecoveryCodes(std::string code);
  Task<AccountResult> disableTwoFactor(std::optional<std::string> code,
                                       std::optional<std::string> recoveryCode);
  Task<AccountResult> answerTwoFactorPrompt(TwoFactorPromptAnswer answer);

  Task<AccountResult> requestPasswordChangeCode();
  // An account without a password passes "" as the current password.
  Task<AccountResult> changePassword(std::string code, std::string currentPassword,
                                     std::string newPassword);
  Task<AccountResult> requestDeletionCode();
  Task<AccountDeletionResult> scheduleDeletion(std::string code);
  Task<AccountResult> cancelDeletion();

 private:
  ManagedFileService& files() const;

  bool hasSession() const;
  void setLoading();
  void clearLoading();
  void setError(std::string key);
  void markProfileChanged();
  void forgetCachedAvatar();
  void persistProfileState();
  void persistDeletionDate();
  void reloadIfStale(const AccountResult& result);
  Task<bool> applyAvatar(std::string path);
  // Answers the local picture path the server's profile dropped ("" when none).
  std::string applyRemoteProfile(const OrderedJson& value, DateTime marker);
  Task<void> ensureRemoteAvatar(std::string token, bool fullResync, std::string tokenType,
                                CancellationTest isCancelled, ExchangeBounds bounds);
  Task<void> reloadTwoFactorStatus();
  using RecoveryCodesResult = TwoFactorResult<std::vector<std::string>>;
  // New recovery codes from `request` on the session's token; `apply` takes their count while
  // that session lasts.
  Task<RecoveryCodesResult> requestRecoveryCodes(
      std::function<Task<RecoveryCodesResult>(std::string token)> request,
      std::function<void(int64_t count)> apply);

  std::unique_ptr<AccountRepository> repository_;
  ManagedFileService* files_ = nullptr;
  AvatarFilePicker picker_;

  std::string name_;
  std::string email_;
  std::string avatarPath_;
  std::string avatarStoragePath_;
  std::optional<std::string> avatarHash_;
  std::optional<DateTime> profileUpdatedAt_;
  std::optional<DateTime> profileSyncedAt_;
  int64_t profileVersion_ = 1;
  std::optional<std::string> accessToken_;
  std::string tokenType_ = "Bearer";
  bool isLoading_ = false;
  std::optional<std::string> errorKey_;
  int64_t avatarRevision_ = 0;
  TwoFactorStatus twoFactorStatus_ = TwoFactorStatus::disabled();
  bool twoFactorStatusLoaded_ = false;
  std::optional<DateTime> deletionScheduledAt_;
};

}  // namespace quorvel
