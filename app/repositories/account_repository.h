#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/json.h"
#include "app/common/sync/sync_cancelled_exception.h"
#include "app/common/time/date_time.h"
#include "app/models/two_factor_status.h"
#include "app/repositories/common_repository.h"

namespace quorvel {

class SyncFilesRepository;
struct SyncedFileDescriptor;

// The outcome of an account call.
struct AccountResult {
  bool ok = false;
  // Success: the reply's "message"; failure: the failure's message.
  std::optional<std::string> message;
  // Success: the reply's "message_key"; failure: the error key.
  std::optional<std::string> messageKey;
  std::optional<int> statusCode;

  static AccountResult failure(std::string message, std::optional<std::string> key,
                               std::optional<int> statusCode = std::nullopt) {
    return {false, std::move(message), std::move(key), statusCode};
  }
};

// An account call that also answers a value: a TwoFactorStatus, a TwoFactorSetup or recovery
// codes (std::vector<std::string>). No value on failure.
template <typename T>
struct TwoFactorResult {
  AccountResult result;
  std::optional<T> value;
  // The server removed the app lock along with the change.
  bool appLockRemoved = false;
};

struct AccountDeletionResult {
  AccountResult result;
  // Local time; none on failure.
  std::optional<DateTime> deletionScheduledAt;
};

// The backend calls of the signed-in account: two-factor settings, password change, deletion, the
// profile exchange of a sync pass and the profile picture's transfers. Account calls never throw
// for a backend reason; the profile exchange and the transfers pass every failure on.
class AccountRepository : public CommonRepository {
 public:
  // The message of an invalid reply.
  static constexpr const char* kInvalidResponseMessage =
      "The backend returned an invalid response.";

  // On the configured backend, with its own file transfer repository.
  AccountRepository();
  // Tests hand in their client and transfer repository (null: one over the process-wide files).
  AccountRepository(std::unique_ptr<BackendApiService> api,
                    std::unique_ptr<SyncFilesRepository> files);
  ~AccountRepository() override;

  Task<TwoFactorResult<TwoFactorStatus>> getTwoFactorStatus(std::string token,
                                                            std::string tokenType);
  Task<AccountResult> requestTwoFactorSetupCode(std::string token, std::string tokenType);
  Task<TwoFactorResult<TwoFactorSetup>> startTwoFactorSetup(std::string token, std::string code,
                                                            std::string tokenType);
  Task<TwoFactorResult<std::vector<std::string>>> confirmTwoFactor(std::string token,
                                                                   std::string code,
                                                                   std::string tokenType);
  Task<TwoFactorResult<std::vector<std::string>>> regenerateRecoveryCodes(std::string token,
                                                                          std::string code,
                                                                          std::string tokenType);
  Task<AccountResult> disableTwoFactor(std::string token, std::optional<std::string> code,
                                       std::optional<std::string> recoveryCode,
                                       std::string tokenType);
  Task<AccountResult> answerTwoFactorPrompt(std::string token, TwoFactorPromptAnswer answer,
                                            std::string tokenType);
  Task<AccountResult> requestPasswordChangeCode(std::string token, std::string tokenType);
  Task<AccountResult> changePassword(std::string token, std::string code,
                                     std::string currentPassword, std::string newPassword,
                                     std::string tokenType);
  Task<AccountResult> requestDeletionCode(std::string token, std::string tokenType);
  Task<AccountDeletionResult> scheduleDeletion(std::string token, std::string code,
                                               std::string tokenType);
  Task<AccountResult> cancelDeletion(std::string token, std::string tokenType);

  // POST "api/sync/profile"; the reply object. Failures pass on.
  // The exchanges of the profile pass stay within its `bounds`.
  Task<OrderedJson> synchronizeProfile(std::string token, std::optional<DateTime> cursor,
                                       std::optional<OrderedJson> profile, std::string tokenType,
                                       ExchangeBounds bounds = {});

  // The server's descriptor of the uploaded picture.
  Task<SyncedFileDescriptor> uploadAvatar(std::string token, std::string localStoredPath,
                                          std::string fileName, std::string tokenType,
                                          ExchangeBounds bounds = {});
  // The stored path of the downloaded picture.
  Task<std::string> downloadAvatar(std::string token, std::string fileName, std::string storagePath,
                                   std::string tokenType,
                                   SyncCancellationTest isCancelled = nullptr,
                                   ExchangeBounds bounds = {});
  Task<bool> isLocalAvatarCurrent(std::optional<std::string> expectedHash,
                                  std::string localStoredPath);

 private:
  Task<AccountResult> postForMessage(std::string path, OrderedJson body, std::string token,
                                     std::string tokenType);
  Task<TwoFactorResult<std::vector<std::string>>> postForRecoveryCodes(std::string path,
                                                                       std::string code,
                                                                       std::string token,
                                                                       std::string tokenType);

  std::unique_ptr<SyncFilesRepository> files_;
};

}  // namespace quorvel
