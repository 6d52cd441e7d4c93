/*
 * Drives the sign-in provider against a scripted HTTP server, in-memory preferences and a fake
 * secret service. A session has two stored halves, the e-mail in the preferences and the token in
 * the secret service, and many tests look at both. The fixture owns the stores and the server, so
 * making another provider plays a restart: only what was stored carries over. awaitTask() runs a
 * task to its end, while launch() starts one and lets the test act in the middle, with runUntil()
 * turning the main loop until a condition holds. Delayed replies and held completions put events
 * into a chosen order.
 */
#include "app/providers/auth_provider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/repositories/auth_repository.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/services/secure_store/session_token_store.h"
#include "tests/services/secure_store/fake_secure_storage.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "toolkit/plugin_registry.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// Body of a successful sign-in. The nested braces matter: nlohmann::json makes an object of a list
// whose items are pairs starting with a string. There is no has_password in it, which the provider
// takes as true.
json sessionReply(std::string email, std::string token, std::string name = "Ann") {
  return {{"user", {{"email", email}, {"name", name}}}, {"token", token}, {"token_type", "Bearer"}};
}

class AuthProviderTest : public MainLoopTest {
 protected:
  void SetUp() override {
    // The provider is not handed a preference store; it uses the one set for the whole process.
    // The previous one comes back from this call and is put in place again at the end.
    previousPreferences_ = setPreferenceStore(prefs);
    // The store below was already built over this registry. Registering here is early enough,
    // because nothing is read before the test body runs.
    registry.add<SecureStorageFacade>(secrets);
  }
  void TearDown() override {
    // Background checks and sign-out notices end before the holder and the server go.
    runUntil([] { return spawnedTaskCount() == 0; }, 2s);
    // Only after the wait above, since a task still running could otherwise touch another test's
    // preferences.
    setPreferenceStore(previousPreferences_);
    MainLoopTest::TearDown();
  }

  // A new holder, as after a restart of the application.
  std::unique_ptr<AuthProvider> makeProvider() {
    // The base address ends in "api/", which is why the scripted paths start with /api/.
    auto api = std::make_unique<BackendApiService>(backend.url("api/"));
    // The repository is handed over, but the token store and the secure store are passed as plain
    // pointers and stay the fixture's, so they must outlive the provider.
    return std::make_unique<AuthProvider>(std::make_unique<AuthRepository>(std::move(api)), &tokens,
                                          &store);
  }

  // The token with its type, or nothing when none is stored.
  std::optional<std::pair<std::string, std::string>> storedToken() {
    return awaitTask(tokens.readWithType());
  }

  // Plants both halves of a session as an earlier run would have left them. No owner record is
  // written; the provider derives one from the e-mail when it restores.
  void storeSession(const std::string& email, const std::string& token) {
    prefs->setString("auth_email", email);
    awaitTask(tokens.write(token, "Bearer"));
  }

  std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
  // Tests reach into this one to hold back completions, to make operations fail or to read the
  // stored values directly.
  std::shared_ptr<FakeSecureStorage> secrets = std::make_shared<FakeSecureStorage>();
  PluginRegistry registry;
  // Members are built in this order and destroyed in reverse. The store points to the registry and
  // the token store is built over the store, so these three must stay in sequence.
  PlatformSecureStore store{&registry, false};
  SessionTokenStore tokens{store};
  FakeBackend backend;

 private:
  std::shared_ptr<PreferenceStore> previousPreferences_;
};

TEST_F(AuthProviderTest, SignInPersistsAndARestartRestoresAndRefreshesTheSession) {
  backend.on("POST", "/api/auth/login/password",
             ScriptedResponse::json(sessionReply("Ann@Example.com", "tok-1")));
  auto first = makeProvider();
  EXPECT_TRUE(awaitTask(first->signInWithEmailPassword("  ANN@example.com ", "pw ")));
  EXPECT_EQ(first->status(), AuthStatus::authenticated);
  // The address goes out trimmed and in lower case, whatever the user typed.
  EXPECT_EQ(backend.requestsTo("/api/auth/login/password").at(0).json()["email"],
            "ann@example.com");
  // Sign-in returns before its token write has finished, so the write is awaited here; without
  // that the restart could find half a session.
  awaitTask(first->persistCurrentSession());
  EXPECT_EQ(AuthProvider::storedLocalDataOwner(), LocalDataOwner::account("ann@example.com"));
  first.reset();

  ScriptedResponse me = ScriptedResponse::json(
      {{"email", "ann@example.com"}, {"name", "Ann B"}, {"has_password", false}});
  // Keeps the check's answer back long enough to look at the provider as restored from storage
  // alone.
  me.delayBeforeReply = 100ms;
  backend.on("GET", "/api/auth/me", me);
  auto second = makeProvider();
  EXPECT_TRUE(awaitTask(second->tryRestoreSession()));
  // Signed in before the check answers.
  EXPECT_EQ(second->status(), AuthStatus::authenticated);
  // Stored and restored as the server spelled it, not as it was sent.
  EXPECT_EQ(second->email(), "Ann@Example.com");
  EXPECT_EQ(second->name(), "Ann");
  EXPECT_EQ(second->accessToken(), "tok-1");
  EXPECT_TRUE(second->hasPassword());

  // The flag turning false marks the moment the answer has been taken in; the new e-mail and name
  // are then there as well.
  ASSERT_TRUE(runUntil([&] { return !second->hasPassword(); }));
  EXPECT_EQ(second->email(), "ann@example.com");
  EXPECT_EQ(second->name(), "Ann B");
  // This flag is stored again, unlike the e-mail below.
  EXPECT_EQ(prefs->getBool("auth_has_password"), false);
  // The check does not rewrite the stored identity.
  EXPECT_EQ(prefs->getString("auth_email"), "Ann@Example.com");
  EXPECT_EQ(backend.requestsTo("/api/auth/me").at(0).header("Authorization"), "Bearer tok-1");
}

TEST_F(AuthProviderTest, RefusedBackgroundCheckEndsTheSession) {
  storeSession("ann@example.com", "tok-1");
  backend.on("GET", "/api/auth/me", ScriptedResponse::json({{"error", "expired"}}, 401));
  auto auth = makeProvider();
  int notifications = 0;
  auth->addListener([&] { ++notifications; });

  // Still true: the restore reports what it found in storage, and the refusal comes later from the
  // background check.
  EXPECT_TRUE(awaitTask(auth->tryRestoreSession()));
  ASSERT_TRUE(runUntil([&] { return auth->sessionRevoked(); }));
  EXPECT_EQ(auth->status(), AuthStatus::unauthenticated);
  EXPECT_FALSE(auth->hasSession());
  EXPECT_EQ(auth->accessToken(), std::nullopt);
  // Both stored halves go, so the next start does not try the refused token again.
  EXPECT_FALSE(prefs->containsKey("auth_email"));
  EXPECT_EQ(storedToken(), std::nullopt);
  // The data stays marked as the account's: the next sign-in of the same account keeps it.
  EXPECT_EQ(AuthProvider::storedLocalDataOwner(), LocalDataOwner::account("ann@example.com"));
  // At least one for the restored session and one for its end; the exact number is left open.
  EXPECT_GE(notifications, 2);
}

TEST_F(AuthProviderTest, BackgroundCheckFailuresOtherThanRefusalKeepTheSession) {
  storeSession("ann@example.com", "tok-1");
  // A server error says nothing about the token, so unlike a 401 it must not sign the user out.
  backend.on("GET", "/api/auth/me", ScriptedResponse::json(json::object(), 500));
  auto auth = makeProvider();
  EXPECT_TRUE(awaitTask(auth->tryRestoreSession()));
  // Waits for the request and for the end of the spawned tasks, so the status is looked at after
  // the failure has been dealt with.
  ASSERT_TRUE(runUntil([&] { return backend.requestCount() == 1 && spawnedTaskCount() == 0; }));
  EXPECT_EQ(auth->status(), AuthStatus::authenticated);
  EXPECT_EQ(storedToken()->first, "tok-1");
}

TEST_F(AuthProviderTest, RevokedTokenHookEndsOnlyTheSessionItHolds) {
  backend.on("POST", "/api/auth/login/password",
             ScriptedResponse::json(sessionReply("ann@example.com", "tok-2")));
  auto auth = makeProvider();
  ASSERT_TRUE(awaitTask(auth->signInWithEmailPassword("ann@example.com", "pw")));

  // A refusal may concern a token from an earlier session. Only the token now held counts; any
  // other leaves the session alone.
  awaitTask(auth->handleRevokedToken("tok-old"));
  EXPECT_EQ(auth->status(), AuthStatus::authenticated);
  EXPECT_FALSE(auth->sessionRevoked());

  awaitTask(auth->handleRevokedToken("tok-2"));
  EXPECT_EQ(auth->status(), AuthStatus::unauthenticated);
  EXPECT_TRUE(auth->sessionRevoked());
  EXPECT_EQ(storedToken(), std::nullopt);
  // The flag outlives the session so that it can be shown, and is taken back by its own call.
  auth->clearSessionRevoked();
  EXPECT_FALSE(auth->sessionRevoked());
}

TEST_F(AuthProviderTest, SignOutRightAfterSignInSticks) {
  backend.on("POST", "/api/auth/login/password",
             ScriptedResponse::json(sessionReply("ann@example.com", "tok-1")));
  backend.on("POST", "/api/auth/logout", ScriptedResponse::json(json::object()));
  auto auth = makeProvider();
  awaitTask(store.read("warm-up"));  // the service's availability probe is out of the way
  // From here on the fake keeps finished operations back until a release call lets them through.
  secrets->holdCompletions = true;

  auto signIn = launch(auth->signInWithEmailPassword("ann@example.com", "pw"));
  // Sign-in completes although its token write is held, which shows that it does not wait for the
  // secret service.
  ASSERT_TRUE(runUntil([&] { return signIn.isDone(); }));
  ASSERT_TRUE(signIn.get());
  // The session's token write is still with the secret service.
  ASSERT_GT(secrets->heldCount(), 0u);
  // Now a write and the sign-out's clearing overlap. If the write had the last word, the token
  // would be back after the sign-out.
  auto signOut = launch(auth->signOut());
  ASSERT_TRUE(runUntil([&] {
    secrets->releaseNewest();  // the service finishes out of order
    return signOut.isDone();
  }));
  signOut.get();
  // Lets through whatever is still held, so that a late write would do its harm before the checks
  // below.
  secrets->holdCompletions = false;
  while (secrets->releaseOldest()) drainMainLoop();

  EXPECT_EQ(auth->status(), AuthStatus::unauthenticated);
  EXPECT_FALSE(secrets->values.count("auth_token"));
  EXPECT_FALSE(prefs->containsKey("auth_email"));
  // The request may leave after signOut() has returned, so it is waited for.
  ASSERT_TRUE(runUntil([&] { return !backend.requestsTo("/api/auth/logout").empty(); }));
  // The token comes from memory, as its write was still pending when the sign-out began.
  EXPECT_EQ(backend.requestsTo("/api/auth/logout").at(0).header("Authorization"), "Bearer tok-1");
}

TEST_F(AuthProviderTest, SignOutWhileSignedOutSendsNothingAndClearsTheStoredSession) {
  storeSession("ann@example.com", "tok-1");
  prefs->setBool("auth_guest_mode", true);
  auto auth = makeProvider();
  // Nothing was restored, so this provider holds no token to end at the server. The leftovers in
  // storage are removed all the same.
  awaitTask(auth->signOut());
  EXPECT_EQ(backend.requestCount(), 0u);
  EXPECT_EQ(storedToken(), std::nullopt);
  EXPECT_FALSE(prefs->containsKey("auth_email"));
  EXPECT_FALSE(prefs->containsKey("auth_guest_mode"));
}

TEST_F(AuthProviderTest, TwoFactorChallengeKeepsOrDropsOnFailure) {
  backend.on("POST", "/api/auth/login/password",
             ScriptedResponse::json({{"two_factor_required", true}, {"challenge_token", "ch-1"}}));
  // Queued replies are used up one by one in this order, while a reply set with on() answers again
  // and again.
  backend.enqueue("POST", "/api/auth/login/two-factor",
                  ScriptedResponse::json({{"message_key", "twoFactorCodeInvalid"}}, 400));
  backend.enqueue("POST", "/api/auth/login/two-factor",
                  ScriptedResponse::json({{"error", "slow down"}}, 429));
  auto auth = makeProvider();

  EXPECT_FALSE(awaitTask(auth->signInWithEmailPassword("ann@example.com", "pw")));
  // False here means that a second step is needed, not that something failed, so the status is not
  // error.
  EXPECT_EQ(auth->status(), AuthStatus::unauthenticated);
  EXPECT_EQ(auth->twoFactorChallengeToken(), "ch-1");

  // The server's error key reaches the result through the backend client.
  EXPECT_FALSE(awaitTask(auth->completeTwoFactor(" 123456 ", std::nullopt)));
  auto sent = backend.requestsTo("/api/auth/login/two-factor").at(0).json();
  // The code is trimmed, and the second argument, being empty, does not appear in the body.
  EXPECT_EQ(sent, json({{"challenge_token", "ch-1"}, {"code", "123456"}}));
  EXPECT_EQ(auth->status(), AuthStatus::error);
  // A wrong code keeps the challenge, so the user can try another one.
  EXPECT_EQ(auth->twoFactorChallengeToken(), "ch-1");

  EXPECT_FALSE(awaitTask(auth->completeTwoFactor("123456", std::nullopt)));
  EXPECT_EQ(auth->errorKey(), "tooManyRequests");
  // Too many attempts drop the challenge, which leaves only a new sign-in.
  EXPECT_EQ(auth->twoFactorChallengeToken(), std::nullopt);

  // Without a challenge the call fails on its own and sends nothing: the request count below stays
  // at 2.
  EXPECT_FALSE(awaitTask(auth->completeTwoFactor("123456", std::nullopt)));
  EXPECT_EQ(auth->errorKey(), "twoFactorChallengeExpired");
  EXPECT_EQ(backend.requestsTo("/api/auth/login/two-factor").size(), 2u);
  auth->clearError();
  // Clearing takes away the key alone; the status remains as it was.
  EXPECT_EQ(auth->status(), AuthStatus::error);
  EXPECT_EQ(auth->errorKey(), std::nullopt);
}

TEST_F(AuthProviderTest, TwoFactorReplyArrivingAfterSignOutIsDroppedAndSignedOutAtTheServer) {
  backend.on("POST", "/api/auth/login/password",
             ScriptedResponse::json({{"two_factor_required", true}, {"challenge_token", "ch-1"}}));
  ScriptedResponse late = ScriptedResponse::json(sessionReply("ann@example.com", "late-tok"));
  // Leaves time to sign out between the request's arrival and its answer.
  late.delayBeforeReply = 200ms;
  backend.on("POST", "/api/auth/login/two-factor", late);
  backend.on("POST", "/api/auth/logout", ScriptedResponse::json(json::object()));
  auto auth = makeProvider();
  ASSERT_FALSE(awaitTask(auth->signInWithEmailPassword("ann@example.com", "pw")));

  auto answer = launch(auth->completeTwoFactor("123456", std::nullopt));
  // Visible at once, without turning the main loop, because the launched task has already run up
  // to its first wait.
  EXPECT_EQ(auth->status(), AuthStatus::loading);
  // A second answer while the first runs changes nothing.
  EXPECT_FALSE(awaitTask(auth->completeTwoFactor("123456", std::nullopt)));
  // The answer must be on its way before the sign-out. A size of exactly 1 also shows that the
  // second call sent nothing.
  ASSERT_TRUE(
      runUntil([&] { return backend.requestsTo("/api/auth/login/two-factor").size() == 1; }));
  awaitTask(auth->signOut());
  ASSERT_TRUE(runUntil([&] { return answer.isDone(); }));
  EXPECT_FALSE(answer.get());

  // The late reply was a valid session, but it belongs to an attempt that the sign-out ended, so
  // neither memory nor storage takes it.
  EXPECT_EQ(auth->status(), AuthStatus::unauthenticated);
  EXPECT_EQ(auth->accessToken(), std::nullopt);
  EXPECT_EQ(storedToken(), std::nullopt);
  // The server has opened that session all the same. It is ended with the late token, which the
  // provider uses for this and nothing else.
  ASSERT_TRUE(runUntil([&] {
    auto logouts = backend.requestsTo("/api/auth/logout");
    return !logouts.empty() && logouts.back().header("Authorization") == "Bearer late-tok";
  }));
}

TEST_F(AuthProviderTest, SignInRepliesOfAnAttemptTheUserLeftAreDropped) {
  backend.on("POST", "/api/auth/logout", ScriptedResponse::json(json::object()));
  ScriptedResponse late = ScriptedResponse::json(sessionReply("ann@example.com", "late-tok"));
  late.delayBeforeReply = 300ms;
  auto auth = makeProvider();

  // "Use locally" while the sign-in runs.
  backend.enqueue("POST", "/api/auth/login/password", late);
  auto left = launch(auth->signInWithEmailPassword("ann@example.com", "pw"));
  // Left only once the request has arrived, so that a session is opened at the server and its
  // reply comes too late.
  ASSERT_TRUE(runUntil([&] { return backend.requestCount() == 1; }));
  awaitTask(auth->continueWithoutAccount());
  ASSERT_TRUE(runUntil([&] { return left.isDone(); }));
  EXPECT_FALSE(left.get());
  // The reply, when it came, did not replace the choice made in the meantime.
  EXPECT_EQ(auth->status(), AuthStatus::guest);
  EXPECT_EQ(auth->accessToken(), std::nullopt);
  EXPECT_EQ(storedToken(), std::nullopt);

  // Another sign-in overtakes the first: the session is the second one's.
  backend.enqueue("POST", "/api/auth/login/password", late);
  backend.enqueue("POST", "/api/auth/login/password",
                  ScriptedResponse::json(sessionReply("bob@example.com", "bob-tok")));
  auto first = launch(auth->signInWithEmailPassword("ann@example.com", "pw"));
  // One request from the part above and one from this first attempt. Waiting for it fixes the
  // order of the queue: the first attempt takes the delayed reply and the second the immediate
  // one.
  ASSERT_TRUE(runUntil([&] { return backend.requestsTo("/api/auth/login/password").size() == 2; }));
  EXPECT_TRUE(awaitTask(auth->signInWithEmailPassword("bob@example.com", "pw")));
  ASSERT_TRUE(runUntil([&] { return first.isDone(); }));
  // The overtaken attempt reports failure, and its reply must not overwrite the session of the
  // second.
  EXPECT_FALSE(first.get());
  EXPECT_EQ(auth->status(), AuthStatus::authenticated);
  EXPECT_EQ(auth->email(), "bob@example.com");
  EXPECT_EQ(auth->accessToken(), "bob-tok");

  // Both sessions the left attempts opened are ended at the server.
  ASSERT_TRUE(runUntil([&] {
    int ended = 0;
    for (const auto& logout : backend.requestsTo("/api/auth/logout")) {
      // Both dropped replies carried the same token, so the logouts are counted; the comparison
      // adds 1 or 0.
      ended += logout.header("Authorization") == "Bearer late-tok";
    }
    return ended == 2;
  }));
}

TEST_F(AuthProviderTest, SignInFailuresSettleTheirErrorKeys) {
  // A failure without a more exact key ends as "signInFailed".
  backend.enqueue("POST", "/api/auth/login/password",
                  ScriptedResponse::json({{"error", "nope"}}, 500));
  backend.enqueue("POST", "/api/auth/login/password",
                  ScriptedResponse::json({{"token", "t"}}));  // no user: invalid reply
  backend.on("POST", "/api/auth/password/forgot", ScriptedResponse::json(json::object(), 429));
  auto auth = makeProvider();
  EXPECT_FALSE(awaitTask(auth->signInWithEmailPassword("a@b.c", "pw")));
  EXPECT_EQ(auth->errorKey(), "signInFailed");
  EXPECT_FALSE(awaitTask(auth->signInWithEmailPassword("a@b.c", "pw")));
  // The status was a success, but a reply that lacks the user cannot make a session.
  EXPECT_EQ(auth->errorKey(), "invalidBackendResponse");
  EXPECT_FALSE(awaitTask(auth->sendPasswordRecovery("a@b.c")));
  // A 429 gets the same key here as in the two-factor step, whatever the operation.
  EXPECT_EQ(auth->errorKey(), "tooManyRequests");
  EXPECT_EQ(auth->status(), AuthStatus::error);
}

TEST_F(AuthProviderTest, RegistrationTokenTravelsWithLaterRequestsForTheSameEmail) {
  // Three replies in turn: with a token, without one, and with a different one.
  backend.enqueue("POST", "/api/auth/register",
                  ScriptedResponse::json({{"registration_token", "reg-1"}}));
  backend.enqueue("POST", "/api/auth/register", ScriptedResponse::json(json::object()));
  backend.enqueue("POST", "/api/auth/register",
                  ScriptedResponse::json({{"registration_token", "reg-2"}}));
  backend.on("POST", "/api/auth/login/code/request", ScriptedResponse::json(json::object()));
  auto auth = makeProvider();

  EXPECT_TRUE(awaitTask(auth->registerAccount(" Ann ", "Ann@Example.com", "pw")));
  // Registering opens no session; the address is only remembered as pending.
  EXPECT_EQ(auth->status(), AuthStatus::unauthenticated);
  // The address is compared after trimming and lower-casing, so the spelling used at registration
  // does not matter.
  EXPECT_TRUE(auth->hasPendingRegisteredEmail(" ann@example.com"));
  EXPECT_TRUE(awaitTask(auth->sendEmailCode("ann@example.com")));
  EXPECT_EQ(backend.requestsTo("/api/auth/login/code/request").at(0).json()["registration_token"],
            "reg-1");

  // The same address again sends the first token; its reply carried none, so the token goes.
  EXPECT_TRUE(awaitTask(auth->registerAccount("Ann", "ann@example.com", "pw")));
  EXPECT_EQ(backend.requestsTo("/api/auth/register").at(1).json()["registration_token"], "reg-1");
  EXPECT_FALSE(secrets->values.count("auth_pending_registration_token"));

  // Another address takes over the pending place: its request carries no earlier token, and the
  // first address is forgotten.
  EXPECT_TRUE(awaitTask(auth->registerAccount("Bo", "bo@example.com", "pw")));
  EXPECT_FALSE(
      backend.requestsTo("/api/auth/register").at(2).json().contains("registration_token"));
  EXPECT_FALSE(auth->hasPendingRegisteredEmail("ann@example.com"));
  // The token is kept in the secret service, while the address that goes with it is in the
  // preferences.
  EXPECT_EQ(secrets->values.at("auth_pending_registration_token"), "reg-2");

  // Clearing is tied to the address. A different one changes nothing; the matching one, again
  // compared in normalised form, removes both the address and the token.
  awaitTask(auth->clearPendingRegisteredEmailFor("other@example.com"));
  EXPECT_TRUE(auth->hasPendingRegisteredEmail("bo@example.com"));
  awaitTask(auth->clearPendingRegisteredEmailFor(" BO@example.com"));
  EXPECT_FALSE(prefs->containsKey("auth_pending_registered_email"));
  EXPECT_FALSE(secrets->values.count("auth_pending_registration_token"));
}

TEST_F(AuthProviderTest, AnAccountSessionIsHeldWhileBeingCheckedOrAfterAFailedAttempt) {
  backend.enqueue("POST", "/api/auth/login/password",
                  ScriptedResponse::json(sessionReply("ann@example.com", "tok-1")));
  ScriptedResponse refused = ScriptedResponse::json({{"error", "nope"}}, 500);
  // Gives the test time to see the loading state before the second attempt fails.
  refused.delayBeforeReply = 100ms;
  backend.enqueue("POST", "/api/auth/login/password", refused);
  backend.on("POST", "/api/auth/logout", ScriptedResponse::json(json::object()));
  auto auth = makeProvider();
  EXPECT_FALSE(auth->holdsAccountSession());
  EXPECT_TRUE(awaitTask(auth->signInWithEmailPassword("ann@example.com", "pw")));
  EXPECT_TRUE(auth->holdsAccountSession());

  auto again = launch(auth->signInWithEmailPassword("ann@example.com", "pw"));
  EXPECT_EQ(auth->status(), AuthStatus::loading);
  // The earlier session counts throughout the new attempt, and after its failure too. The status
  // alone would not tell, since it reads loading and then error.
  EXPECT_TRUE(auth->holdsAccountSession());
  ASSERT_TRUE(runUntil([&] { return again.isDone(); }));
  EXPECT_EQ(auth->status(), AuthStatus::error);
  EXPECT_TRUE(auth->holdsAccountSession());

  awaitTask(auth->signOut());
  EXPECT_FALSE(auth->holdsAccountSession());
  // Kept for the next start though not restored in this one.
  prefs->setString("auth_email", "ann@example.com");
  // The stored e-mail is enough for a provider that has restored nothing yet, even though the
  // sign-out removed the token.
  EXPECT_TRUE(makeProvider()->holdsAccountSession());
  awaitTask(auth->continueWithoutAccount());
  EXPECT_FALSE(auth->holdsAccountSession());
}

TEST_F(AuthProviderTest, GuestModeNeedsNoBackendAndSurvivesARestart) {
  // The owner record has two parts, a flag and an address. Here it names an account, so that
  // giving it up can be seen.
  prefs->setBool("local_data_belongs_to_account", true);
  prefs->setString("local_data_owner_email", "ann@example.com");
  auto auth = makeProvider();
  awaitTask(auth->continueWithoutAccount());
  EXPECT_EQ(auth->status(), AuthStatus::guest);
  // A guest counts as having a session, although there is no token.
  EXPECT_TRUE(auth->hasSession());
  // Going on without an account also releases the local data from its former owner.
  EXPECT_EQ(AuthProvider::storedLocalDataOwner(), LocalDataOwner::none());
  EXPECT_EQ(prefs->getBool("auth_guest_mode"), true);

  auto restarted = makeProvider();
  EXPECT_TRUE(awaitTask(restarted->tryRestoreSession()));
  EXPECT_TRUE(restarted->isGuest());
  // Persisting as a guest must keep the flag, or the next start would find nobody signed in.
  awaitTask(restarted->persistCurrentSession());
  EXPECT_EQ(prefs->getBool("auth_guest_mode"), true);
  EXPECT_EQ(backend.requestCount(), 0u);
}

TEST_F(AuthProviderTest, RestoreDependsOnTheStoredSessionAndItsOwner) {
  // What is in storage before a start, and what the restore must return and leave behind.
  struct Case {
    const char* what;
    std::optional<std::string> email;
    std::optional<std::string> token;
    bool guest;
    std::optional<std::string> ownerEmail;  // stored account owner; none: owned by nobody
    bool restored;
    AuthStatus status;
    // Whether the e-mail and the token are still stored afterwards, which is separate from being
    // restored.
    bool emailKept;
    bool tokenKept;
  };
  // A complete session is restored only if the local data belongs to its account; otherwise it is
  // not used but stays stored. Half a session is removed. The guest flag helps only where no
  // e-mail is stored: with an e-mail but no token the result is signed out, even with the flag
  // set.
  const std::vector<Case> cases = {
      {"owned by the stored account", " Ann@Example.com", "tok", false, "ann@example.com", true,
       AuthStatus::authenticated, true, true},
      {"owned by another account", "ann@example.com", "tok", false, "bo@example.com", false,
       AuthStatus::unauthenticated, true, true},
      {"owned by nobody", "ann@example.com", "tok", false, std::nullopt, false,
       AuthStatus::unauthenticated, true, true},
      {"e-mail without token", "ann@example.com", std::nullopt, true, "ann@example.com", false,
       AuthStatus::unauthenticated, false, false},
      {"token without e-mail, guest", std::nullopt, "tok", true, std::nullopt, true,
       AuthStatus::guest, false, false},
      {"token without e-mail", std::nullopt, "tok", false, std::nullopt, false,
       AuthStatus::unauthenticated, false, false},
  };
  // Answers the background check that follows a successful restore.
  backend.on("GET", "/api/auth/me", ScriptedResponse::json({{"email", "ann@example.com"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Preferences and token are both cleared, so that a row starts from nothing.
    prefs->clear();
    awaitTask(tokens.clear());
    if (c.email) prefs->setString("auth_email", *c.email);
    if (c.token) awaitTask(tokens.write(*c.token, "Bearer"));
    if (c.guest) prefs->setBool("auth_guest_mode", true);
    // Written in every row, so that the restore finds a record and does not have to derive an
    // owner from the e-mail.
    AuthProvider::storeLocalDataOwner(c.ownerEmail ? LocalDataOwner::account(*c.ownerEmail)
                                                   : LocalDataOwner::none());
    auto auth = makeProvider();
    EXPECT_EQ(awaitTask(auth->tryRestoreSession()), c.restored);
    EXPECT_EQ(auth->status(), c.status);
    EXPECT_EQ(prefs->containsKey("auth_email"), c.emailKept);
    EXPECT_EQ(storedToken().has_value(), c.tokenKept);
    if (c.email && !c.token) {
      // The flag is removed together with the half session.
      EXPECT_FALSE(prefs->containsKey("auth_guest_mode"));
    }
    // Lets the background work end while its provider still exists and before the next row clears
    // the stores.
    runUntil([] { return spawnedTaskCount() == 0; }, 2s);
  }
}

// Without a stored account a start does not wait for the secret service, which may be slow to
// answer. A token left behind is still cleared, and one written after the start (a sign-in) stays.
TEST_F(AuthProviderTest, WithoutAStoredAccountTheRestoreDoesNotWaitForTheSecretService) {
  for (bool guest : {false, true}) {
    SCOPED_TRACE(guest ? "guest" : "signed out");
    // Writing the stray token is awaited, so completions must flow freely until that is done.
    secrets->holdCompletions = false;
    awaitTask(tokens.write("stray", "Bearer"));
    prefs->setBool("auth_guest_mode", guest);
    secrets->holdCompletions = true;
    auto auth = makeProvider();
    TaskHandle<bool> restoring = launch(auth->tryRestoreSession());
    // The restore ends although nothing has been let through by the secret service.
    ASSERT_TRUE(runUntil([&] { return restoring.isDone(); }));
    EXPECT_EQ(restoring.get(), guest);
    EXPECT_EQ(auth->status(), guest ? AuthStatus::guest : AuthStatus::unauthenticated);
    // The clearing of the stray token has been started and is still held.
    EXPECT_GT(secrets->heldCount(), 0u);
    std::optional<TaskHandle<void>> signingIn;
    // Plays a sign-in whose write begins while that clearing is pending.
    if (guest) signingIn = launch(tokens.write("signed-in", "Bearer"));
    // Lets the oldest operation through at each turn until the clearing and the write have both
    // ended.
    ASSERT_TRUE(runUntil([&] {
      secrets->releaseOldest();
      return spawnedTaskCount() == 0 && (!signingIn || signingIn->isDone());
    }));
    if (guest) {
      // The clearing was meant for the stray token; the one written after it must survive.
      EXPECT_EQ(secrets->values["auth_token"], "signed-in");
    } else {
      EXPECT_EQ(secrets->values.count("auth_token"), 0u);
    }
  }
  // Put back so that the wait in TearDown() is not held up.
  secrets->holdCompletions = false;
}

TEST_F(AuthProviderTest, UnreadableSecretStoreLeavesTheStoredSessionForALaterStart) {
  storeSession("ann@example.com", "tok");
  PlatformSecureStore broken{&registry, false};
  SessionTokenStore brokenTokens{broken};
  awaitTask(broken.read("warm-up"));  // the service works when the store first probes it
  // Set only after the probe above, so the store takes the service as available and then meets
  // errors in use.
  secrets->failing = true;
  for (bool guest : {false, true}) {
    prefs->setBool("auth_guest_mode", guest);
    AuthProvider auth(
        std::make_unique<AuthRepository>(std::make_unique<BackendApiService>(backend.url("api/"))),
        &brokenTokens, &broken);
    // An unreadable token is not the same as a missing one. The start goes on as guest or signed
    // out, following the flag.
    EXPECT_EQ(awaitTask(auth.tryRestoreSession()), guest);
    EXPECT_EQ(auth.status(), guest ? AuthStatus::guest : AuthStatus::unauthenticated);
  }
  secrets->failing = false;
  // Neither half was removed, so a start with a working service can still restore the session.
  EXPECT_EQ(secrets->values.at("auth_token"), "tok");
  EXPECT_TRUE(prefs->containsKey("auth_email"));
}

TEST_F(AuthProviderTest, AFailedSessionStoreIsSignalledAndTheSessionHoldsForThisRun) {
  backend.on("POST", "/api/auth/login/password",
             ScriptedResponse::json(sessionReply("ann@example.com", "tok-1")));
  PlatformSecureStore broken{&registry, false};
  SessionTokenStore brokenTokens{broken};
  awaitTask(broken.read("warm-up"));  // the service works when the store first probes it
  AuthProvider auth(
      std::make_unique<AuthRepository>(std::make_unique<BackendApiService>(backend.url("api/"))),
      &brokenTokens, &broken);
  int failures = 0;
  // The failure is reported through a signal, because the sign-in itself succeeds.
  auth.signalPersistFailed().connect([&] { ++failures; });
  secrets->failing = true;

  EXPECT_TRUE(awaitTask(auth.signInWithEmailPassword("ann@example.com", "pw")));
  // The token is written after the sign-in has returned, so its failure has to be waited for.
  ASSERT_TRUE(runUntil([&] { return failures > 0; }, 2s));
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(auth.status(), AuthStatus::authenticated);
  // The token stays in memory and can be used until the application ends.
  EXPECT_EQ(auth.accessToken(), "tok-1");
  secrets->failing = false;
}

TEST_F(AuthProviderTest, OwnerRecordIsMigratedFromWhatOlderBuildsLeft) {
  using Prefs = std::map<std::string, PreferenceValue, std::less<>>;
  // Preferences as found at a start, and the owner that must be on record afterwards.
  struct Case {
    const char* what;
    Prefs stored;
    std::optional<LocalDataOwner> owner;
  };
  // The account is part of these keys, between the colons and percent-encoded: %40 stands for @.
  const std::string annKey = "sync_cursor:ann%40example.com:tasks";
  const std::string boKey = "sync_full_resync:bo%40example.com:all";
  // An existing record of nobody wins over a stored e-mail. Without an e-mail, a guest flag or a
  // pending registration gives nobody, even beside sync keys. Otherwise the traces decide: one
  // address in the sync keys names the owner, while two addresses or a mere profile trace give an
  // account whose address is unknown. Unrelated keys such as the theme are no trace.
  const std::vector<Case> cases = {
      {"stored e-mail, no record",
       {{"auth_email", std::string(" Ann@Example.com")}},
       LocalDataOwner::account("ann@example.com")},
      {"stored e-mail, account record without e-mail",
       {{"auth_email", std::string("Ann@Example.com")}, {"local_data_belongs_to_account", true}},
       LocalDataOwner::account("ann@example.com")},
      {"stored e-mail, nobody's record",
       {{"auth_email", std::string("ann@example.com")}, {"local_data_belongs_to_account", false}},
       LocalDataOwner::none()},
      {"sync state of one account",
       {{annKey, std::string("2024-01-01T00:00:00.000Z")}},
       LocalDataOwner::account("ann@example.com")},
      {"sync state of two accounts",
       {{annKey, std::string("x")}, {boKey, std::string("x")}},
       LocalDataOwner::account(std::nullopt)},
      {"profile trace only",
       {{"account_display_name", std::string("Ann")}},
       LocalDataOwner::account(std::nullopt)},
      {"no traces", {{"theme_mode", int64_t{1}}}, LocalDataOwner::none()},
      {"guest flag",
       {{annKey, std::string("x")}, {"auth_guest_mode", true}},
       LocalDataOwner::none()},
      {"pending registration",
       {{annKey, std::string("x")}, {"auth_pending_registered_email", std::string("a@b.c")}},
       LocalDataOwner::none()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new store per row, set before the provider is made, so that the start sees just these
    // values.
    setPreferenceStore(std::make_shared<MemoryPreferenceStore>(c.stored));
    // The record is settled as part of the restore. The temporary provider lives until the end of
    // this statement, which covers the awaited task.
    awaitTask(makeProvider()->tryRestoreSession());
    EXPECT_EQ(AuthProvider::storedLocalDataOwner(), c.owner);
  }
  setPreferenceStore(prefs);
}

TEST_F(AuthProviderTest, MarkPasswordChosenOnlyTurnsTheFlagOn) {
  // The reply has no token_type, for which tokenTypeOrBearer() falls back to "Bearer".
  backend.on("POST", "/api/auth/login/code/verify",
             ScriptedResponse::json(
                 {{"user", {{"email", "a@b.c"}, {"has_password", false}}}, {"token", "t"}}));
  auto auth = makeProvider();
  ASSERT_TRUE(awaitTask(auth->verifyEmailCode("a@b.c", " 123 ")));
  EXPECT_FALSE(auth->hasPassword());
  EXPECT_EQ(auth->tokenTypeOrBearer(), "Bearer");
  // Sets the flag in memory and in the preferences, so a restart would know it too.
  auth->markPasswordChosen();
  EXPECT_TRUE(auth->hasPassword());
  EXPECT_EQ(prefs->getBool("auth_has_password"), true);
}

}  // namespace
}  // namespace quorvel::testing
