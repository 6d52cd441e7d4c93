/*
 * Drives AuthRepository over HTTP against a scripted FakeBackend and checks both directions: the
 * exact requests that go out and the AuthResult built from each reply. A test scripts a reply with
 * backend.on, runs the repository's task to its end with awaitTask, then compares the result or
 * the recorded request. Scripting the same path again replaces the reply, which lets one test loop
 * over a table of cases. The fixture also counts calls of the static unauthorized-token hook;
 * tests that provoke a 401 drain the main loop before they read that counter.
 */
#include "app/repositories/auth_repository.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/common/async/spawn.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

class AuthRepositoryTest : public MainLoopTest {
 protected:
  void SetUp() override {
    // The hook is static and outlives the fixture while the lambda captures this, so every test
    // installs its own and TearDown has to clear it.
    BackendApiService::unauthorizedTokenHook = [this](const std::string&) { ++hookCalls; };
  }
  void TearDown() override {
    // Cleared first, so that nothing run during the base teardown or in a later test can call into
    // this fixture.
    BackendApiService::unauthorizedTokenHook = nullptr;
    MainLoopTest::TearDown();
  }

  // The credentials are fixed because the tests that use this vary only the scripted reply.
  AuthResult signIn() { return awaitTask(repository.signInWithEmailPassword("a@x.com", "pw")); }

  // Runs `call` against a reply that never comes in time: still waiting just before `limit`,
  // finished at it (virtual time).
  AuthResult resultAfterStall(const std::string& method, const std::string& path,
                              std::chrono::milliseconds limit,
                              const std::function<Task<AuthResult>()>& call) {
    ScriptedResponse stall = ScriptedResponse::json(json::object());
    // Longer than both limits used below, 20 s and 6 s, so that it is the timeout and not the
    // reply that ends the call.
    stall.delayBeforeReply = 30s;
    backend.on(method, path, stall);
    // The wait below expects exactly one request, so those recorded by an earlier call in the same
    // test have to go.
    backend.clearRequests();
    // Has to be in place before the call is launched, so that the timeout is set on the fake
    // clock.
    ScopedFakeTime time;
    auto handle = launch(call());
    // The clock may move only once the backend has the request, that is, when the call is really
    // in flight.
    EXPECT_TRUE(runUntil([&] { return backend.requestCount() == 1; }));
    time.advance(limit - 1ms);
    // The predicate is never true: this only runs the loop for a while, so that a timeout set too
    // short gets its chance to finish the call and fail the next check.
    runUntil([] { return false; }, 30ms);
    EXPECT_FALSE(handle.isDone());
    // With a limit of 20 s the clock stood at 19.999 s and now reaches 20 s, which pins the limit
    // to the millisecond.
    time.advance(1ms);
    EXPECT_TRUE(runUntil([&] { return handle.isDone(); }));
    return handle.get();
  }

  FakeBackend backend;
  // Declared after the backend because it needs the backend's url when it is built; it is also
  // destroyed before the backend.
  AuthRepository repository{std::make_unique<BackendApiService>(backend.url("api/"))};
  int hookCalls = 0;
};

// Expected value of a successful sign-in or session check: ok is set, and the fields not passed in
// keep their defaults.
AuthResult session(std::string email, std::string name, bool hasPassword, std::string token,
                   std::string type) {
  AuthResult result;
  result.ok = true;
  result.email = std::move(email);
  result.name = std::move(name);
  result.hasPassword = hasPassword;
  result.token = std::move(token);
  result.tokenType = std::move(type);
  return result;
}

// Bodies are compared as raw text, so the order of the keys and the absence of optional ones are
// checked along with the values. Emails are trimmed and lowercased, names and codes are trimmed,
// but a password goes out with its blanks, since they may be part of it.
TEST_F(AuthRepositoryTest, RequestsCarryNormalisedFieldsInTheirOrder) {
  // One wildcard serves all the endpoints; an empty object is enough because the results are
  // ignored here.
  backend.on("POST", "/api/auth/*", ScriptedResponse::json(json::object()));
  const std::string email = "  Ana.Pop@Example.COM \n";
  struct Case {
    std::function<Task<AuthResult>()> call;
    std::string path;
    std::string body;
  };
  // An argument of std::nullopt leaves its key out instead of sending null: the two-factor call
  // without a code sends just challenge_token and recovery_code. Trimming touches the ends only,
  // so " 123 456 " becomes "123 456", and the challenge token is passed on as it came, blanks
  // included.
  const std::vector<Case> cases = {
      {[&] { return repository.signInWithEmailPassword(email, " pass word "); },
       "/api/auth/login/password", R"({"email":"ana.pop@example.com","password":" pass word "})"},
      {[&] { return repository.sendEmailCode(email, std::nullopt); },
       "/api/auth/login/code/request", R"({"email":"ana.pop@example.com"})"},
      {[&] { return repository.sendEmailCode(email, "reg 1"); }, "/api/auth/login/code/request",
       R"({"email":"ana.pop@example.com","registration_token":"reg 1"})"},
      {[&] { return repository.verifyEmailCode(email, " 123 456 ", std::nullopt); },
       "/api/auth/login/code/verify", R"({"email":"ana.pop@example.com","code":"123 456"})"},
      {[&] { return repository.verifyEmailCode(email, "1", "r"); }, "/api/auth/login/code/verify",
       R"({"email":"ana.pop@example.com","code":"1","registration_token":"r"})"},
      {[&] { return repository.completeTwoFactorLogin(" ch ", " 654321 ", " rec-1 "); },
       "/api/auth/login/two-factor",
       R"({"challenge_token":" ch ","code":"654321","recovery_code":"rec-1"})"},
      {[&] { return repository.completeTwoFactorLogin("ch", std::nullopt, "rec"); },
       "/api/auth/login/two-factor", R"({"challenge_token":"ch","recovery_code":"rec"})"},
      {[&] { return repository.registerAccount(" Ana Pop ", email, " pw ", std::nullopt); },
       "/api/auth/register",
       R"({"name":"Ana Pop","email":"ana.pop@example.com","password":" pw "})"},
      {[&] { return repository.registerAccount("Ana", email, "pw", "reg"); }, "/api/auth/register",
       R"({"name":"Ana","email":"ana.pop@example.com","password":"pw","registration_token":"reg"})"},
      {[&] { return repository.sendPasswordRecovery(email); }, "/api/auth/password/forgot",
       R"({"email":"ana.pop@example.com"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // Leaves this case's request as the only one, which the size check and the index 0 below rely
    // on.
    backend.clearRequests();
    awaitTask(c.call());
    auto requests = backend.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, c.path);
    EXPECT_EQ(requests[0].body, c.body);
    // These calls are made without a session, so no token may be attached.
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
  }
}

// A session needs a user object with an email and a token that is a string; without either the
// reply is refused. Name, password flag and token type have fallbacks instead: an empty name, true
// and "Bearer".
TEST_F(AuthRepositoryTest, SessionRepliesAreReadOrRefused) {
  const AuthResult invalid = AuthResult::failure("invalidBackendResponse");
  // A demand for the second factor is reported as a failure whose challenge token the caller needs
  // for completeTwoFactorLogin.
  AuthResult challenge = AuthResult::failure("twoFactorRequired");
  challenge.twoFactorChallengeToken = "ch-1";
  const json user = {{"email", "a@x.com"}};
  struct Case {
    json reply;
    AuthResult expected;
  };
  // The token type is taken from token_type, then tokenType, then "Bearer"; a blank one counts as
  // missing, so "  " with tokenType "X" gives "X". Flags count only as real JSON booleans:
  // has_password "false" or null leaves true, and two_factor_required "true" is ignored, so that
  // reply still signs in. A true two_factor_required wins over a token in the same reply, and is
  // itself refused when the challenge token is missing or blank.
  const std::vector<Case> cases = {
      {{{"user", {{"email", " Ana@X.com "}, {"name", " Ana "}, {"has_password", false}}},
        {"token", " t1 "},
        {"token_type", "Token"}},
       session("Ana@X.com", "Ana", false, "t1", "Token")},
      {{{"user", user}, {"token", "t"}, {"tokenType", "Custom"}},
       session("a@x.com", "", true, "t", "Custom")},
      {{{"user", user}, {"token", "t"}, {"token_type", "  "}, {"tokenType", "X"}},
       session("a@x.com", "", true, "t", "X")},
      {{{"user", {{"email", "a@x.com"}, {"name", 5}, {"has_password", "false"}}}, {"token", "t"}},
       session("a@x.com", "", true, "t", "Bearer")},
      {{{"user", {{"email", "a@x.com"}, {"has_password", nullptr}}}, {"token", "t"}},
       session("a@x.com", "", true, "t", "Bearer")},
      {{{"two_factor_required", true}, {"challenge_token", " ch-1 "}, {"token", "t"}}, challenge},
      {{{"two_factor_required", true}}, invalid},
      {{{"two_factor_required", true}, {"challenge_token", "  "}}, invalid},
      {{{"two_factor_required", "true"}, {"user", user}, {"token", "t"}},
       session("a@x.com", "", true, "t", "Bearer")},
      {{{"token", "t"}}, invalid},
      {{{"user", "a@x.com"}, {"token", "t"}}, invalid},
      {{{"user", {{"name", "Ana"}}}, {"token", "t"}}, invalid},
      {{{"user", user}}, invalid},
      {{{"user", user}, {"token", 12}}, invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    backend.on("POST", "/api/auth/login/password", ScriptedResponse::json(c.reply));
    EXPECT_EQ(signIn(), c.expected);
  }
}

// A token or token type that cannot stand in a header would fail every later request on this
// device, the sign-out too: such a session is a bad reply, never taken.
TEST_F(AuthRepositoryTest, ASessionThatCannotStandInAHeaderIsRefused) {
  const json user = {{"email", "a@x.com"}};
  // The token with a NUL is built with its length of 5, as the string would otherwise end at the
  // NUL and only "ab" would be tested. A blank inside the token type is refused as well.
  const std::vector<json> replies = {
      {{"user", user}, {"token", "ab\r\nX-Injected: 1"}},
      {{"user", user}, {"token", "ab\ncd"}},
      {{"user", user}, {"token", std::string("ab\0cd", 5)}},
      {{"user", user}, {"token", "ab\x7f"}},
      {{"user", user}, {"token", "t"}, {"token_type", "Bearer\r\nX-Injected: 1"}},
      {{"user", user}, {"token", "t"}, {"token_type", "Be arer"}},
  };
  for (const json& reply : replies) {
    SCOPED_TRACE(reply.dump());
    // Both the password and the code sign-in hand out sessions, so each bad reply is tried on
    // both.
    for (const char* path : {"/api/auth/login/password", "/api/auth/login/code/verify"}) {
      backend.on("POST", path, ScriptedResponse::json(reply));
    }
    EXPECT_EQ(signIn(), AuthResult::failure("invalidBackendResponse"));
    EXPECT_EQ(awaitTask(repository.verifyEmailCode("a@x.com", "123456", std::nullopt)),
              AuthResult::failure("invalidBackendResponse"));
  }
  // Blanks around a token are trimmed away, and a tab may stand inside a header value.
  backend.on("POST", "/api/auth/login/password",
             ScriptedResponse::json({{"user", user}, {"token", " \tt\tu\r\n"}}));
  // Trimming comes before the check: the line break at the end is gone by then, and only the tab
  // between t and u is left to judge.
  EXPECT_EQ(signIn(), session("a@x.com", "", true, "t\tu", "Bearer"));
}

TEST_F(AuthRepositoryTest, MessageAndRegistrationRepliesNeedOnlyAnObject) {
  AuthResult done;
  done.ok = true;
  backend.on("POST", "/api/auth/login/code/request", ScriptedResponse::json({{"x", 1}}));
  // An empty body with status 200 also counts as done, not as a bad reply.
  backend.on("POST", "/api/auth/password/forgot", ScriptedResponse::text("", 200));
  EXPECT_EQ(awaitTask(repository.sendEmailCode("a@x.com", std::nullopt)), done);
  EXPECT_EQ(awaitTask(repository.sendPasswordRecovery("a@x.com")), done);

  struct Case {
    json reply;
    std::optional<std::string> token;
  };
  // The registration token is optional and kept exactly as sent, so " r2 " retains its blanks. An
  // empty string or a value of another type turns into std::nullopt, and the registration succeeds
  // all the same.
  const std::vector<Case> cases = {{{{"registration_token", "r1"}}, "r1"},
                                   {{{"registration_token", " r2 "}}, " r2 "},
                                   {{{"registration_token", ""}}, std::nullopt},
                                   {{{"registration_token", 5}}, std::nullopt},
                                   {json::object(), std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply.dump());
    backend.on("POST", "/api/auth/register", ScriptedResponse::json(c.reply));
    AuthResult expected = done;
    expected.registrationToken = c.token;
    EXPECT_EQ(awaitTask(repository.registerAccount("A", "a@x.com", "pw", std::nullopt)), expected);
  }
}

// Every sign-in flow against refusals and failures of the backend: the result keeps the key and
// status, and the session holder's settling turns them into the key the screen shows.
TEST_F(AuthRepositoryTest, FailedCallsSettleOnTheKeyOfTheirStatusAndReply) {
  struct Flow {
    const char* name;
    std::string path;
    std::function<Task<AuthResult>()> call;
    std::string fallback;
  };
  // Each flow brings its own fallback key, the one to show when neither the reply's key nor its
  // status says anything more precise.
  const std::vector<Flow> flows = {
      {"password", "/api/auth/login/password",
       [&] { return repository.signInWithEmailPassword("a@x.com", "pw"); },
       AuthFallbackKeys::signIn},
      {"code request", "/api/auth/login/code/request",
       [&] { return repository.sendEmailCode("a@x.com", std::nullopt); },
       AuthFallbackKeys::emailCodeRequest},
      {"code verification", "/api/auth/login/code/verify",
       [&] { return repository.verifyEmailCode("a@x.com", "1", std::nullopt); },
       AuthFallbackKeys::emailCodeVerification},
      {"two-factor", "/api/auth/login/two-factor",
       [&] { return repository.completeTwoFactorLogin("ch", "1", std::nullopt); },
       AuthFallbackKeys::twoFactor},
      {"registration", "/api/auth/register",
       [&] { return repository.registerAccount("A", "a@x.com", "pw", std::nullopt); },
       AuthFallbackKeys::registration},
      {"recovery", "/api/auth/password/forgot",
       [&] { return repository.sendPasswordRecovery("a@x.com"); },
       AuthFallbackKeys::passwordRecovery},
  };
  // A case has two stages: resultKey and status are what the repository returns, settled is what
  // settleAuthErrorKey then makes of them.
  struct Case {
    ScriptedResponse reply;
    std::optional<std::string> resultKey;  // none: the flow's fallback key
    std::optional<int> status;
    std::optional<std::string> settled;  // none: the flow's fallback key
  };
  ScriptedResponse dropped;
  dropped.closeBeforeReply = true;
  // The key is read from message_key or messageKey and trimmed; a plain message text is not used.
  // On a 429 a recognised key such as invalidCode wins over the status, while requestFailed turns
  // into tooManyRequests. twoFactorNotEnabled stays in the result but is not recognised when
  // settling, so the flow's fallback is shown. The HTML page with 503, the JSON array with 200 and
  // the dropped connection carry no status in the result.
  const std::vector<Case> cases = {
      {ScriptedResponse::json({{"message_key", "invalidCredentials"}}, 401), "invalidCredentials",
       401, "invalidCredentials"},
      {ScriptedResponse::json({{"message_key", " invalidCode "}}, 400), "invalidCode", 400,
       "invalidCode"},
      {ScriptedResponse::json(json::object(), 429), "requestFailed", 429, "tooManyRequests"},
      {ScriptedResponse::json({{"message", "Slow down, please."}}, 429), "requestFailed", 429,
       "tooManyRequests"},
      {ScriptedResponse::json({{"message_key", "invalidCode"}}, 429), "invalidCode", 429,
       "invalidCode"},
      {ScriptedResponse::json({{"message_key", "captchaRequired"}}, 429), "captchaRequired", 429,
       "captchaRequired"},
      {ScriptedResponse::json({{"messageKey", "accountDeactivated"}}, 403), "accountDeactivated",
       403, "accountDeactivated"},
      {ScriptedResponse::json({{"message_key", "twoFactorNotEnabled"}}, 400), "twoFactorNotEnabled",
       400, std::nullopt},
      {ScriptedResponse::json(json::object(), 500), "requestFailed", 500, std::nullopt},
      {ScriptedResponse::text("<html>busy</html>", 503, "text/html"), "backendUnavailable",
       std::nullopt, "backendUnavailable"},
      {ScriptedResponse::text("[1]", 200, "application/json"), "invalidBackendResponse",
       std::nullopt, "invalidBackendResponse"},
      {dropped, "backendUnavailable", std::nullopt, "backendUnavailable"},
  };
  for (const Flow& flow : flows) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(flow.name) + " " + std::to_string(c.reply.status) + " " +
                   c.reply.body);
      backend.on("POST", flow.path, c.reply);
      AuthResult result = awaitTask(flow.call());
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.messageKey, c.resultKey);
      EXPECT_EQ(result.statusCode, c.status);
      // A failure says nothing about the account, so the flag has to stay true.
      EXPECT_TRUE(result.hasPassword);
      EXPECT_EQ(settleAuthErrorKey(result, flow.fallback), c.settled.value_or(flow.fallback));
    }
  }
  // Sign-in paths are session endpoints: their 401 never ends the current session.
  drainMainLoop();
  // Read only after the drain, so that a hook call still queued on the main loop would have been
  // counted.
  EXPECT_EQ(hookCalls, 0);
}

// Both limits run on the fake clock, so the test does not really wait 26 seconds.
TEST_F(AuthRepositoryTest, SignInWaitsTwentySecondsAndTheSessionCheckSix) {
  AuthResult signIn = resultAfterStall("POST", "/api/auth/login/password", 20s, [&] {
    return repository.signInWithEmailPassword("a@x.com", "pw");
  });
  EXPECT_EQ(signIn.messageKey, "requestTimedOut");
  EXPECT_EQ(signIn.statusCode, std::nullopt);
  // The timeout key is recognised when settling, so it is kept in place of the sign-in fallback.
  EXPECT_EQ(settleAuthErrorKey(signIn, AuthFallbackKeys::signIn), "requestTimedOut");
  AuthResult check = resultAfterStall("GET", "/api/auth/me", 6s,
                                      [&] { return repository.restoreSession("tok", "Bearer"); });
  EXPECT_EQ(check.messageKey, "requestTimedOut");
}

// Here the reply is the user object itself, not wrapped in "user" as in a sign-in reply. It brings
// no token: the result repeats the token and type that were passed in.
TEST_F(AuthRepositoryTest, SessionCheckSendsTheTokenAndReadsTheUser) {
  backend.on(
      "GET", "/api/auth/me",
      ScriptedResponse::json({{"email", " ana@x.com "}, {"name", "Ana"}, {"has_password", false}}));
  EXPECT_EQ(awaitTask(repository.restoreSession("tok", "Token")),
            session("ana@x.com", "Ana", false, "tok", "Token"));
  auto request = backend.requestsTo("/api/auth/me").at(0);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.header("Authorization"), "Token tok");

  backend.on("GET", "/api/auth/me", ScriptedResponse::json({{"name", "Ana"}}));
  // Unlike a sign-in, a session check without an email in the reply still succeeds and leaves the
  // email empty.
  EXPECT_EQ(awaitTask(repository.restoreSession("tok", "Bearer")),
            session("", "Ana", true, "tok", "Bearer"));

  backend.on("GET", "/api/auth/me", ScriptedResponse::json({{"message_key", "unauthorized"}}, 401));
  AuthResult refused = awaitTask(repository.restoreSession("tok", "Bearer"));
  EXPECT_FALSE(refused.ok);
  // The refusal reaches the caller through the result alone; the hook must stay silent even though
  // a token was sent.
  EXPECT_EQ(refused.statusCode, 401);
  drainMainLoop();
  EXPECT_EQ(hookCalls, 0);
}

TEST_F(AuthRepositoryTest, TheAccountReplyOfASignInOrCheckTellsOfAScheduledDeletion) {
  const DateTime scheduled = *DateTime::tryParse("2027-01-05T10:00:00Z");
  struct Case {
    json user;
    // Two levels of optional: an empty outer one means that the reply did not mention a deletion,
    // an empty inner one that it said none is pending.
    ReportedDeletion reported;
  };
  // The time is trimmed and converted to local time. Null, an empty text and a text that is no
  // date, such as "soon", all count as said with nothing pending; only a missing key counts as not
  // said.
  const Case cases[] = {
      {{{"email", "a@x.com"}, {"deletion_scheduled_at", " 2027-01-05T10:00:00Z "}},
       std::optional<DateTime>(scheduled.toLocal())},
      // Said: nothing is pending.
      {{{"email", "a@x.com"}, {"deletion_scheduled_at", nullptr}}, std::optional<DateTime>()},
      {{{"email", "a@x.com"}, {"deletion_scheduled_at", ""}}, std::optional<DateTime>()},
      {{{"email", "a@x.com"}, {"deletion_scheduled_at", "soon"}}, std::optional<DateTime>()},
      // Not said at all.
      {{{"email", "a@x.com"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    backend.on("POST", "/api/auth/login/password",
               ScriptedResponse::json({{"token", "tok"}, {"user", c.user}}));
    // The same user object is served bare here and under "user" above, so both readers must agree
    // on every case.
    backend.on("GET", "/api/auth/me", ScriptedResponse::json(c.user));
    EXPECT_EQ(signIn().deletionScheduledAt, c.reported) << c.user.dump();
    EXPECT_EQ(awaitTask(repository.restoreSession("tok", "Bearer")).deletionScheduledAt, c.reported)
        << c.user.dump();
  }
}

TEST_F(AuthRepositoryTest, SignOutSendsTheTokenAndIgnoresEveryFailure) {
  ScriptedResponse dropped;
  dropped.closeBeforeReply = true;
  for (const ScriptedResponse& reply :
       {ScriptedResponse::json(json::object()), ScriptedResponse::json(json::object(), 401),
        ScriptedResponse::json(json::object(), 500), ScriptedResponse::text("nope", 502),
        dropped}) {
    backend.on("POST", "/api/auth/logout", reply);
    // Neither an error status, a reply that is not JSON nor a closed connection may surface as an
    // exception from signing out.
    EXPECT_NO_THROW(awaitTask(repository.signOut(" tok ", "Token")));
  }
  auto requests = backend.requestsTo("/api/auth/logout");
  ASSERT_FALSE(requests.empty());
  // Requests are not cleared between the replies, so index 0 is the call answered with plain
  // success.
  EXPECT_EQ(requests[0].body, "{}");
  // The token " tok " is trimmed before it goes into the header.
  EXPECT_EQ(requests[0].header("Authorization"), "Token tok");
  drainMainLoop();
  // One of the replies was a 401, and even that must not trigger the hook during a sign-out.
  EXPECT_EQ(hookCalls, 0);
}

}  // namespace
}  // namespace quorvel::testing
