/*
 * Builds the JSON body of each account call, sends it and turns the outcome into an AuthResult,
 * with repository exceptions becoming failed results. Calls that may open a session go through
 * postSessionCall, where sessionResult reads the reply as a challenge, a session or an invalid
 * reply; those that merely have to succeed go through postMessageCall. No session is stored here:
 * the token and its type are returned in the result, and the caller passes them in again for
 * restoreSession and signOut.
 */
#include "app/repositories/auth_repository.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/common/text/unicode_text.h"
#include "app/models/sync_values.h"
#include "app/services/http/http_client.h"

namespace quorvel {

namespace {

constexpr std::chrono::milliseconds kSessionCheckTimeout = std::chrono::seconds(6);

// Every method here that sends an email address uses this, so one typed in capitals with a
// trailing space at registration and in plain lower case at sign-in reaches the backend as the
// same text.
std::string normalizeEmail(std::string_view email) {
  return std::string(trimUnicode(toLowerCase(email)));
}

std::string trimmedCopy(std::string_view text) { return std::string(trimUnicode(text)); }

// A reply's text field counts only as a string that is not blank; it is taken trimmed.
std::optional<std::string> textField(const OrderedJson& object, std::string_view name) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  std::string text = trimmedCopy(it->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

struct AuthUser {
  std::string email;
  std::string name;
  bool hasPassword = true;
  ReportedDeletion deletionScheduledAt;
};

AuthUser readUser(const OrderedJson& value) {
  AuthUser user;
  if (!value.is_object()) return user;
  user.email = textField(value, "email").value_or("");
  user.name = textField(value, "name").value_or("");
  auto flag = value.find("has_password");
  // Only an explicit false clears the flag. A missing field, null or the text "false" leaves it
  // true.
  user.hasPassword = !(flag != value.end() && flag->is_boolean() && !flag->get<bool>());
  auto deletion = value.find("deletion_scheduled_at");
  // A missing field keeps the default value, while one that is present is parsed even when it is
  // null.
  if (deletion != value.end()) user.deletionScheduledAt = parseNullableDateTime(*deletion);
  return user;
}

// A session taken: the user and the credentials of every later call.
AuthResult signedIn(AuthUser user, std::string token, std::string tokenType) {
  AuthResult result;
  result.ok = true;
  result.email = std::move(user.email);
  result.name = std::move(user.name);
  result.hasPassword = user.hasPassword;
  result.deletionScheduledAt = user.deletionScheduledAt;
  result.token = std::move(token);
  result.tokenType = std::move(tokenType);
  return result;
}

AuthResult invalidAuthReply() { return AuthResult::failure("invalidBackendResponse"); }

// The status code is kept beside the key, because settleAuthErrorKey needs it when the key is not
// a recognised one.
AuthResult authFailureOf(const CommonRepositoryException& error) {
  return AuthResult::failure(error.keyOrMessage(), error.statusCode());
}

AuthResult sessionResult(const OrderedJson& reply) {
  // The challenge is looked for first: such a reply needs neither user nor token here, and without
  // them it would be refused as invalid further down.
  auto required = reply.find("two_factor_required");
  if (required != reply.end() && required->is_boolean() && required->get<bool>()) {
    auto challenge = textField(reply, "challenge_token");
    if (!challenge) return invalidAuthReply();
    // A pending second factor is reported as a failure, so it can't pass for a session. The
    // attached challenge is what completeTwoFactorLogin takes as its first argument.
    AuthResult result = AuthResult::failure("twoFactorRequired");
    result.twoFactorChallengeToken = std::move(challenge);
    return result;
  }
  auto user = reply.find("user");
  AuthUser account = user == reply.end() ? AuthUser{} : readUser(*user);
  auto token = textField(reply, "token");
  if (!token || account.email.empty()) return invalidAuthReply();
  // A blank value counts as absent: with a blank token_type and a tokenType of "JWT" the result is
  // "JWT", and with neither it is "Bearer".
  std::string tokenType =
      textField(reply, "token_type").value_or(textField(reply, "tokenType").value_or("Bearer"));
  // Both go into every later request's header: a control character there would fail each of
  // them, the sign-out too, so such a session is never taken.
  if (!isValidHeaderValue(*token) || !isValidHeaderName(tokenType)) return invalidAuthReply();
  return signedIn(std::move(account), std::move(*token), std::move(tokenType));
}

AuthResult succeeded() {
  AuthResult result;
  result.ok = true;
  return result;
}

}  // namespace

Task<AuthResult> AuthRepository::postSessionCall(std::string path, OrderedJson body) {
  try {
    // Calls are named tasks: see task.h.
    auto call = postJson(std::move(path), std::move(body));
    OrderedJson reply = co_await call;
    co_return sessionResult(reply);
  } catch (const CommonRepositoryException& error) {
    co_return authFailureOf(error);
  }
}

// The reply body is dropped: a call that returns without throwing counts as success.
Task<AuthResult> AuthRepository::postMessageCall(std::string path, OrderedJson body) {
  try {
    auto call = postJson(std::move(path), std::move(body));
    co_await call;
    co_return succeeded();
  } catch (const CommonRepositoryException& error) {
    co_return authFailureOf(error);
  }
}

Task<AuthResult> AuthRepository::signInWithEmailPassword(std::string email, std::string password) {
  OrderedJson body = OrderedJson::object();
  body["email"] = normalizeEmail(email);
  // Unlike names and codes, the password is sent exactly as given, since spaces at its ends may
  // belong to it.
  body["password"] = std::move(password);
  return postSessionCall("api/auth/login/password", std::move(body));
}

Task<AuthResult> AuthRepository::sendEmailCode(std::string email,
                                               std::optional<std::string> registrationToken) {
  OrderedJson body = OrderedJson::object();
  body["email"] = normalizeEmail(email);
  if (registrationToken) body["registration_token"] = std::move(*registrationToken);
  return postMessageCall("api/auth/login/code/request", std::move(body));
}

Task<AuthResult> AuthRepository::verifyEmailCode(std::string email, std::string code,
                                                 std::optional<std::string> registrationToken) {
  OrderedJson body = OrderedJson::object();
  body["email"] = normalizeEmail(email);
  body["code"] = trimmedCopy(code);
  if (registrationToken) body["registration_token"] = std::move(*registrationToken);
  return postSessionCall("api/auth/login/code/verify", std::move(body));
}

Task<AuthResult> AuthRepository::completeTwoFactorLogin(std::string challengeToken,
                                                        std::optional<std::string> code,
                                                        std::optional<std::string> recoveryCode) {
  OrderedJson body = OrderedJson::object();
  body["challenge_token"] = std::move(challengeToken);
  // Each of the two is sent only if given, and nothing here demands exactly one. The reply is read
  // like that of a first login.
  if (code) body["code"] = trimmedCopy(*code);
  if (recoveryCode) body["recovery_code"] = trimmedCopy(*recoveryCode);
  return postSessionCall("api/auth/login/two-factor", std::move(body));
}

Task<AuthResult> AuthRepository::registerAccount(std::string name, std::string email,
                                                 std::string password,
                                                 std::optional<std::string> registrationToken) {
  OrderedJson body = OrderedJson::object();
  body["name"] = trimmedCopy(name);
  body["email"] = normalizeEmail(email);
  body["password"] = std::move(password);
  if (registrationToken) body["registration_token"] = std::move(*registrationToken);
  // Registering opens no session: the result holds at most a registration token, which
  // sendEmailCode and verifyEmailCode accept. The call is awaited here because postMessageCall
  // would drop that token.
  try {
    auto call = postJson("api/auth/register", std::move(body));
    OrderedJson reply = co_await call;
    AuthResult result = succeeded();
    auto token = reply.find("registration_token");
    if (token != reply.end() && token->is_string() &&
        !token->get_ref<const std::string&>().empty()) {
      result.registrationToken = token->get<std::string>();
    }
    co_return result;
  } catch (const CommonRepositoryException& error) {
    co_return authFailureOf(error);
  }
}

Task<AuthResult> AuthRepository::sendPasswordRecovery(std::string email) {
  OrderedJson body = OrderedJson::object();
  body["email"] = normalizeEmail(email);
  return postMessageCall("api/auth/password/forgot", std::move(body));
}

// Catches any std::exception, not just repository failures, so the task ends normally when the
// request fails and the caller is not told.
Task<void> AuthRepository::signOut(std::string token, std::string tokenType) {
  try {
    auto call = postJson("api/auth/logout", OrderedJson::object(),
                         {.bearerToken = std::move(token), .tokenType = std::move(tokenType)});
    co_await call;
  } catch (const std::exception&) {
    // The local sign-out never depends on the server hearing of it.
  }
}

Task<AuthResult> AuthRepository::restoreSession(std::string token, std::string tokenType) {
  try {
    // The credentials are passed without a move because the result returns them below. The reply
    // is read as the user itself, not under a "user" key, and no new token is taken from it.
    auto call = getJson("api/auth/me", token, tokenType, kSessionCheckTimeout);
    OrderedJson reply = co_await call;
    co_return signedIn(readUser(reply), std::move(token), std::move(tokenType));
  } catch (const CommonRepositoryException& error) {
    co_return authFailureOf(error);
  }
}

std::string settleAuthErrorKey(const std::optional<std::string>& messageKey,
                               std::optional<int> statusCode, std::string_view fallbackKey) {
  // A recognised key wins over the status code. Anything else, such as plain message text, is
  // ignored: with status 429 it gives "tooManyRequests", and with 500 or no status the fallback.
  if (messageKey) {
    std::string key = trimmedCopy(*messageKey);
    if (std::find(kRecognisedAuthErrorKeys.begin(), kRecognisedAuthErrorKeys.end(), key) !=
        kRecognisedAuthErrorKeys.end()) {
      return key;
    }
  }
  if (statusCode == 429) return "tooManyRequests";
  return std::string(fallbackKey);
}

}  // namespace quorvel
