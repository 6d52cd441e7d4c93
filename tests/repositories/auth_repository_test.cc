/*
 * Checks settleAuthErrorKey without a backend: a recognised key is trimmed and kept, otherwise
 * status 429 gives tooManyRequests and everything else the caller's fallback.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/repositories/auth_repository.h"

namespace quorvel::testing {
namespace {

TEST(SettleAuthErrorKeyTest, RecognisedKeyThenTooManyRequestsThenTheFallback) {
  struct Case {
    std::optional<std::string> key;
    std::optional<int> status;
    std::string settled;
  };
  // Matching is case-sensitive, so "InvalidCode" falls back, and tooManyRequests comes only from
  // the status, not from a key of that name.
  const std::vector<Case> cases = {
      {" invalidCode\t", 400, "invalidCode"},
      {"requestFailed", 429, "tooManyRequests"},
      {"requestFailed", 500, "signInFailed"},
      {"invalidCode", 429, "invalidCode"},
      {std::nullopt, 429, "tooManyRequests"},
      {std::nullopt, std::nullopt, "signInFailed"},
      {"InvalidCode", 400, "signInFailed"},
      {"tooManyRequests", 400, "signInFailed"},
      {"twoFactorRequired", std::nullopt, "signInFailed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.value_or("(none)"));
    EXPECT_EQ(settleAuthErrorKey(c.key, c.status, AuthFallbackKeys::signIn), c.settled);
  }
  // With 429, a listed key that was not recognised would come out as tooManyRequests.
  for (std::string_view key : kRecognisedAuthErrorKeys) {
    EXPECT_EQ(settleAuthErrorKey(std::string(key), 429, "x"), key);
  }
}

}  // namespace
}  // namespace quorvel::testing
