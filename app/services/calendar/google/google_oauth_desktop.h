#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/async/task.h"
#include "app/services/calendar/google/google_token_relay.h"

namespace quorvel {

class PluginRegistry;

// 32 secure random bytes, base64url without padding (43 characters).
std::string buildGoogleCodeVerifier();
// 16 secure random bytes, base64url without padding (22 characters).
std::string buildGoogleOAuthState();
// SHA-256 of the verifier, base64url without padding (43 characters).
std::string buildGoogleCodeChallenge(const std::string& verifier);
std::string buildGoogleAuthorizationUri(const std::string& authorizationEndpoint,
                                        const std::string& clientId,
                                        const std::string& codeChallenge,
                                        const std::string& redirectUri, const std::string& state);

// The Google sign-in.
class GoogleCalendarAuthService {
 public:
  virtual ~GoogleCalendarAuthService() = default;
  virtual Task<GoogleOAuthResult> authenticate() = 0;
  // A sign-in that came back through a page redirect; the desktop has none.
  virtual Task<std::optional<GoogleOAuthResult>> completePendingAuthenticationIfPresent() = 0;
};

// Opens the address in the user's browser; false when it could not.
using GoogleBrowserLauncher = std::function<Task<bool>(std::string url)>;

struct DesktopGoogleAuthOptions {
  static constexpr const char* kGoogleAuthorizationEndpoint =
      "https://accounts.google.com/o/oauth2/v2/auth";
  static constexpr const char* kCallbackPath = "/oauth/google-calendar";

  // Trimmed before use; empty means this build has no Google configuration. The default is the
  // build-time setting.
  std::string clientId = QUORVEL_GOOGLE_CLIENT_ID;
  std::string authorizationEndpoint = kGoogleAuthorizationEndpoint;
  // Null: the URL opener of the platform registry given to useGoogleSignInRegistry.
  GoogleBrowserLauncher launchInBrowser;
  std::chrono::milliseconds callbackWait = std::chrono::seconds(300);
  std::shared_ptr<GoogleTokenRelay> relay;
};

// The registry whose URL opener the desktop sign-in uses by default.
void useGoogleSignInRegistry(const PluginRegistry* registry);

// The installed-application flow: the browser opens Google's page, the answer comes back to a
// listener on 127.0.0.1 (a port the system picks) that lives only for this attempt, PKCE proves
// the attempt, and the backend exchanges the code.
std::unique_ptr<GoogleCalendarAuthService> createGoogleCalendarAuthService(
    DesktopGoogleAuthOptions options = {});

}  // namespace quorvel
