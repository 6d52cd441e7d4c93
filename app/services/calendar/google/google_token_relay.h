#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/common/async/task.h"
#include "app/common/json.h"
#include "app/common/time/date_time.h"
#include "app/models/linked_calendar.h"
#include "app/services/calendar/google/google_answer.h"

namespace quorvel {

class HttpClient;

enum class GoogleOAuthStatus {
  success,
  redirected,
  cancelled,
  configurationMissing,
  accountRequired,
  failed,
};

struct GoogleOAuthTokens {
  std::string clientId;
  std::string accessToken;
  std::string refreshToken;
  std::optional<DateTime> accessTokenExpiresAt;
};

struct GoogleOAuthResult {
  GoogleOAuthStatus status = GoogleOAuthStatus::failed;
  // On success.
  std::optional<GoogleOAuthTokens> tokens;
  // An English detail; never holds a token or a code.
  std::optional<std::string> error;
};

// One sign-in attempt. The verifier is a secret of this attempt: it goes to the relay only.
struct PendingGoogleOAuthRequest {
  std::string clientId;
  std::string redirectUri;
  std::string codeVerifier;
  std::string state;
  OrderedJson toJson() const;
};

struct GoogleRefreshedToken {
  std::string accessToken;
  std::optional<int64_t> expiresIn;
  // Throws GoogleAuthorizationLostException, GoogleRequestException or std::runtime_error.
  static GoogleRefreshedToken fromResponse(std::string_view body, int statusCode);
};

// The session of the product's backend, as (token, token type).
using GoogleRelaySessionReader =
    std::function<Task<std::optional<std::pair<std::string, std::string>>>()>;

// Google's token operations go through the product's backend, which holds the client secret and
// relays Google's answer. Every request carries the session of the backend when there is one.
class GoogleTokenRelay {
 public:
  static constexpr const char* kExchangePath = "integrations/google-calendar/token";
  static constexpr const char* kRefreshPath = "integrations/google-calendar/token/refresh";
  static constexpr std::chrono::seconds kRequestTimeout{30};

  // Null client: the process-wide one at each call. Empty base: the backend's configured address.
  // Null session reader: the session token store.
  explicit GoogleTokenRelay(std::shared_ptr<HttpClient> client = nullptr,
                            std::string apiBaseUrl = {},
                            GoogleRelaySessionReader readSession = nullptr);

  Task<bool> hasSession() const;
  // Every refusal comes back as a failed result; a body that is not JSON throws.
  Task<GoogleOAuthResult> exchangeCode(std::string code, PendingGoogleOAuthRequest request) const;
  // Throws GoogleAuthorizationLostException when Google refused the refresh token.
  Task<GoogleRefreshedToken> refreshAccessToken(std::string refreshToken) const;
  // The account with an access token good for two more minutes, when one can be had; a Google
  // account only. Failures of the refresh reach the caller.
  Task<LinkedCalendarAccount> ensureFreshAccessToken(LinkedCalendarAccount account) const;

 private:
  Task<GoogleAnswer> post(std::string path, OrderedJson body) const;
  Task<std::optional<std::pair<std::string, std::string>>> session() const;

  std::shared_ptr<HttpClient> client_;
  std::string apiBaseUrl_;
  GoogleRelaySessionReader readSession_;
};

// A token answer as a sign-in result: both tokens are required.
GoogleOAuthResult googleTokensFromJson(const std::string& clientId, const OrderedJson& json);

}  // namespace quorvel
