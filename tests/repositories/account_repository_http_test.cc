/*
 * Runs the account repository's calls against a fake HTTP backend and checks both the requests
 * sent and the results built from the replies. Each test scripts a reply for a path, runs the call
 * to its end with awaitTask, then looks at the result and at the request the backend recorded. The
 * account calls report a failure inside their result, with a message key and sometimes a status
 * code, whereas the profile exchange throws.
 */
#include "app/repositories/account_repository.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/repositories/sync_files_repository.h"
#include "app/services/managed_files/managed_file_service.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"

namespace quorvel::testing {
namespace {

using json = nlohmann::json;

class AccountRepositoryTest : public MainLoopTest {
 protected:
  FakeBackend backend;
  // Must stay declared after backend: members are built in order, and both services take their
  // base address from it. Destruction runs in reverse, so the repository goes before the backend
  // it talks to.
  AccountRepository repository{std::make_unique<BackendApiService>(backend.url("api/")),
                               std::make_unique<SyncFilesRepository>(
                                   std::make_unique<BackendApiService>(backend.url("api/")),
                                   ManagedFileService::instance())};

  // Reads the newest request to the path, so a call must have reached that path first; back() on
  // an empty list is undefined.
  json lastBody(const std::string& path) { return backend.requestsTo(path).back().json(); }
};

TEST_F(AccountRepositoryTest, FailuresBecomeResultsAndStatus429IsTooManyRequests) {
  struct Case {
    int status;
    json body;
    std::string key;
  };
  // Status 429 wins over the body's own key, so the first row yields tooManyRequests even though
  // it names twoFactorCodeInvalid. The same body with status 400 keeps its key, and a body without
  // a key falls back to requestFailed.
  const std::vector<Case> cases = {
      {429, {{"message_key", "twoFactorCodeInvalid"}}, "tooManyRequests"},
      {400, {{"message_key", "twoFactorCodeInvalid"}}, "twoFactorCodeInvalid"},
      {500, {{"message", "Server Error"}}, "requestFailed"},
  };
  using Call = std::function<AccountResult()>;
  // The calls return different types, so each lambda reduces its outcome to the shared
  // AccountResult. changePassword already returns one; the others carry it in their result member
  // next to a value.
  const std::vector<std::pair<std::string, Call>> calls = {
      {"/api/account/password",
       [&] { return awaitTask(repository.changePassword("tok", "1", "old", "new", "Bearer")); }},
      {"/api/account/two-factor/setup",
       [&] { return awaitTask(repository.startTwoFactorSetup("tok", "1", "Bearer")).result; }},
      {"/api/account/two-factor/confirm",
       [&] { return awaitTask(repository.confirmTwoFactor("tok", "1", "Bearer")).result; }},
      {"/api/account/deletion",
       [&] { return awaitTask(repository.scheduleDeletion("tok", "1", "Bearer")).result; }},
  };
  for (const auto& [path, call] : calls) {
    for (const Case& c : cases) {
      SCOPED_TRACE(path + " " + std::to_string(c.status));
      backend.on("POST", path, ScriptedResponse::json(c.body, c.status));
      AccountResult result = call();
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.messageKey, c.key);
      EXPECT_EQ(result.statusCode, c.status);
    }
  }
  // The status call uses GET and gets an empty body here, so the status alone must produce the
  // key, and no value may come with it.
  backend.on("GET", "/api/account/two-factor", ScriptedResponse::json(json::object(), 429));
  auto status = awaitTask(repository.getTwoFactorStatus("tok", "Bearer"));
  EXPECT_EQ(status.result.messageKey, "tooManyRequests");
  EXPECT_FALSE(status.value);
}

TEST_F(AccountRepositoryTest, CallsSendTheirBodiesWithTheSessionToken) {
  // The wildcard gives the same reply to all the account POSTs in this test. Its padded message
  // comes back trimmed, " Done " as "Done".
  backend.on("POST", "/api/account/*",
             ScriptedResponse::json({{"message", " Done "}, {"message_key", "twoFactorEnabled"}}));
  AccountResult result =
      awaitTask(repository.changePassword("tok", " 12 ", " old ", "new", "Token"));
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.message, "Done");
  EXPECT_EQ(result.messageKey, "twoFactorEnabled");
  auto request = backend.requestsTo("/api/account/password").back();
  EXPECT_EQ(request.header("Authorization"), "Token tok");
  // Compares the raw text, which fixes the key order too. The code and passwords keep their
  // spaces, because trimming " old " would send a different password from the one typed.
  EXPECT_EQ(request.body, R"({"code":" 12 ","current_password":" old ","new_password":"new"})");

  awaitTask(repository.disableTwoFactor("tok", "1", "r-1", "Bearer"));
  EXPECT_EQ(backend.requestsTo("/api/account/two-factor/disable").back().body,
            R"({"code":"1","recovery_code":"r-1"})");
  // Missing optional values are left out of the body, not sent as null, so nothing but an empty
  // object remains.
  awaitTask(repository.disableTwoFactor("tok", std::nullopt, std::nullopt, "Bearer"));
  EXPECT_EQ(backend.requestsTo("/api/account/two-factor/disable").back().body, "{}");
  awaitTask(repository.answerTwoFactorPrompt("tok", TwoFactorPromptAnswer::never, "Bearer"));
  EXPECT_EQ(lastBody("/api/account/two-factor/prompt"), json({{"action", "never"}}));
  for (const auto& path :
       {"/api/account/two-factor/request-code", "/api/account/password/request-code",
        "/api/account/deletion/request-code", "/api/account/deletion/cancel"}) {
    // Clearing the record first lets the size check below show that this one call sent exactly one
    // request to its path.
    backend.clearRequests();
    std::string name(path);
    if (name.ends_with("two-factor/request-code")) {
      awaitTask(repository.requestTwoFactorSetupCode("tok", "Bearer"));
    } else if (name.ends_with("password/request-code")) {
      awaitTask(repository.requestPasswordChangeCode("tok", "Bearer"));
    } else if (name.ends_with("deletion/request-code")) {
      awaitTask(repository.requestDeletionCode("tok", "Bearer"));
    } else {
      awaitTask(repository.cancelDeletion("tok", "Bearer"));
    }
    ASSERT_EQ(backend.requestsTo(path).size(), 1u) << path;
    EXPECT_EQ(backend.requestsTo(path).at(0).body, "{}");
  }
}

TEST_F(AccountRepositoryTest, ValueRepliesNeedTheirFields) {
  const std::string invalid = "invalidBackendResponse";
  // Queued replies are used up in order by the three setup calls below: one without otpauth_url,
  // one with a blank secret, then a complete one.
  backend.enqueue("POST", "/api/account/two-factor/setup",
                  ScriptedResponse::json({{"secret", "ABCD"}}));
  backend.enqueue("POST", "/api/account/two-factor/setup",
                  ScriptedResponse::json({{"secret", "  "}, {"otpauth_url", "otpauth://x"}}));
  backend.enqueue("POST", "/api/account/two-factor/setup",
                  ScriptedResponse::json({{"secret", " ABCD "}, {"otpauth_url", "otpauth://x"}}));
  auto noUrl = awaitTask(repository.startTwoFactorSetup("tok", "1", "Bearer"));
  EXPECT_EQ(noUrl.result.messageKey, invalid);
  EXPECT_EQ(noUrl.result.message, AccountRepository::kInvalidResponseMessage);
  // The request itself went through and only the body was unusable, so no status is reported,
  // unlike the HTTP failures in the first test.
  EXPECT_EQ(noUrl.result.statusCode, std::nullopt);
  EXPECT_EQ(awaitTask(repository.startTwoFactorSetup("tok", "1", "Bearer")).result.messageKey,
            invalid);
  auto setup = awaitTask(repository.startTwoFactorSetup("tok", "1", "Bearer"));
  ASSERT_TRUE(setup.value);
  EXPECT_EQ(*setup.value, TwoFactorSetup("ABCD", "otpauth://x"));

  struct CodesCase {
    json reply;
    std::optional<std::vector<std::string>> codes;
    bool appLockRemoved;
  };
  // A list without strings, an empty list and a bare string are all refused. In a mixed list the
  // strings survive, so {"a", 2, "b"} gives a and b. The app lock flag counts only as a real
  // boolean: the string "true" reads as false.
  const std::vector<CodesCase> codeCases = {
      {{{"recovery_codes", {1, 2}}}, std::nullopt, false},
      {{{"recovery_codes", json::array()}}, std::nullopt, false},
      {{{"recovery_codes", "a"}}, std::nullopt, false},
      {{{"recovery_codes", {"a", 2, "b"}}, {"app_lock_removed", "true"}},
       std::vector<std::string>{"a", "b"},
       false},
      {{{"recovery_codes", {"a"}}, {"app_lock_removed", true}},
       std::vector<std::string>{"a"},
       true},
  };
  for (const auto& c : codeCases) {
    SCOPED_TRACE(c.reply.dump());
    backend.on("POST", "/api/account/two-factor/recovery-codes", ScriptedResponse::json(c.reply));
    auto result = awaitTask(repository.regenerateRecoveryCodes("tok", "1", "Bearer"));
    EXPECT_EQ(result.value, c.codes);
    EXPECT_EQ(result.result.ok, c.codes.has_value());
    if (!c.codes) {
      EXPECT_EQ(result.result.messageKey, invalid);
    }
    EXPECT_EQ(result.appLockRemoved, c.appLockRemoved);
  }

  // A number, text that is no date, and null each make the whole reply invalid, so a deletion is
  // not reported as scheduled without a usable date.
  for (const json& date : {json(12345), json("soon"), json(nullptr)}) {
    backend.on("POST", "/api/account/deletion",
               ScriptedResponse::json({{"deletion_scheduled_at", date}}));
    auto result = awaitTask(repository.scheduleDeletion("tok", "1", "Bearer"));
    EXPECT_EQ(result.result.messageKey, invalid);
    EXPECT_FALSE(result.deletionScheduledAt);
  }
  backend.on("POST", "/api/account/deletion",
             ScriptedResponse::json({{"deletion_scheduled_at", " 2027-01-15T10:00:00Z "}}));
  auto scheduled = awaitTask(repository.scheduleDeletion("tok", "1", "Bearer"));
  ASSERT_TRUE(scheduled.deletionScheduledAt);
  // The padded UTC text is trimmed and parsed, and the caller gets the same instant in local time.
  EXPECT_EQ(*scheduled.deletionScheduledAt, DateTime::utc(2027, 1, 15, 10).toLocal());
}

TEST_F(AccountRepositoryTest, ProfileExchangeSendsCursorAndProfileAndPassesFailuresOn) {
  backend.on("POST", "/api/sync/profile", ScriptedResponse::json({{"cursor", "c"}}));
  // The empty path and the null hash must arrive as they are, since the whole profile is compared
  // with what was sent.
  json profile = {{"name", "Ann"},
                  {"avatar_path", ""},
                  {"avatar_hash", nullptr},
                  {"updated_at", "2026-01-01T00:00:00.000Z"},
                  {"version", 2}};
  OrderedJson reply = awaitTask(repository.synchronizeProfile(
      "tok", DateTime::utc(2026, 2, 3, 4, 5, 6, 7), OrderedJson(profile), "Bearer"));
  EXPECT_EQ(reply["cursor"], "c");
  auto request = backend.requestsTo("/api/sync/profile").back();
  EXPECT_EQ(request.header("Authorization"), "Bearer tok");
  EXPECT_EQ(request.json(), json({{"cursor", "2026-02-03T04:05:06.007Z"}, {"profile", profile}}));

  // Here missing values go out as explicit nulls, unlike in disableTwoFactor, which drops the
  // keys.
  awaitTask(repository.synchronizeProfile("tok", std::nullopt, std::nullopt, "Bearer"));
  EXPECT_EQ(backend.requestsTo("/api/sync/profile").back().body,
            R"({"cursor":null,"profile":null})");

  // A failed exchange reaches the caller as an exception, so code calling synchronizeProfile must
  // catch it instead of looking for a result.
  backend.on("POST", "/api/sync/profile", ScriptedResponse::json(json::object(), 503));
  EXPECT_THROW(
      awaitTask(repository.synchronizeProfile("tok", std::nullopt, std::nullopt, "Bearer")),
      CommonRepositoryException);
}

}  // namespace
}  // namespace quorvel::testing
