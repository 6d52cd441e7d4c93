/*
 * Runs Google sign-in, token refresh, calendar reads and event writes through real HTTP requests
 * to a scripted local backend. The fixture points the production classes at that backend through
 * relay(), signIn() and service(), and FakeBrowser plays the part of the user's browser by calling
 * the app's redirect address. A test scripts its answers first, drives a coroutine to its end with
 * awaitTask, then checks both the result and the requests the backend recorded. Sync tests also
 * look at the events left in a repository that lives in a temporary directory.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/common/async/spawn.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/repositories/events/events_repository.h"
#include "app/services/calendar/calendar_integrations_service.h"
#include "app/services/calendar/google/google_errors.h"
#include "app/services/calendar/google/google_oauth_desktop.h"
#include "app/services/http/http_client.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

LinkedCalendar calendarOf(std::string id, std::string name, bool selected = false,
                          bool writable = false) {
  LinkedCalendar calendar;
  calendar.id = std::move(id);
  calendar.name = std::move(name);
  calendar.isSelected = selected;
  calendar.supportsWrite = writable;
  return calendar;
}

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Turns %XX into the byte it names and '+' into a space, so "%20code-1%20" becomes " code-1 ". Two
// characters after '%' that are not hex digits make std::stoi throw, which fails the test.
std::string urlDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound asks for two characters after '%'. A '%' nearer the end than that is copied as it
    // stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      // Skips the two hex digits; the loop's own increment steps past the third character of the
      // escape.
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// Collects the decoded query values of an address. Splitting comes before decoding, so an encoded
// '&' or '=' stays inside its value. A repeated key keeps its last value, and an address without
// '?' gives an empty map.
std::map<std::string, std::string> queryOf(std::string_view url) {
  std::map<std::string, std::string> values;
  const size_t start = url.find('?');
  if (start == std::string_view::npos) return values;
  std::string_view rest = url.substr(start + 1);
  while (!rest.empty()) {
    const std::string_view pair = rest.substr(0, rest.find('&'));
    const size_t equals = pair.find('=');
    // For a pair without '=', equals is npos: substr then takes the whole pair as the key, and the
    // value is empty.
    values[urlDecoded(pair.substr(0, equals))] =
        equals == std::string_view::npos ? "" : urlDecoded(pair.substr(equals + 1));
    // The last pair has no '&' behind it, so the step is capped at what is left. With "a=1&b=2"
    // the first round removes 4 characters and the second min(3, 4) = 3; removing more than the
    // view holds would be undefined.
    rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
  }
  return values;
}

// A browser that follows Google's page straight back to the app: it requests each path (the
// redirect's path with a query built from the authorization address) in turn.
struct FakeBrowser {
  using Visit = std::function<std::string(const std::string& redirect, const std::string& state)>;
  std::vector<Visit> visits;
  // What the launcher reports back. When false, no visit is made at all.
  bool opens = true;
  // Recorded even when opens is false.
  std::string openedUrl;
  // One entry for each answered visit, in the order of visits; tests wait on its size to know how
  // far the browser has come.
  std::vector<int> statuses;

  // The returned function keeps a pointer to this object, so the browser has to outlive the
  // sign-in that holds the launcher.
  GoogleBrowserLauncher launcher() {
    return [this](std::string url) -> Task<bool> {
      openedUrl = url;
      // Spawned rather than awaited, so the launcher can report success while the visits are still
      // to come.
      if (opens) spawn(browse(url), "fake browser");
      co_return opens;
    };
  }

  // The address is taken by value because the coroutine runs on after the launcher's own copy is
  // gone. query.at throws when the authorization address lacks redirect_uri or state, so a
  // malformed address cannot pass as a quiet visit.
  Task<void> browse(std::string url) {
    const auto query = queryOf(url);
    for (const Visit& visit : visits) {
      HttpRequest request;
      request.url = visit(query.at("redirect_uri"), query.at("state"));
      request.allowLoopbackHttp = true;
      request.totalTimeout = 5s;
      auto response = co_await createHttpClient()->send(std::move(request));
      statuses.push_back(response->status());
      co_await response->readAll(1 << 16);
    }
  }
};

// Builds a visit to the redirect address with either the state the app sent or the word "forged".
// The extra text is appended as it is, so it must begin with '&' and already be percent-encoded:
// callback("&code=x", false) asks for "<redirect>?state=forged&code=x".
FakeBrowser::Visit callback(std::string extra, bool rightState = true) {
  return [extra, rightState](const std::string& redirect, const std::string& state) {
    return redirect + "?state=" + (rightState ? state : std::string("forged")) + extra;
  };
}

class GoogleCalendarHttpTest : public MainLoopTest {
 protected:
  // The adapters are registered before the store opens its directory, and the repository is
  // initialized last because it works on that store.
  void SetUp() override {
    registerVurnAdapters(store_);
    store_.init((dir_ / "vurn").string());
    repository_.init();
  }

  // The relay gets its session from the lambda: the pair ("session-1", "Bearer") ends up as the
  // header "Bearer session-1", and std::nullopt stands for a user who is signed out of the app.
  // Only signedIn is captured, by value, so the relay does not depend on the fixture for it.
  std::shared_ptr<GoogleTokenRelay> relay(bool signedIn = true) {
    return std::make_shared<GoogleTokenRelay>(
        nullptr, backend_.url("api/"),
        [signedIn]() -> Task<std::optional<std::pair<std::string, std::string>>> {
          if (!signedIn) co_return std::nullopt;
          co_return std::pair<std::string, std::string>("session-1", "Bearer");
        });
  }

  std::unique_ptr<GoogleCalendarAuthService> signIn(std::string clientId = "desktop.apps",
                                                    bool signedIn = true) {
    DesktopGoogleAuthOptions options;
    options.clientId = std::move(clientId);
    // Nothing here requests this address. It only travels to the launcher, where FakeBrowser reads
    // its query and goes straight to the redirect.
    options.authorizationEndpoint = "https://accounts.test/auth";
    options.launchInBrowser = browser_.launcher();
    // Kept short because the case with only a forged callback has to wait until this time has run
    // out.
    options.callbackWait = 400ms;
    options.relay = relay(signedIn);
    return createGoogleCalendarAuthService(std::move(options));
  }

  // Relay and calendar API both lead to backend_, the relay below "api/" and the API at the root,
  // so one list of recorded requests covers both. Tests that don't link an account leave auth
  // null.
  CalendarIntegrationsService service(std::shared_ptr<GoogleCalendarAuthService> auth = nullptr) {
    GoogleCalendarSettings google;
    google.auth = std::move(auth);
    google.relay = relay();
    google.apiBaseUrl = backend_.baseUrl();
    return CalendarIntegrationsService(nullptr, {}, std::move(google));
  }

  static LinkedCalendarAccount googleAccount(std::vector<LinkedCalendar> calendars) {
    LinkedCalendarAccount account;
    account.id = "google:me@example.org";
    account.providerKind = kCalendarProviderGoogle;
    account.displayName = "me@example.org";
    account.oauthClientId = "desktop.apps";
    account.accessToken = "old-access";
    account.refreshToken = "refresh-1";
    // An hour is well outside the two-minute refresh margin, so the stored token is used as it is
    // unless a test moves the expiry.
    account.accessTokenExpiresAt = DateTime::now().add(1h);
    account.calendars = std::move(calendars);
    return account;
  }

  // Each inner pair of a string and a value makes nlohmann::json build an object here. The times
  // are relative to now, one hour long and a day ahead, so the event is an upcoming one whenever
  // the test runs.
  static nlohmann::json event(const std::string& id, const std::string& title) {
    return {{"id", id},
            {"summary", title},
            {"start", {{"dateTime", DateTime::now().add(24h).toUtc().toIso8601String()}}},
            {"end", {{"dateTime", DateTime::now().add(25h).toUtc().toIso8601String()}}}};
  }

  // The names of what the repository still returns, which is how the tests see that a deleted
  // event is gone or a kept one has stayed.
  std::vector<std::string> liveNames() {
    std::vector<std::string> names;
    for (const auto& stored : repository_.getAllEvents()) names.push_back(stored->name);
    return names;
  }

  FakeBackend backend_;
  FakeBrowser browser_;
  TempDir dir_;
  vurn::VurnImpl store_;
  // Declared after store_ and dir_, so it is built on a store that already exists and is destroyed
  // before either of them.
  EventsRepository repository_{store_};
};

// Four visits show which callback counts: another path and a wrong state get 404, the first
// callback with the right state wins, and a later one is still answered with 200 but its code is
// not exchanged.
TEST_F(GoogleCalendarHttpTest, SignInTakesTheFirstMatchingCallbackAndExchangesItsCode) {
  backend_.on("POST", "/api/integrations/google-calendar/token", [](const RecordedRequest&) {
    ScriptedResponse answer = ScriptedResponse::json(
        {{"access_token", " at-1 "}, {"refresh_token", "rt-1"}, {"expires_in", 3599.9}});
    answer.delayBeforeReply = 200ms;  // the second callback comes while it exchanges
    return answer;
  });
  browser_.visits = {[](const std::string& redirect, const std::string&) {
                       // Cutting at "/oauth" leaves scheme, host and port, so this visit reaches
                       // the app's listener on a path that is not the callback.
                       return redirect.substr(0, redirect.find("/oauth")) + "/favicon.ico";
                     },
                     callback("&code=forged", false), callback("&code=%20code-1%20"),
                     callback("&code=code-2")};
  const DateTime before = DateTime::now();
  // The service returned by signIn() is a temporary that lives to the end of this statement, and
  // so until awaitTask has finished.
  const GoogleOAuthResult result = awaitTask(signIn()->authenticate());
  ASSERT_EQ(result.status, GoogleOAuthStatus::success) << result.error.value_or("");
  // The sign-in can finish before the browser has noted its last answer, so the main loop has to
  // run on until all four statuses are there.
  ASSERT_TRUE(runMainLoopUntil([&] { return browser_.statuses.size() == 4; }));
  EXPECT_THAT(browser_.statuses, ElementsAre(404, 404, 200, 200));
  EXPECT_EQ(result.tokens->clientId, "desktop.apps");
  EXPECT_EQ(result.tokens->accessToken, "at-1");
  EXPECT_EQ(result.tokens->refreshToken, "rt-1");
  const auto lifetime = result.tokens->accessTokenExpiresAt->difference(before);
  // The reply is held back for 200 ms, so an expiry counted from its arrival lies about 0.2 +
  // 3599.9 = 3600.1 seconds after before. A lifetime cut to 3599 seconds would fall short. The
  // upper bound leaves about five seconds for a slow run.
  EXPECT_GE(lifetime, 3600s);
  EXPECT_LT(lifetime, 3605s);

  const auto sent = queryOf(browser_.openedUrl);
  // rfind with position 0 can match only at the start, which makes this a prefix check.
  EXPECT_EQ(browser_.openedUrl.rfind("https://accounts.test/auth?client_id=desktop.apps&", 0), 0U);
  EXPECT_THAT(sent.at("redirect_uri"),
              ::testing::MatchesRegex("http://127\\.0\\.0\\.1:[0-9]+/oauth/google-calendar"));
  const auto exchanges = backend_.requestsTo("/api/integrations/google-calendar/token");
  // A single exchange, although two callbacks carried the right state.
  ASSERT_EQ(exchanges.size(), 1U);
  EXPECT_EQ(exchanges[0].header("Authorization"), "Bearer session-1");
  const nlohmann::json body = exchanges[0].json();
  // nlohmann::json sorts its keys, so "client" and "code" lead the dump whatever order they were
  // sent in. The 36 characters end at the comma after the code, which has lost the spaces the
  // callback put around it.
  EXPECT_EQ(body.dump().substr(0, 36), R"({"client":"desktop","code":"code-1",)");
  EXPECT_EQ(body["redirectUri"], sent.at("redirect_uri"));
  // Ties both halves of the sign-in together: the verifier sent to the relay must hash to the
  // challenge that was in the browser's address.
  EXPECT_EQ(buildGoogleCodeChallenge(body["codeVerifier"]), sent.at("code_challenge"));
  EXPECT_EQ(sent.at("code_challenge_method"), "S256");
}

// Each row is a whole sign-in that must end without tokens. A refusal by the user and a timeout
// count as cancelled; another error, a blank code or a browser that does not open count as failed.
TEST_F(GoogleCalendarHttpTest, SignInEndsWithoutTokensInEveryOtherCase) {
  const struct {
    const char* name;
    std::vector<FakeBrowser::Visit> visits;
    bool opens;
    GoogleOAuthStatus status;
    std::string error;
  } cases[] = {
      {"denied",
       {callback("&error=access_denied")},
       true,
       GoogleOAuthStatus::cancelled,
       "access_denied"},
      {"google error",
       {callback("&error=server_error")},
       true,
       GoogleOAuthStatus::failed,
       "server_error"},
      {"no code",
       {callback("&code=%20")},
       true,
       GoogleOAuthStatus::failed,
       "Google sign-in did not return an authorization code."},
      {"forged only",
       {callback("&code=x", false)},
       true,
       GoogleOAuthStatus::cancelled,
       "Google sign-in timed out."},
      {"no browser", {}, false, GoogleOAuthStatus::failed, "Google sign-in could not be opened."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, so a launcher made from browser_ points at the same object while the
    // previous row's address and statuses are cleared.
    browser_ = FakeBrowser();
    browser_.visits = c.visits;
    browser_.opens = c.opens;
    const GoogleOAuthResult result = awaitTask(signIn()->authenticate());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error.value_or(""), c.error);
    EXPECT_FALSE(result.tokens);
    // Waits until each visit of this row has its status before the next row replaces browser_,
    // since browse works on that object's members.
    runMainLoopUntil([&] { return browser_.statuses.size() == c.visits.size(); });
  }
  // None of the rows yields a usable code, so the relay must not have been asked for an exchange.
  EXPECT_THAT(backend_.requests(), IsEmpty());

  // A client id of only spaces counts as missing.
  const GoogleOAuthResult unconfigured = awaitTask(signIn(" ")->authenticate());
  EXPECT_EQ(unconfigured.status, GoogleOAuthStatus::configurationMissing);
  EXPECT_EQ(awaitTask(signIn("desktop.apps", false)->authenticate()).status,
            GoogleOAuthStatus::accountRequired);
  EXPECT_TRUE(browser_.openedUrl.empty() || browser_.visits.empty());
}

// Each row queues one answer of the relay and makes one exchange. A 401 and a 503 have fixed
// texts, so "nope" is not shown, while a 400 passes on the relay's own error. The last two rows
// give no error status and fail on their content: a missing refresh token, and an array in place
// of an object.
TEST_F(GoogleCalendarHttpTest, RelayAnswersBecomeResults) {
  const PendingGoogleOAuthRequest request{"desktop.apps", "http://127.0.0.1:1/oauth", "v", "s"};
  const struct {
    ScriptedResponse answer;
    std::string error;
  } refusals[] = {
      {ScriptedResponse::json({{"error", "nope"}}, 401),
       "Sign in again before linking a calendar."},
      {ScriptedResponse::json({}, 503), "Google Calendar is not configured on the server."},
      {ScriptedResponse::json({{"error", "Code already used."}}, 400), "Code already used."},
      {ScriptedResponse::text("oops", 500), "Google sign-in failed."},
      {ScriptedResponse::json({{"access_token", "a"}}),
       "Google authentication did not return the required tokens."},
      {ScriptedResponse::json({1}), "Google sign-in returned an unreadable response."},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.error);
    backend_.enqueue("POST", "/api/integrations/google-calendar/token", c.answer);
    // The relay is built signed out, so the exchange goes out without a session; the check after
    // the loop relies on that.
    const GoogleOAuthResult result = awaitTask(relay(false)->exchangeCode("c", request));
    EXPECT_EQ(result.status, GoogleOAuthStatus::failed);
    EXPECT_EQ(result.error, c.error);
  }
  // Signed out: nothing claims a session.
  EXPECT_FALSE(backend_.requests().back().hasHeader("Authorization"));
}

TEST_F(GoogleCalendarHttpTest, AccessTokensAreRefreshedTwoMinutesBeforeTheyExpire) {
  const std::string path = "/api/integrations/google-calendar/token/refresh";
  backend_.on("POST", path,
              ScriptedResponse::json({{"access_token", "fresh"}, {"expires_in", 3599.9}}));
  // Taken once for all rows. The 121-second row stays above the 120-second margin only while less
  // than a second passes before its check.
  const DateTime now = DateTime::now();
  const struct {
    std::optional<std::chrono::seconds> expiresIn;
    bool refreshed;
  } cases[] = {{119s, true}, {121s, false}, {std::nullopt, true}};
  for (const auto& c : cases) {
    LinkedCalendarAccount account = googleAccount({});
    // googleAccount sets an expiry an hour ahead; clearing it lets the std::nullopt row test an
    // unknown expiry, which is treated as due for refresh.
    account.accessTokenExpiresAt.reset();
    if (c.expiresIn) account.accessTokenExpiresAt = now.add(*c.expiresIn);
    const LinkedCalendarAccount fresh = awaitTask(relay()->ensureFreshAccessToken(account));
    EXPECT_EQ(fresh.accessToken, c.refreshed ? "fresh" : "old-access");
    // The relay's answer holds no refresh token, so the stored one has to survive the refresh.
    EXPECT_EQ(fresh.refreshToken, "refresh-1");
    if (c.refreshed) {
      // Measured from updatedAt rather than the clock, so the value is exact: 3599.9 seconds are
      // cut to 3599.
      EXPECT_EQ(fresh.accessTokenExpiresAt->difference(fresh.updatedAt), 3599s);
    }
  }
  EXPECT_EQ(backend_.requestsTo(path).back().body,
            R"({"client":"desktop","refreshToken":"refresh-1"})");

  // Without a lifetime the stored expiry stays; a refused grant loses the authorization.
  backend_.on("POST", path, ScriptedResponse::json({{"access_token", "fresher"}}));
  LinkedCalendarAccount account = googleAccount({});
  // 60 seconds lie inside the two-minute margin, so this account is due for a refresh as well.
  account.accessTokenExpiresAt = now.add(60s);
  EXPECT_EQ(awaitTask(relay()->ensureFreshAccessToken(account)).accessTokenExpiresAt,
            account.accessTokenExpiresAt);
  backend_.on("POST", path, ScriptedResponse::json({{"error", "invalid_grant"}}, 400));
  EXPECT_THROW(awaitTask(relay()->ensureFreshAccessToken(account)),
               GoogleAuthorizationLostException);
}

// The backend serves three pages and answers a request that has a sync token with 410. The first
// read must collect all three pages; the second starts from the cursor and has to fall back to the
// same full read.
TEST_F(GoogleCalendarHttpTest, AFullReadFollowsPagesAndAnExpiredCursorReadsInFull) {
  const std::string path = "/calendar/v3/calendars/team@group.calendar/events";
  backend_.on("GET", path, [&](const RecordedRequest& request) {
    // The recorded query comes without its '?', which queryOf needs to find the start.
    const auto query = queryOf("?" + request.query);
    if (query.contains("syncToken")) return ScriptedResponse::json({}, 410);
    const std::string page = query.contains("pageToken") ? query.at("pageToken") : "";
    if (page.empty()) {
      // The sync token on this first page must not win: the result is expected to hold the trimmed
      // "s3" of the last page.
      return ScriptedResponse::json(
          {{"items", {event("e1", "one")}}, {"nextPageToken", "p2"}, {"nextSyncToken", "early"}});
    }
    if (page == "p2")
      return ScriptedResponse::json({{"items", {event("e2", "two")}}, {"nextPageToken", "p3"}});
    return ScriptedResponse::json({{"items", {event("e3", "three")}}, {"nextSyncToken", " s3 "}});
  });
  const LinkedCalendar calendar = calendarOf("team@group.calendar", "Team", true, false);
  GoogleCalendarApi api(nullptr, backend_.baseUrl());
  const auto [start, end] = std::pair(DateTime::utc(2024, 1, 1), DateTime::utc(2025, 1, 1));
  GoogleCalendarChanges full =
      awaitTask(api.readCalendar(googleAccount({calendar}), calendar, start, end, start, end));
  EXPECT_TRUE(full.isFullRead);
  EXPECT_EQ(full.records.size(), 3U);
  EXPECT_EQ(full.nextSyncToken, "s3");
  const auto first = backend_.requestsTo(path);
  ASSERT_EQ(first.size(), 3U);
  // The whole query is compared, so the order of the parameters and the encoding of ':' as %3A are
  // fixed too.
  EXPECT_EQ(first[0].query,
            "singleEvents=true&showDeleted=true&maxResults=2500&timeMin=2024-01-01T00%3A00%3A00."
            "000Z&timeMax=2025-01-01T00%3A00%3A00.000Z");
  EXPECT_EQ(first[0].header("Authorization"), "Bearer old-access");

  // Empties the record so that the count below covers only the second read: one refused cursor
  // request and three pages make 4.
  backend_.clearRequests();
  // Stores "s3" and the window on the calendar, which is what makes the next read try the cursor
  // first.
  const LinkedCalendar cursor = calendarWithSyncState(calendar, full, start, end);
  full = awaitTask(api.readCalendar(googleAccount({cursor}), cursor, start, end, start, end));
  EXPECT_TRUE(full.isFullRead);
  const auto second = backend_.requestsTo(path);
  ASSERT_EQ(second.size(), 4U);
  EXPECT_THAT(second[0].query, HasSubstr("syncToken=s3"));
  EXPECT_THAT(second[1].query, HasSubstr("timeMin="));
}

// The backend accepts only "new-access", so the first request with "old-access" gets 401 and
// forces a refresh and one retry. Requests with the cursor "s1" get a change list instead of the
// full one, which drives the second pass.
TEST_F(GoogleCalendarHttpTest, APassRetriesOnceAfter401AndAppliesIncrementalCancellations) {
  const std::string path = "/calendar/v3/calendars/primary/events";
  backend_.on("POST", "/api/integrations/google-calendar/token/refresh",
              ScriptedResponse::json({{"access_token", "new-access"}, {"expires_in", 3600}}));
  backend_.on("GET", path, [&](const RecordedRequest& request) {
    if (request.header("Authorization") != "Bearer new-access") {
      return ScriptedResponse::json({{"error", {{"message", "Invalid Credentials"}}}}, 401);
    }
    if (request.query.find("syncToken=s1") != std::string::npos) {
      return ScriptedResponse::json(
          {{"items",
            {{{"id", "series_1"}, {"status", "cancelled"}, {"recurringEventId", "series"}},
             event("e3", "three")}},
           {"nextSyncToken", "s2"}});
    }
    return ScriptedResponse::json(
        {{"items", {event("e1", "one"), event("series_1", "weekly"), event("series_2", "weekly")}},
         {"nextSyncToken", "s1"}});
  });
  LinkedCalendar primary = calendarOf("primary", "Me", true, true);
  // Not selected, and the backend has no events scripted for it; the pass is expected to succeed
  // on the selected calendar alone.
  LinkedCalendar hidden = calendarOf("hidden", "Hidden", false, false);
  auto account = std::make_shared<LinkedCalendarAccount>(googleAccount({primary, hidden}));
  CalendarIntegrationsService calendars = service();

  LinkedCalendarSyncResult result =
      awaitTask(calendars.syncLinkedCalendars({account}, repository_));
  ASSERT_EQ(result.status, LinkedCalendarSyncStatus::success);
  EXPECT_FALSE(result.failure);
  EXPECT_EQ(result.created, 3U);
  ASSERT_EQ(result.changedAccounts.size(), 1U);
  const LinkedCalendarAccount& changed = result.changedAccounts[0];
  EXPECT_EQ(changed.accessToken, "new-access");
  EXPECT_EQ(changed.calendars[0].syncToken, "s1");
  // The refused request and its retry.
  EXPECT_EQ(backend_.requestsTo(path).size(), 2U);

  // The next pass reads what changed since: one instance of the series is gone, one event came.
  result = awaitTask(calendars.syncLinkedCalendars(
      {std::make_shared<LinkedCalendarAccount>(changed)}, repository_));
  ASSERT_EQ(result.status, LinkedCalendarSyncStatus::success);
  EXPECT_EQ(result.created, 1U);
  EXPECT_EQ(result.deleted, 1U);
  // Cancelling series_1 removes that instance only, so one of the two "weekly" events remains.
  EXPECT_THAT(liveNames(), ::testing::UnorderedElementsAre("one", "weekly", "three"));
  ASSERT_EQ(result.changedAccounts.size(), 1U);
  EXPECT_EQ(result.changedAccounts[0].calendars[0].syncToken, "s2");
}

// A first pass stores an event while the token is good. The second pass starts with an expired
// token whose refresh is refused: the account must come back without tokens and with the time it
// lost its authorization, and the stored event must stay.
TEST_F(GoogleCalendarHttpTest, ARefusedGrantMarksTheAccountAndKeepsItsEvents) {
  backend_.on("GET", "/calendar/v3/calendars/primary/events",
              ScriptedResponse::json({{"items", {event("e1", "one")}}}));
  auto account = std::make_shared<LinkedCalendarAccount>(
      googleAccount({calendarOf("primary", "Me", true, false)}));
  CalendarIntegrationsService calendars = service();
  ASSERT_EQ(awaitTask(calendars.syncLinkedCalendars({account}, repository_)).status,
            LinkedCalendarSyncStatus::success);

  backend_.on(
      "POST", "/api/integrations/google-calendar/token/refresh",
      ScriptedResponse::json({{"error", "invalid_grant"}, {"error_description", "Revoked."}}, 400));
  // A copy, so the account given to the first pass is left as it was.
  auto expired = std::make_shared<LinkedCalendarAccount>(*account);
  expired->accessTokenExpiresAt = DateTime::now();
  const LinkedCalendarSyncResult result =
      awaitTask(calendars.syncLinkedCalendars({expired}, repository_));
  EXPECT_EQ(result.status, LinkedCalendarSyncStatus::failed);
  ASSERT_TRUE(result.failure);
  EXPECT_EQ(result.failure->kind(), CalendarFailureKind::authorizationLost);
  // The text comes from error_description, which is preferred to the bare code in "error".
  EXPECT_EQ(result.failure->message(), "Revoked.");
  EXPECT_EQ(result.failure->accountName(), "me@example.org");
  ASSERT_EQ(result.changedAccounts.size(), 1U);
  EXPECT_TRUE(result.changedAccounts[0].accessToken.empty());
  EXPECT_TRUE(result.changedAccounts[0].refreshToken.empty());
  EXPECT_TRUE(result.changedAccounts[0].authorizationLostAt);
  EXPECT_THAT(liveNames(), ElementsAre("one"));
}

// Stands in for the browser sign-in where a test is about what follows it: authenticate() succeeds
// at once with fixed tokens and no expiry time.
class TokensSignIn final : public GoogleCalendarAuthService {
 public:
  Task<GoogleOAuthResult> authenticate() override {
    co_return GoogleOAuthResult{GoogleOAuthStatus::success,
                                GoogleOAuthTokens{"desktop.apps", "at", "rt", std::nullopt},
                                std::nullopt};
  }
  Task<std::optional<GoogleOAuthResult>> completePendingAuthenticationIfPresent() override {
    co_return std::nullopt;
  }
};

// The calendars are spread over three pages and out of order, so the result shows how they are
// merged, named and sorted. The account's id comes from the primary calendar's id, trimmed and in
// lower case, while the calendar itself keeps its capitals.
TEST_F(GoogleCalendarHttpTest, LinkingReadsEveryPageOfTheCalendarList) {
  const std::string path = "/calendar/v3/users/me/calendarList";
  backend_.on("GET", path, [](const RecordedRequest& request) {
    if (request.query.empty()) {
      return ScriptedResponse::json(
          {{"items", {{{"id", "work@x"}, {"summary", "Work"}, {"accessRole", "reader"}}}},
           {"nextPageToken", "2"}});
    }
    if (request.query == "pageToken=2") {
      return ScriptedResponse::json({{"items",
                                      {{{"id", " Me@Example.org "},
                                        {"summary", "Me"},
                                        {"primary", true},
                                        {"accessRole", "owner"}}}},
                                     {"nextPageToken", "3"}});
    }
    // summaryOverride takes the place of summary, and " Writer " still grants writing despite its
    // spaces and capital.
    return ScriptedResponse::json({{"items",
                                    {{{"id", "birthdays"},
                                      {"summary", "B"},
                                      {"summaryOverride", "Anniversaries"},
                                      {"accessRole", " Writer "}}}}});
  });
  CalendarIntegrationsService calendars = service(std::make_shared<TokensSignIn>());
  CalendarLinkResult result = awaitTask(calendars.linkGoogleAccount({}));
  ASSERT_EQ(result.status, CalendarLinkStatus::success);
  const LinkedCalendarAccount& account = *result.account;
  EXPECT_EQ(account.id, "google:me@example.org");
  EXPECT_EQ(account.displayName, "me@example.org");
  EXPECT_EQ(account.refreshToken, "rt");
  ASSERT_EQ(account.calendars.size(), 3U);
  // Gathers the compared fields in one list, so that a single check covers the order of the
  // calendars as well as their values.
  std::vector<std::tuple<std::string, std::string, bool, bool>> calendars3;
  for (const LinkedCalendar& c : account.calendars) {
    calendars3.emplace_back(c.id, c.name, c.isSelected, c.supportsWrite);
    EXPECT_GE(*c.colorKey, 1);
    EXPECT_LE(*c.colorKey, 12);
  }
  EXPECT_THAT(calendars3, ElementsAre(std::tuple("Me@Example.org", "Me", true, true),
                                      std::tuple("birthdays", "Anniversaries", false, true),
                                      std::tuple("work@x", "Work", false, false)));

  // Linking again keeps what the user chose; a deselected primary stays deselected.
  auto linked = std::make_shared<LinkedCalendarAccount>(account);
  // The indexes follow the order checked above: 0 is the primary calendar and 2 is "Work".
  linked->calendars[0].isSelected = false;
  linked->calendars[2].isSelected = true;
  linked->calendars[2].colorKey = 7;
  result = awaitTask(calendars.linkGoogleAccount({linked}));
  ASSERT_EQ(result.status, CalendarLinkStatus::success);
  EXPECT_FALSE(result.account->calendars[0].isSelected);
  EXPECT_TRUE(result.account->calendars[2].isSelected);
  EXPECT_EQ(result.account->calendars[2].colorKey, 7);

  // array() spells out an empty list, which a plain {} would not give.
  backend_.on("GET", path, ScriptedResponse::json({{"items", nlohmann::json::array()}}));
  result = awaitTask(calendars.linkGoogleAccount({}));
  EXPECT_EQ(result.status, CalendarLinkStatus::failed);
  EXPECT_EQ(result.failure->reason(), CalendarFailureReason::googleNoCalendars);
}

// Create, update and delete each meet a different answer. A refused write must come back as a
// failure with the server's message and the account's name, not as an exception.
TEST_F(GoogleCalendarHttpTest, WritesSendTheEventAndReportRefusals) {
  const LinkedCalendar calendar = calendarOf("primary", "Me", true, true);
  CalendarIntegrationsService calendars = service();
  backend_.on("POST", "/calendar/v3/calendars/primary/events",
              ScriptedResponse::json(event("new-1", "Review")));
  GoogleEventFields fields;
  fields.name = "Review";
  fields.startAt = DateTime::now().add(24h);
  fields.endAt = DateTime::now().add(25h);
  ExternalCalendarMutationResult created =
      awaitTask(calendars.createExternalEvent(googleAccount({calendar}), calendar, fields));
  ASSERT_EQ(created.status, ExternalCalendarMutationStatus::success);
  EXPECT_EQ(created.record->sourceEventId, "new-1");

  // sourceEventId is the last part of the address for both the update and the delete, so it has to
  // equal the id the backend gave.
  EventItem stored;
  stored.sourceEventId = "new-1";
  stored.name = "Review";
  stored.startAt = fields.startAt;
  stored.endAt = fields.endAt;
  backend_.on("PATCH", "/calendar/v3/calendars/primary/events/new-1",
              ScriptedResponse::json({{"error", {{"message", "Precondition Failed"}}}}, 412));
  ExternalCalendarMutationResult conflict =
      awaitTask(calendars.updateExternalEvent(googleAccount({calendar}), calendar, stored));
  EXPECT_EQ(conflict.status, ExternalCalendarMutationStatus::failed);
  EXPECT_FALSE(conflict.account);
  EXPECT_EQ(conflict.failure->kind(), CalendarFailureKind::refused);
  EXPECT_EQ(conflict.failure->message(), "Precondition Failed");
  EXPECT_EQ(conflict.failure->accountName(), "me@example.org");

  backend_.on("DELETE", "/calendar/v3/calendars/primary/events/new-1",
              ScriptedResponse::text("", 410));
  // The body is empty, so the message falls back to the status code.
  EXPECT_EQ(awaitTask(calendars.deleteExternalEvent(googleAccount({calendar}), calendar, stored))
                .failure->message(),
            "HTTP 410");
  // Without supportsWrite the delete is reported as unsupported, and the backend has no answer
  // scripted for this calendar.
  const LinkedCalendar readOnly = calendarOf("holidays", "Holidays", true, false);
  EXPECT_EQ(
      awaitTask(calendars.deleteExternalEvent(googleAccount({readOnly}), readOnly, stored)).status,
      ExternalCalendarMutationStatus::unsupported);
}

}  // namespace
}  // namespace quorvel::testing
