/*
 * Checks a two-factor status read from a JSON reply and a setup whose secret is split into groups
 * of four. Reading is lenient: a missing or wrongly typed field takes its value from the disabled
 * state, and the rest of the reply still counts. copyWith() then replaces only what it is given.
 */
#include "app/models/two_factor_status.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace quorvel::testing {
namespace {

TwoFactorStatus statusOf(const char* json) {
  return TwoFactorStatus::fromJson(OrderedJson::parse(json));
}

TEST(TwoFactorStatusTest, ReadsOnlyWellTypedFieldsOfTheReply) {
  // An empty object, an array and null all give the disabled state, so a reply of the wrong shape
  // never turns two-factor on.
  EXPECT_EQ(statusOf("{}"), TwoFactorStatus::disabled());
  EXPECT_EQ(statusOf("[]"), TwoFactorStatus::disabled());
  EXPECT_EQ(statusOf("null"), TwoFactorStatus::disabled());
  EXPECT_EQ(TwoFactorStatus::disabled(), TwoFactorStatus(false, std::nullopt, 0, false));

  const TwoFactorStatus full = statusOf(
      R"({"enabled": true, "confirmed_at": "2025-03-04T08:30:00.000Z",
          "recovery_codes_remaining": 8, "prompt_due": true})");
  EXPECT_TRUE(full.enabled());
  EXPECT_TRUE(full.promptDue());
  EXPECT_EQ(full.recoveryCodesRemaining(), 8);
  ASSERT_TRUE(full.confirmedAt().has_value());
  // The reply's UTC time is held as a local one, so the expected value is converted too.
  EXPECT_FALSE(full.confirmedAt()->isUtc());
  EXPECT_EQ(*full.confirmedAt(), DateTime::utc(2025, 3, 4, 8, 30).toLocal());

  struct Row {
    const char* json;
    bool enabled;
    int64_t codes;
    bool confirmed;
  };
  // Fractions are cut towards zero: 7.9 gives 7, and -2.5 gives -2, not -3. Numbers beyond int64_t
  // end at its nearer limit. Timestamps are not trimmed, so a blank at either end leaves
  // confirmed_at empty, while a date alone is accepted.
  const Row rows[] = {
      {R"({"enabled": "true"})", false, 0, false},
      {R"({"enabled": 1})", false, 0, false},
      {R"({"enabled": false, "prompt_due": "yes"})", false, 0, false},
      {R"({"recovery_codes_remaining": 7.9})", false, 7, false},
      {R"({"recovery_codes_remaining": -2.5})", false, -2, false},
      {R"({"recovery_codes_remaining": "7"})", false, 0, false},
      {R"({"recovery_codes_remaining": null})", false, 0, false},
      {R"({"recovery_codes_remaining": 1e300})", false, std::numeric_limits<int64_t>::max(), false},
      {R"({"recovery_codes_remaining": -1e300})", false, std::numeric_limits<int64_t>::min(),
       false},
      {R"({"recovery_codes_remaining": 18446744073709551615})", false,
       std::numeric_limits<int64_t>::max(), false},
      {R"({"confirmed_at": " 2025-03-04T08:30:00Z"})", false, 0, false},
      {R"({"confirmed_at": "2025-03-04T08:30:00Z "})", false, 0, false},
      {R"({"confirmed_at": "yesterday"})", false, 0, false},
      {R"({"confirmed_at": 1741077000000})", false, 0, false},
      {R"({"confirmed_at": "2025-03-04"})", false, 0, true},
  };
  for (const Row& row : rows) {
    const TwoFactorStatus status = statusOf(row.json);
    EXPECT_EQ(status.enabled(), row.enabled) << row.json;
    EXPECT_EQ(status.recoveryCodesRemaining(), row.codes) << row.json;
    EXPECT_EQ(status.confirmedAt().has_value(), row.confirmed) << row.json;
    EXPECT_FALSE(status.promptDue()) << row.json;
  }
}

TEST(TwoFactorStatusTest, CopyWithChangesOnlyWhatIsGiven) {
  // Every field differs from its disabled value, so one lost in copying shows up.
  const TwoFactorStatus status(true, DateTime::utc(2025, 1, 1).toLocal(), 10, true);
  EXPECT_EQ(status.copyWith(false), TwoFactorStatus(true, status.confirmedAt(), 10, false));
  EXPECT_EQ(status.copyWith(std::nullopt, 3), TwoFactorStatus(true, status.confirmedAt(), 3, true));
  // Zero is a given value, not a missing one; only nullopt keeps the old count.
  EXPECT_EQ(status.copyWith(false, 0), TwoFactorStatus(true, status.confirmedAt(), 0, false));
  EXPECT_EQ(status.copyWith(std::nullopt), status);
}

TEST(TwoFactorSetupTest, SecretIsGroupedInFours) {
  // Characters are counted, not bytes: five two-byte letters get their blank after the fourth. A
  // blank already in the secret counts as a character, and a last full group gets none after it.
  const std::pair<const char*, const char*> rows[] = {
      {"JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP", "JBSW Y3DP EHPK 3PXP JBSW Y3DP EHPK 3PXP"},
      {"abcdef", "abcd ef"},
      {"abcd", "abcd"},
      {"abcde", "abcd e"},
      {"", ""},
      {"aBc dEfg", "aBc  dEfg"},  // no trimming, no change of case
      {" ab", " ab"},
      // A blank never splits a surrogate pair.
      {"abc\U0001F600de", "abc\U0001F600 de"},
      {"\u00E4\u00F6\u00FC\u00DF\u00E4", "\u00E4\u00F6\u00FC\u00DF \u00E4"},
  };
  for (auto [secret, grouped] : rows) {
    EXPECT_EQ(TwoFactorSetup(secret, "otpauth://totp/x").groupedSecret(), grouped) << secret;
  }
  // 32 letters form 8 groups with 7 blanks between them: 32 + 7 = 39.
  EXPECT_EQ(TwoFactorSetup(std::string(32, 'A'), "").groupedSecret().size(), 39u);
  EXPECT_EQ(twoFactorPromptAnswerName(TwoFactorPromptAnswer::later), "later");
  EXPECT_EQ(twoFactorPromptAnswerName(TwoFactorPromptAnswer::never), "never");
}

}  // namespace
}  // namespace quorvel::testing
