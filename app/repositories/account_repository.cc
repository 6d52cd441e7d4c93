/*
 * Sends the signed-in account's requests to the backend and turns replies and failures into result
 * values. Most calls build a small JSON body and hand it to postForMessage or
 * postForRecoveryCodes, where a CommonRepositoryException is caught and becomes an AccountResult
 * with ok false. Calls whose value must be in the reply check for it first and answer invalidReply
 * when it is absent. The profile exchange and the picture transfers have no such catch, so their
 * callers must handle exceptions. Strings are taken by value because a coroutine may resume after
 * its caller's arguments are gone.
 */
#include "app/repositories/account_repository.h"

#include <chrono>
#include <utility>

#include "app/models/sync_values.h"
#include "app/repositories/sync_files_repository.h"

namespace quorvel {
namespace {

// Replaces kDefaultRequestTimeout for synchronizeProfile only; the other posts that use withToken
// keep its default.
constexpr std::chrono::milliseconds kProfileExchangeTimeout = std::chrono::seconds(30);

// Status 429 wins over whatever key the failure carries, so it ends as "tooManyRequests" even when
// the backend named another. Otherwise the failure's own key is kept, and one without a key
// becomes "requestFailed". A caught failure therefore always has a messageKey to look up.
AccountResult accountFailureOf(const CommonRepositoryException& error) {
  std::optional<std::string> key =
      error.statusCode() == 429 ? std::optional<std::string>("tooManyRequests")
                                : std::optional<std::string>(error.key().value_or("requestFailed"));
  return AccountResult::failure(error.message(), std::move(key), error.statusCode());
}

// For a reply that arrived without an exception but lacks the value the call is for. It sets no
// statusCode, since no failing HTTP status was involved.
AccountResult invalidReply() {
  return AccountResult::failure(AccountRepository::kInvalidResponseMessage,
                                "invalidBackendResponse");
}

// Success means that the request did not throw; the reply's content is not judged here. A reply
// that is no object still gives ok, with neither message nor key, and the object check has to come
// before value(), which works on objects only.
AccountResult messageResult(const OrderedJson& reply) {
  AccountResult result;
  result.ok = true;
  if (reply.is_object()) {
    result.message = readNullableString(reply.value("message", OrderedJson()));
    result.messageKey = readNullableString(reply.value("message_key", OrderedJson()));
  }
  return result;
}

// Gives a null value for a missing key and for a reply that is no object, so callers test only the
// type they want. The result is a reference into `reply` or to the shared null: keep `reply` alive
// while using it, and never pass a temporary whose field is read in a later statement.
const OrderedJson& replyField(const OrderedJson& reply, const char* key) {
  // Static so that the returned reference stays valid after the function ends.
  static const OrderedJson kNull;
  if (!reply.is_object()) return kNull;
  auto found = reply.find(key);
  return found == reply.end() ? kNull : *found;
}

// Entries that are not texts are skipped: ["a", 5, "b"] gives two codes. A list that is missing,
// empty or without a single text is an invalid reply, so a successful result holds at least one
// code.
TwoFactorResult<std::vector<std::string>> recoveryCodesResult(const OrderedJson& reply) {
  std::vector<std::string> codes;
  const OrderedJson& list = replyField(reply, "recovery_codes");
  if (list.is_array()) {
    for (const auto& item : list) {
      if (item.is_string()) codes.push_back(item.get<std::string>());
    }
  }
  if (codes.empty()) return {invalidReply(), std::nullopt, false};
  const OrderedJson& removed = replyField(reply, "app_lock_removed");
  // Only a JSON true counts as removed. A 1 or the text "true" gives false, and get is not reached
  // for them.
  return {messageResult(reply), std::move(codes), removed.is_boolean() && removed.get<bool>()};
}

OrderedJson codeBody(std::string code) {
  OrderedJson body = OrderedJson::object();
  body["code"] = std::move(code);
  return body;
}

// The options start from their defaults, so a caller that needs more, as synchronizeProfile does
// for its bounds, sets it on the returned object before posting.
JsonRequestOptions withToken(std::string token, std::string tokenType,
                             std::chrono::milliseconds timeout = kDefaultRequestTimeout) {
  JsonRequestOptions options;
  options.bearerToken = std::move(token);
  options.tokenType = std::move(tokenType);
  options.timeout = timeout;
  return options;
}

}  // namespace

AccountRepository::AccountRepository() : files_(std::make_unique<SyncFilesRepository>()) {}

AccountRepository::AccountRepository(std::unique_ptr<BackendApiService> api,
                                     std::unique_ptr<SyncFilesRepository> files)
    : CommonRepository(std::move(api)),
      files_(files ? std::move(files) : std::make_unique<SyncFilesRepository>()) {}

// Defined here and not in the header, because destroying files_ needs the complete
// SyncFilesRepository, which the header only declares.
AccountRepository::~AccountRepository() = default;

// The shared path of the calls that need nothing but the reply's message. The parameters are this
// coroutine's own copies, so they can be moved into the request. Only CommonRepositoryException
// becomes a result; an exception of another type passes through to whoever awaits.
Task<AccountResult> AccountRepository::postForMessage(std::string path, OrderedJson body,
                                                      std::string token, std::string tokenType) {
  try {
    co_return messageResult(co_await postJson(std::move(path), std::move(body),
                                              withToken(std::move(token), std::move(tokenType))));
  } catch (const CommonRepositoryException& error) {
    co_return accountFailureOf(error);
  }
}

Task<TwoFactorResult<TwoFactorStatus>> AccountRepository::getTwoFactorStatus(
    std::string token, std::string tokenType) {
  try {
    OrderedJson reply = co_await getJson("api/account/two-factor", token, tokenType);
    // No field is checked here, unlike in startTwoFactorSetup: whatever TwoFactorStatus::fromJson
    // makes of the reply becomes the value.
    co_return TwoFactorResult<TwoFactorStatus>{messageResult(reply),
                                               TwoFactorStatus::fromJson(reply), false};
  } catch (const CommonRepositoryException& error) {
    co_return TwoFactorResult<TwoFactorStatus>{accountFailureOf(error), std::nullopt, false};
  }
}

Task<AccountResult> AccountRepository::requestTwoFactorSetupCode(std::string token,
                                                                 std::string tokenType) {
  co_return co_await postForMessage("api/account/two-factor/request-code", OrderedJson::object(),
                                    token, tokenType);
}

Task<TwoFactorResult<TwoFactorSetup>> AccountRepository::startTwoFactorSetup(
    std::string token, std::string code, std::string tokenType) {
  try {
    OrderedJson reply = co_await postJson("api/account/two-factor/setup", codeBody(code),
                                          withToken(token, tokenType));
    auto secret = readNullableString(replyField(reply, "secret"));
    auto url = readNullableString(replyField(reply, "otpauth_url"));
    // The secret and the URL are needed together; a reply with just one of them counts as invalid,
    // so a successful result always has both.
    if (!secret || !url) co_return TwoFactorResult<TwoFactorSetup>{invalidReply(), std::nullopt};
    co_return TwoFactorResult<TwoFactorSetup>{messageResult(reply), TwoFactorSetup(*secret, *url)};
  } catch (const CommonRepositoryException& error) {
    co_return TwoFactorResult<TwoFactorSetup>{accountFailureOf(error), std::nullopt};
  }
}

Task<TwoFactorResult<std::vector<std::string>>> AccountRepository::postForRecoveryCodes(
    std::string path, std::string code, std::string token, std::string tokenType) {
  try {
    // The reply is a temporary that lives until this whole expression ends. That is long enough,
    // as recoveryCodesResult copies the codes out and keeps no reference to it.
    co_return recoveryCodesResult(
        co_await postJson(std::move(path), codeBody(std::move(code)), withToken(token, tokenType)));
  } catch (const CommonRepositoryException& error) {
    co_return TwoFactorResult<std::vector<std::string>>{accountFailureOf(error), std::nullopt};
  }
}

// Not a coroutine itself: it returns the task of postForRecoveryCodes, whose parameters own the
// moved strings, so nothing refers to this call after it returns. Mind the order, as code comes
// before token there and after it here; since both are std::string, a swap would still compile.
Task<TwoFactorResult<std::vector<std::string>>> AccountRepository::confirmTwoFactor(
    std::string token, std::string code, std::string tokenType) {
  return postForRecoveryCodes("api/account/two-factor/confirm", std::move(code), std::move(token),
                              std::move(tokenType));
}

Task<TwoFactorResult<std::vector<std::string>>> AccountRepository::regenerateRecoveryCodes(
    std::string token, std::string code, std::string tokenType) {
  return postForRecoveryCodes("api/account/two-factor/recovery-codes", std::move(code),
                              std::move(token), std::move(tokenType));
}

Task<AccountResult> AccountRepository::disableTwoFactor(std::string token,
                                                        std::optional<std::string> code,
                                                        std::optional<std::string> recoveryCode,
                                                        std::string tokenType) {
  // Only the proofs that were given enter the body. With neither, an empty object is sent and the
  // backend decides; with both, both are sent.
  OrderedJson body = OrderedJson::object();
  if (code) body["code"] = *code;
  if (recoveryCode) body["recovery_code"] = *recoveryCode;
  co_return co_await postForMessage("api/account/two-factor/disable", body, token, tokenType);
}

Task<AccountResult> AccountRepository::answerTwoFactorPrompt(std::string token,
                                                             TwoFactorPromptAnswer answer,
                                                             std::string tokenType) {
  OrderedJson body = OrderedJson::object();
  body["action"] = std::string(twoFactorPromptAnswerName(answer));
  co_return co_await postForMessage("api/account/two-factor/prompt", body, token, tokenType);
}

Task<AccountResult> AccountRepository::requestPasswordChangeCode(std::string token,
                                                                 std::string tokenType) {
  co_return co_await postForMessage("api/account/password/request-code", OrderedJson::object(),
                                    token, tokenType);
}

Task<AccountResult> AccountRepository::changePassword(std::string token, std::string code,
                                                      std::string currentPassword,
                                                      std::string newPassword,
                                                      std::string tokenType) {
  // The code and both passwords travel in one request, so the backend accepts or refuses the
  // change as a whole reply and no state is kept here between calls.
  OrderedJson body = codeBody(code);
  body["current_password"] = currentPassword;
  body["new_password"] = newPassword;
  co_return co_await postForMessage("api/account/password", body, token, tokenType);
}

Task<AccountResult> AccountRepository::requestDeletionCode(std::string token,
                                                           std::string tokenType) {
  co_return co_await postForMessage("api/account/deletion/request-code", OrderedJson::object(),
                                    token, tokenType);
}

Task<AccountDeletionResult> AccountRepository::scheduleDeletion(std::string token, std::string code,
                                                                std::string tokenType) {
  try {
    OrderedJson reply =
        co_await postJson("api/account/deletion", codeBody(code), withToken(token, tokenType));
    auto date = parseNullableDateTime(replyField(reply, "deletion_scheduled_at"));
    // An ok result always carries the date. A reply without a readable one is reported as a
    // failure even though the request itself did not fail.
    if (!date) co_return AccountDeletionResult{invalidReply(), std::nullopt};
    co_return AccountDeletionResult{messageResult(reply), date};
  } catch (const CommonRepositoryException& error) {
    co_return AccountDeletionResult{accountFailureOf(error), std::nullopt};
  }
}

Task<AccountResult> AccountRepository::cancelDeletion(std::string token, std::string tokenType) {
  co_return co_await postForMessage("api/account/deletion/cancel", OrderedJson::object(), token,
                                    tokenType);
}

Task<OrderedJson> AccountRepository::synchronizeProfile(std::string token,
                                                        std::optional<DateTime> cursor,
                                                        std::optional<OrderedJson> profile,
                                                        std::string tokenType,
                                                        ExchangeBounds bounds) {
  // Both keys are always present: a missing cursor or profile is sent as an explicit null, not
  // left out.
  OrderedJson body = OrderedJson::object();
  auto cursorText = toIsoString(cursor);
  body["cursor"] = cursorText ? OrderedJson(*cursorText) : OrderedJson();
  body["profile"] = profile ? std::move(*profile) : OrderedJson();
  JsonRequestOptions options = withToken(token, tokenType, kProfileExchangeTimeout);
  options.bounds = std::move(bounds);
  co_return co_await postJson("api/sync/profile", std::move(body), std::move(options));
}

// Awaiting here, instead of returning the inner task, keeps this coroutine's strings alive until
// the transfer ends. The repository must outlive the task as well, because files_ belongs to it.
Task<SyncedFileDescriptor> AccountRepository::uploadAvatar(std::string token,
                                                           std::string localStoredPath,
                                                           std::string fileName,
                                                           std::string tokenType,
                                                           ExchangeBounds bounds) {
  co_return co_await files_->uploadFile(token, "avatar", localStoredPath,
                                        SyncFileModule::profileAvatar, fileName, "profile",
                                        tokenType, std::move(bounds));
}

// The cancellation test is handed on and not called here; it may be empty, which is its default.
Task<std::string> AccountRepository::downloadAvatar(std::string token, std::string fileName,
                                                    std::string storagePath, std::string tokenType,
                                                    SyncCancellationTest isCancelled,
                                                    ExchangeBounds bounds) {
  co_return co_await files_->downloadFile(token, fileName, storagePath, tokenType,
                                          std::move(isCancelled), std::move(bounds));
}

Task<bool> AccountRepository::isLocalAvatarCurrent(std::optional<std::string> expectedHash,
                                                   std::string localStoredPath) {
  // The two arguments change places: the expected hash comes first in this class, the path first
  // in files_.
  co_return co_await files_->isLocalFileCurrent(localStoredPath, expectedHash);
}

}  // namespace quorvel
