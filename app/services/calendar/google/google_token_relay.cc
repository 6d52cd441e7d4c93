/*
 * Exchanges sign-in codes and refresh tokens for access tokens through the product's backend.
 * exchangeCode and refreshAccessToken each build a JSON body and hand it to post, which adds the
 * session and sends it; googleTokensFromJson and GoogleRefreshedToken::fromResponse then check the
 * answer. ensureFreshAccessToken sits on top and refreshes an account only when its token is close
 * to expiring. The two paths report trouble differently: a refused exchange comes back as a failed
 * result, while a refused refresh throws.
 */
#include "app/services/calendar/google/google_token_relay.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/common/debug_log.h"
#include "app/common/text/unicode_text.h"
#include "app/services/backend_api_service.h"
#include "app/services/calendar/google/google_errors.h"
#include "app/services/http/http_client.h"
#include "app/services/secure_store/session_token_store.h"

namespace quorvel {

namespace {

// 1,048,576 bytes, passed along with each request as the limit for its answer.
constexpr size_t kMaxRelayAnswerBytes = size_t{1} << 20;
// A token that expires within this time is treated as stale, so one handed out does not run out
// during the caller's next requests.
constexpr std::chrono::seconds kRefreshMargin{120};

// A missing key, a value that is not a string and a blank string all come back empty, so callers
// need one test for all three.
std::string trimmedString(const OrderedJson& object, const char* key) {
  const auto value = object.find(key);
  if (value == object.end() || !value->is_string()) return {};
  return std::string(trimUnicode(value->get<std::string>()));
}

// Status 401 and 503 have texts of their own; else the relay's "error" text.
std::string describeExchangeRefusal(int status, std::string_view body) {
  if (status == 401) return "Sign in again before linking a calendar.";
  if (status == 503) return "Google Calendar is not configured on the server.";
  if (const std::optional<OrderedJson> json = tryParseJson(body); json && json->is_object()) {
    if (const auto error = json->find("error"); error != json->end() && error->is_string()) {
      return error->get<std::string>();
    }
  }
  return "Google sign-in failed.";
}

}  // namespace

OrderedJson PendingGoogleOAuthRequest::toJson() const {
  OrderedJson json = OrderedJson::object();
  json["client_id"] = clientId;
  json["redirect_uri"] = redirectUri;
  json["code_verifier"] = codeVerifier;
  json["state"] = state;
  return json;
}

GoogleRefreshedToken GoogleRefreshedToken::fromResponse(std::string_view body, int statusCode) {
  if (statusCode < 200 || statusCode > 299) {
    // Tested before the general error, so a caller can tell a lost authorization, which needs a
    // new sign-in, from a request that merely failed.
    if (isGoogleAuthorizationLostBody(body)) {
      throw GoogleAuthorizationLostException(describeGoogleErrorBody(body, statusCode));
    }
    if (trimUnicode(body).empty()) {
      debugLog("Google Calendar access could not be refreshed (HTTP " + std::to_string(statusCode) +
               ", no body).");
    }
    throw GoogleRequestException(statusCode, describeGoogleErrorBody(body, statusCode));
  }
  const std::optional<OrderedJson> json = tryParseJson(body);
  if (!json || !json->is_object()) {
    throw std::runtime_error("Google Calendar returned an invalid token refresh response.");
  }
  GoogleRefreshedToken token;
  token.accessToken = trimmedString(*json, "access_token");
  if (token.accessToken.empty()) {
    throw std::runtime_error("Google Calendar did not return an access token.");
  }
  // The lifetime is optional, and a value of another type leaves it unset. A fraction is cut off,
  // so 3599.9 becomes 3599. The bound of 1e15 keeps the cast within int64_t, where a larger double
  // would be undefined behaviour.
  if (const auto expiresIn = json->find("expires_in"); expiresIn != json->end()) {
    if (expiresIn->is_number_integer()) {
      token.expiresIn = expiresIn->get<int64_t>();
    } else if (expiresIn->is_number_float() && std::isfinite(expiresIn->get<double>()) &&
               std::abs(expiresIn->get<double>()) < 1e15) {
      token.expiresIn = static_cast<int64_t>(std::trunc(expiresIn->get<double>()));
    }
  }
  return token;
}

GoogleOAuthResult googleTokensFromJson(const std::string& clientId, const OrderedJson& json) {
  GoogleOAuthTokens tokens;
  tokens.clientId = clientId;
  tokens.accessToken = json.is_object() ? trimmedString(json, "access_token") : "";
  tokens.refreshToken = json.is_object() ? trimmedString(json, "refresh_token") : "";
  // Without a refresh token the account would stop working when the access token expires, so it is
  // required as well. This also returns for JSON that is not an object, before the lookup below.
  if (tokens.accessToken.empty() || tokens.refreshToken.empty()) {
    return {GoogleOAuthStatus::failed, std::nullopt,
            "Google authentication did not return the required tokens."};
  }
  // Without a usable lifetime the expiry stays unset, and ensureFreshAccessToken then refreshes
  // the token at its first use. Here a fraction is rounded: 3599.6 becomes 3600 seconds from now.
  if (const auto expiresIn = json.find("expires_in");
      expiresIn != json.end() && expiresIn->is_number()) {
    const double seconds = expiresIn->get<double>();
    if (std::isfinite(seconds) && std::abs(seconds) < 1e12) {
      tokens.accessTokenExpiresAt =
          DateTime::now().add(std::chrono::seconds(std::llround(seconds)));
    }
  }
  return {GoogleOAuthStatus::success, std::move(tokens), std::nullopt};
}

GoogleTokenRelay::GoogleTokenRelay(std::shared_ptr<HttpClient> client, std::string apiBaseUrl,
                                   GoogleRelaySessionReader readSession)
    : client_(std::move(client)),
      apiBaseUrl_(std::move(apiBaseUrl)),
      readSession_(std::move(readSession)) {}

Task<std::optional<std::pair<std::string, std::string>>> GoogleTokenRelay::session() const {
  // Exceptions from an injected reader reach the caller; just those of the token store below are
  // taken as no session.
  if (readSession_) co_return co_await readSession_();
  try {
    co_return co_await SessionTokenStore::instance().readWithType();
  } catch (const std::exception&) {
    // An unreadable keystore counts as no session: the backend then refuses with 401.
    co_return std::nullopt;
  }
}

Task<bool> GoogleTokenRelay::hasSession() const {
  const auto current = co_await session();
  co_return current && !trimUnicode(current->first).empty();
}

// Sends the request even when there is no session, just without the Authorization header, and
// returns the answer whatever its status. Judging the status is left to the two callers.
Task<GoogleAnswer> GoogleTokenRelay::post(std::string path, OrderedJson body) const {
  const std::string base =
      apiBaseUrl_.empty() ? BackendApiService::configuredApiBaseUrl() : apiBaseUrl_;
  HttpRequest request;
  request.method = "POST";
  request.url = BackendApiService(base).buildApiUri(path);
  // The permission for plain HTTP is worked out from the final address, so it is given to a
  // loopback backend and to no other host.
  request.allowLoopbackHttp = isLoopbackHttpUrl(request.url);
  request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
  if (const auto current = co_await session(); current && !trimUnicode(current->first).empty()) {
    const std::string type = current->second.empty() ? "Bearer" : current->second;
    request.headers.emplace_back("Authorization", type + " " + current->first);
  }
  request.body = dumpJson(body);
  request.totalTimeout = kRequestTimeout;
  co_return co_await sendForGoogleAnswer(client_, std::move(request), kMaxRelayAnswerBytes);
}

// The state is not sent, since its work ended with the callback. The client id does not travel
// either; it is only copied into the resulting tokens.
Task<GoogleOAuthResult> GoogleTokenRelay::exchangeCode(std::string code,
                                                       PendingGoogleOAuthRequest request) const {
  OrderedJson body = OrderedJson::object();
  body["client"] = "desktop";
  body["code"] = code;
  body["codeVerifier"] = request.codeVerifier;
  body["redirectUri"] = request.redirectUri;
  const GoogleAnswer answer = co_await post(kExchangePath, std::move(body));
  if (answer.status < 200 || answer.status > 299) {
    co_return GoogleOAuthResult{GoogleOAuthStatus::failed, std::nullopt,
                                describeExchangeRefusal(answer.status, answer.body)};
  }
  const std::optional<OrderedJson> json = tryParseJson(answer.body);
  if (!json) throw std::runtime_error("Google sign-in returned a response that is not JSON.");
  if (!json->is_object()) {
    co_return GoogleOAuthResult{GoogleOAuthStatus::failed, std::nullopt,
                                "Google sign-in returned an unreadable response."};
  }
  co_return googleTokensFromJson(request.clientId, *json);
}

Task<GoogleRefreshedToken> GoogleTokenRelay::refreshAccessToken(std::string refreshToken) const {
  OrderedJson body = OrderedJson::object();
  body["client"] = "desktop";
  body["refreshToken"] = refreshToken;
  const GoogleAnswer answer = co_await post(kRefreshPath, std::move(body));
  co_return GoogleRefreshedToken::fromResponse(answer.body, answer.status);
}

// Returns the account unchanged when it is not a Google account, when its token is still good, or
// when it lacks what a refresh needs. In the last case the token may be stale, so the caller must
// not take a normal return as proof of a fresh one.
Task<LinkedCalendarAccount> GoogleTokenRelay::ensureFreshAccessToken(
    LinkedCalendarAccount account) const {
  if (account.providerKind != kCalendarProviderGoogle) co_return account;
  const DateTime now = DateTime::now();
  // A token without a known expiry counts as stale. At 12:00:00 one that expires at 12:02:00 is
  // refreshed, because it is not after the margin, and one that expires at 12:02:01 is kept.
  if (!trimUnicode(account.accessToken).empty() && account.accessTokenExpiresAt &&
      account.accessTokenExpiresAt->isAfter(now.add(kRefreshMargin))) {
    co_return account;
  }
  const std::string refreshToken(trimUnicode(account.refreshToken));
  if (refreshToken.empty() || trimUnicode(account.oauthClientId).empty()) co_return account;
  const GoogleRefreshedToken fresh = co_await refreshAccessToken(refreshToken);
  // Reads the clock again because the request may have taken many seconds, and the lifetime is
  // counted from the answer.
  const DateTime after = DateTime::now();
  account.accessToken = fresh.accessToken;
  if (fresh.expiresIn) {
    // A lifetime beyond ten years is not believed; it would overflow the date range too.
    const int64_t seconds = std::clamp<int64_t>(*fresh.expiresIn, 0, 315'360'000);
    account.accessTokenExpiresAt = after.add(std::chrono::seconds(seconds));
  }
  account.updatedAt = after;
  co_return account;
}

}  // namespace quorvel
