/*
 * Wires an events provider so that its Google side runs against the fake backend, with a sign-in
 * that needs no browser or user. The repositories work on the store, preferences and secrets the
 * caller passes in, so what the provider saves can be examined there.
 */
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "app/providers/events/events_provider.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/fake_backend.h"

namespace quorvel::testing {

// A Google sign-in that succeeds at once: access "access-1", refresh "refresh-1", an hour left.
class InstantGoogleSignIn final : public GoogleCalendarAuthService {
 public:
  // The expiry is worked out anew on each call, one hour from the current time.
  Task<GoogleOAuthResult> authenticate() override {
    co_return GoogleOAuthResult{GoogleOAuthStatus::success,
                                GoogleOAuthTokens{"desktop.apps", "access-1", "refresh-1",
                                                  DateTime::now().add(std::chrono::hours(1))},
                                std::nullopt};
  }
  // There is never a sign-in left over from an earlier run to finish.
  Task<std::optional<GoogleOAuthResult>> completePendingAuthenticationIfPresent() override {
    co_return std::nullopt;
  }
};

// An events holder on `store` whose Google calendars (sign-in, relay and API) are all `backend`.
inline std::unique_ptr<EventsProvider> makeGoogleEventsHolder(vurn::VurnImpl& store,
                                                              PreferenceStore& preferences,
                                                              PlatformSecureStore& secrets,
                                                              const FakeBackend& backend) {
  // The caller keeps ownership of the store, preferences and secrets, and must keep them alive as
  // long as the provider. The token relay gets the address under "api/", while the calendar API
  // gets the bare base address.
  return std::make_unique<EventsProvider>(
      std::make_unique<EventsRepository>(store), &preferences,
      std::make_unique<CalendarIntegrationsRepository>(store, &secrets, &preferences),
      std::make_unique<CalendarIntegrationsService>(
          nullptr, IcalFeedReadOptions{},
          GoogleCalendarSettings{std::make_shared<InstantGoogleSignIn>(),
                                 std::make_shared<GoogleTokenRelay>(nullptr, backend.url("api/")),
                                 backend.baseUrl()}));
}

}  // namespace quorvel::testing
