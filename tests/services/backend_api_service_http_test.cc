/*
 * Runs a BackendApiService over HTTP against a FakeBackend and checks both ends of the exchange. A
 * test scripts a reply for a method and path, awaits the request's task, then compares the outcome
 * with the requests the backend recorded. Failures are read through failureOf, mostly as a
 * CommonRepositoryException with a key, status code and body. JSON calls, downloads and uploads
 * turn the same kind of bad reply into different errors, so their expectations are kept apart. The
 * hook for 401 replies runs later on the main loop, so tests call settle() before they look at
 * hookTokens.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/common/async/delay.h"
#include "app/common/async/when_all.h"
#include "app/common/debug_log.h"
#include "app/common/idle_holds.h"
#include "app/common/locale/app_locale.h"
#include "app/services/backend_api_service.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/repository_failure.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The language override and the hook are static state shared by the whole process. SetUp installs
// both and TearDown removes both, so no test depends on what an earlier one left behind.
class BackendApiServiceTest : public MainLoopTest {
 protected:
  void SetUp() override {
    AppLocale::setLanguageOverride("fr");
    // The lambda holds a pointer to this fixture, so it must not stay installed after the fixture
    // is gone.
    BackendApiService::unauthorizedTokenHook = [this](const std::string& token) {
      hookTokens.push_back(token);
    };
  }
  void TearDown() override {
    // Cleared before the base class tears down and before hookTokens is destroyed; a hook left
    // installed would push into a dead vector.
    BackendApiService::unauthorizedTokenHook = nullptr;
    AppLocale::setLanguageOverride(std::nullopt);
    MainLoopTest::TearDown();
  }

  // Lets a scheduled hook run.
  void settle() { drainMainLoop(); }

  // Must stay declared before api: members are initialised in order, and api takes its address
  // from the running backend.
  FakeBackend backend;
  BackendApiService api{backend.baseUrl() + "api"};
  // Tokens handed to the hook, in call order. They may arrive after the request's own task has
  // finished.
  std::vector<std::string> hookTokens;
};

TEST_F(BackendApiServiceTest, JsonRequestsCarryTheCommonHeadersAndTheTrimmedToken) {
  backend.on("POST", "/api/sync/tasks", ScriptedResponse::json({{"ok", true}}));
  backend.on("GET", "/api/auth/me", ScriptedResponse::json({{"email", "a@b.c"}}));

  // Token and type are both trimmed, and a type that is blank after trimming falls back to Bearer,
  // so "  tok  " with " " goes out as "Bearer tok".
  OrderedJson reply = awaitTask(api.postJson("/api/sync/tasks", OrderedJson{{"b", 1}, {"a", 2}},
                                             {.bearerToken = "  tok  ", .tokenType = " "}));
  EXPECT_EQ(reply, OrderedJson({{"ok", true}}));
  // Three spaces trim to nothing, which counts as having no token, so the type "Token" is not sent
  // either.
  awaitTask(api.getJson("api/auth/me", "   ", 5s, "Token"));

  auto requests = backend.requests();
  // An assertion rather than an expectation, because the checks below index into the vector.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_EQ(requests[0].header("Accept-Language"), "fr");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok");
  // The body was built with "b" before "a", so a serializer that sorted its keys would fail here.
  EXPECT_EQ(requests[0].body, R"({"b":1,"a":2})") << "keys keep their order";
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_FALSE(requests[1].hasHeader("Content-Type"));
  EXPECT_FALSE(requests[1].hasHeader("Authorization")) << "a blank token is not sent";
  EXPECT_EQ(requests[1].header("Accept-Language"), "fr");
}

// Needs no backend, because buildApiUri only builds a string.
TEST(BackendApiPathTest, PathsResolveAgainstBasesWithAndWithoutAnApiSegment) {
  struct Case {
    std::string base;
    std::string path;
    std::string url;
  };
  // A leading "api/" of the path is dropped when the base already ends in such a segment, so it
  // does not appear twice. The base's segment matches in either case, the path's only in lower
  // case: "/v2/API" with "/api/sync/tasks" gives "/v2/API/sync/tasks", while "Api/sync" is kept
  // whole. A base ending in "/v1" has no such segment, so the path stays as it is. Surrounding
  // spaces and a leading slash make no difference, and a blank base falls back to a built-in one.
  const std::vector<Case> cases = {
      {"https://h.example/api/", "api/sync/tasks", "https://h.example/api/sync/tasks"},
      {"https://h.example/api/", "/api/sync/tasks", "https://h.example/api/sync/tasks"},
      {"https://h.example/api/", "sync/tasks", "https://h.example/api/sync/tasks"},
      {"https://h.example/api", " /api/sync/tasks ", "https://h.example/api/sync/tasks"},
      {"https://h.example/v2/API", "/api/sync/tasks", "https://h.example/v2/API/sync/tasks"},
      {"https://h.example/API/", "Api/sync", "https://h.example/API/Api/sync"},
      {"https://h.example/v1", "api/sync/tasks", "https://h.example/v1/api/sync/tasks"},
      {"https://h.example", "/api/sync/tasks", "https://h.example/api/sync/tasks"},
      {"https://h.example/api/", "api/sync/files/download?id=7",
       "https://h.example/api/sync/files/download?id=7"},
      {"  ", "api/x", "https://api.quorvel.app/api/x"},
      // The base's path is compared as written, not decoded.
      {"https://h.example/%61pi/", "api/x", "https://h.example/%61pi/api/x"},
      {"https://h.example/api?x=1", "/api/sync", "https://h.example/sync"},
  };
  for (const Case& c : cases) {
    BackendApiService api(c.base);
    EXPECT_EQ(api.buildApiUri(c.path), c.url) << c.base << " + " << c.path;
  }
}

TEST_F(BackendApiServiceTest, RequestsReachTheNormalisedPath) {
  backend.on("GET", "/api/sync/tasks", ScriptedResponse::json({{"n", 1}}));
  // This base has no "api" segment, so the path has to bring it; the fixture's api has one and
  // accepts both spellings. The three calls therefore meet at one path.
  BackendApiService root(backend.baseUrl());
  awaitTask(api.getJson("/api/sync/tasks", std::nullopt));
  awaitTask(api.getJson("sync/tasks", std::nullopt));
  awaitTask(root.getJson("api/sync/tasks", std::nullopt));
  EXPECT_EQ(backend.requestsTo("/api/sync/tasks").size(), 3u);
}

// Each case sends the same POST and differs only in the reply, so a difference in the error comes
// from the reply alone.
TEST_F(BackendApiServiceTest, FailuresMapToTheirErrorKeys) {
  struct Case {
    const char* name;
    ScriptedResponse response;
    std::optional<std::string> key;  // none: success
    // Empty when the error carries no status, which is also the case for replies that arrived with
    // one but could not be used as a JSON object.
    std::optional<int> status;
    std::optional<OrderedJson> body;
  };
  ScriptedResponse dropped;
  dropped.closeBeforeReply = true;
  // Neither text is taken as a key here, neither "x" nor the sentence, so the generic
  // requestFailed is used. The body is still handed on unchanged.
  const OrderedJson sentence = {{"message_key", "x"}, {"message", "Something went wrong."}};
  const OrderedJson camel = {{"messageKey", "emailTaken"}, {"message", "no"}};
  // A message_key that is not a string is passed over, and "A1" in message does not qualify as a
  // key either.
  const OrderedJson number = {{"message_key", 7}, {"message", "A1"}};
  auto reply = [](const OrderedJson& body, int status) {
    return ScriptedResponse::text(body.dump(), status, "application/json");
  };
  // The body is judged before the status. Text that does not parse gives backendUnavailable, and
  // JSON that is not an object gives invalidBackendResponse, whether the status is 200 or 400.
  // With an object, the key comes from message_key, messageKey or message. An empty body counts as
  // an empty object, so it succeeds with 204 and is requestFailed with 500, but a body of two
  // spaces is not empty and is refused.
  const std::vector<Case> cases = {
      {"empty 500", ScriptedResponse::text("", 500, "application/json"), "requestFailed", 500,
       OrderedJson::object()},
      {"html 500",
       ScriptedResponse::text("<html>oops</html>", 500, "text/html"),
       "backendUnavailable",
       {},
       {}},
      {"list 200",
       ScriptedResponse::text("[1,2]", 200, "application/json"),
       "invalidBackendResponse",
       {},
       {}},
      {"list 400",
       ScriptedResponse::text("[]", 400, "application/json"),
       "invalidBackendResponse",
       {},
       {}},
      {"string 200",
       ScriptedResponse::text("\"ok\"", 200, "application/json"),
       "invalidBackendResponse",
       {},
       {}},
      {"trimmed key", ScriptedResponse::json({{"message_key", " invalidCode "}}, 422),
       "invalidCode", 422, OrderedJson{{"message_key", " invalidCode "}}},
      {"sentence", reply(sentence, 400), "requestFailed", 400, sentence},
      {"camel key", reply(camel, 409), "emailTaken", 409, camel},
      {"message key", ScriptedResponse::json({{"message", "rateLimited"}}, 429), "rateLimited", 429,
       OrderedJson{{"message", "rateLimited"}}},
      {"not a key", reply(number, 400), "requestFailed", 400, number},
      {"bad utf-8",
       ScriptedResponse::text("{\"a\":\"\xff\"}", 200, "application/json"),
       "backendUnavailable",
       {},
       {}},
      {"blank body",
       ScriptedResponse::text("  ", 200, "application/json"),
       "backendUnavailable",
       {},
       {}},
      {"dropped", dropped, "backendUnavailable", {}, {}},
      {"empty 204", ScriptedResponse::text("", 204, "application/json"), {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripting the same route again replaces the previous case's reply; the loop relies on that.
    backend.on("POST", "/api/thing", c.response);
    // Success without content still yields an object, so callers can read fields without checking
    // for null.
    if (!c.key) {
      EXPECT_EQ(awaitTask(api.postJson("api/thing", OrderedJson::object())), OrderedJson::object());
      continue;
    }
    CommonRepositoryException error = failureOf(api.postJson("api/thing", OrderedJson::object()));
    EXPECT_EQ(error.key(), c.key);
    // The error's text is the key itself, not the server's wording.
    EXPECT_EQ(error.message(), *c.key);
    EXPECT_EQ(error.statusCode(), c.status);
    EXPECT_EQ(error.body(), c.body);
  }
}

TEST_F(BackendApiServiceTest, UnreachableServerIsBackendUnavailable) {
  BackendApiService nowhere("http://127.0.0.1:1/api/");  // nothing listens on port 1
  EXPECT_EQ(failureOf(nowhere.getJson("api/x", std::nullopt)).key(), "backendUnavailable");
}

// The hook reports that a session's token was refused. A 401 from a sign-in or app-lock endpoint
// does not say that about the session, so it must not trigger the hook.
TEST_F(BackendApiServiceTest, UnauthorizedHookRunsOnlyForTokensOutsideSessionEndpoints) {
  // The wildcard answers every path with 401, so whether the hook runs depends on the path and the
  // token alone.
  backend.on("POST", "*", ScriptedResponse::json({{"message_key", "unauthorized"}}, 401));
  struct Case {
    std::string path;
    std::optional<std::string> token;
    bool hook;
  };
  // The hook gets the trimmed token, "tok1" for " tok1 ". The exempt paths are recognised with or
  // without "api/" in front, and by prefix rather than by whole segment: "app-lockout" is exempt
  // because it begins with "app-lock".
  const std::vector<Case> cases = {
      {"api/sync/tasks", " tok1 ", true}, {"api/sync/tasks", std::nullopt, false},
      {"api/sync/tasks", "  ", false},    {"api/auth/login/password", "tok2", false},
      {"/auth/me", "tok3", false},        {"api/app-lock/verify", "tok4", false},
      {"app-lockout", "tok5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The vector is shared by all cases, so a token from the case before would be counted again.
    hookTokens.clear();
    CommonRepositoryException error =
        failureOf(api.postJson(c.path, OrderedJson::object(), {.bearerToken = c.token}));
    EXPECT_EQ(error.key(), "unauthorized");
    EXPECT_EQ(error.statusCode(), 401);
    // Needed for the negative cases above all: without it the vector could be empty merely because
    // the hook had not had its turn.
    settle();
    if (c.hook) {
      EXPECT_THAT(hookTokens, ElementsAre("tok1"));
    } else {
      EXPECT_TRUE(hookTokens.empty());
    }
  }
}

TEST_F(BackendApiServiceTest, UnauthorizedReplyThatIsNotAnObjectDoesNotRunTheHook) {
  // Queued replies are used up in order, so the first request gets the list and the second the
  // page.
  backend.enqueue("GET", "/api/a", ScriptedResponse::text("[]", 401, "application/json"));
  backend.enqueue("GET", "/api/a", ScriptedResponse::text("<html/>", 401, "text/html"));
  EXPECT_EQ(failureOf(api.getJson("api/a", "tok")).key(), "invalidBackendResponse");
  EXPECT_EQ(failureOf(api.getJson("api/a", "tok")).key(), "backendUnavailable");
  // Both replies were 401 to a request with a token, yet a JSON call runs the hook only once the
  // body has been read as an object.
  settle();
  EXPECT_TRUE(hookTokens.empty());
}

TEST_F(BackendApiServiceTest, TimeOutsFire) {
  // Three seconds is far beyond the limits that have to catch it, so a slow machine does not
  // change the result.
  ScriptedResponse stall = ScriptedResponse::json({{"late", true}});
  stall.delayBeforeReply = 3s;
  backend.on("GET", "/api/stall", stall);
  backend.on("POST", "/api/stall", stall);

  ScriptedResponse slowBody;
  slowBody.chunks = {"{\"a\"", ":", "1}"};
  // Two gaps of 150 ms make the body take at least 300 ms. That is too long for a 200 ms limit on
  // the whole exchange, fine for a 1000 ms stall limit, and too long between chunks for a 50 ms
  // one.
  slowBody.delayBetweenChunks = 150ms;
  backend.on("POST", "/api/slow", slowBody);

  // Whole exchange, up to the last byte of the body.
  EXPECT_EQ(failureOf(api.getJson("api/stall", std::nullopt, 200ms)).key(), "requestTimedOut");
  EXPECT_EQ(failureOf(api.postJson("api/slow", OrderedJson::object(), {.timeout = 200ms})).key(),
            "requestTimedOut");
  // With a stall limit only the headers count against `timeout`, then each chunk.
  EXPECT_EQ(awaitTask(api.postJson("api/slow", OrderedJson::object(),
                                   {.stallTimeout = 1000ms, .timeout = 200ms})),
            OrderedJson({{"a", 1}}));
  EXPECT_EQ(failureOf(api.postJson("api/slow", OrderedJson::object(),
                                   {.stallTimeout = 50ms, .timeout = 1000ms}))
                .key(),
            "requestTimedOut");
  // A generous stall limit does not lengthen the wait for the headers, which still ends after 150
  // ms.
  EXPECT_EQ(failureOf(api.postJson("api/stall", OrderedJson::object(),
                                   {.stallTimeout = 5000ms, .timeout = 150ms}))
                .key(),
            "requestTimedOut");
}

TEST_F(BackendApiServiceTest, DownloadTimeOutsFire) {
  // The scripted replies overrun these by a wide margin: 3 s before the headers against 150 and
  // 200 ms, 300 ms between chunks against 100 ms, and at least 600 ms for the whole slow body
  // against 200 ms.
  api.setTransferLimitsForTesting({.wholeBody = 200ms, .headers = 150ms, .chunk = 100ms});
  ScriptedResponse stall = ScriptedResponse::text("late", 200, "application/octet-stream");
  stall.delayBeforeReply = 3s;
  ScriptedResponse slowChunks;
  slowChunks.contentType = "application/octet-stream";
  slowChunks.chunks = {"ab", "cd", "ef"};
  slowChunks.delayBetweenChunks = 300ms;

  auto nothing = [](std::string) -> Task<void> { co_return; };
  backend.on("GET", "/api/sync/files/download", stall);
  EXPECT_EQ(failureOf(api.getBytes("tok", {}, "Bearer")).key(), "requestTimedOut");
  EXPECT_EQ(failureOf(api.downloadTo("tok", nullptr, nothing, nullptr, {}, "Bearer")).key(),
            "requestTimedOut");
  backend.on("GET", "/api/sync/files/download", slowChunks);
  EXPECT_EQ(failureOf(api.getBytes("tok", {}, "Bearer")).key(), "requestTimedOut");
  std::string received;
  auto collect = [&received](std::string chunk) -> Task<void> {
    received += chunk;
    co_return;
  };
  EXPECT_EQ(failureOf(api.downloadTo("tok", nullptr, collect, nullptr, {}, "Bearer")).key(),
            "requestTimedOut");
  // The first chunk was delivered before the gap that ended the download. A receiver therefore has
  // to expect partial data ahead of an error.
  EXPECT_EQ(received, "ab");
}

TEST_F(BackendApiServiceTest, ReceiverIsAwaitedAndCancellationStopsAfterTwoChunks) {
  ScriptedResponse chunks;
  chunks.contentType = "application/octet-stream";
  chunks.chunks = {"one", "two", "three", "four"};
  chunks.delayBetweenChunks = 20ms;
  backend.on("GET", "/api/sync/files/download", chunks);

  std::vector<std::string> received;
  // Set while the receiver is suspended in its delay; a second call during that time would find it
  // set and record the overlap.
  bool inReceiver = false;
  bool overlapped = false;
  // Starts true and is only ever and-ed, so a single chunk received without the idle hold leaves
  // it false.
  bool heldWhileReceiving = true;
  auto receiver = [&](std::string chunk) -> Task<void> {
    overlapped = overlapped || inReceiver;
    inReceiver = true;
    heldWhileReceiving = heldWhileReceiving && IdleHolds::instance().active();
    co_await delay(30ms);  // a slow receiver: the next chunk waits for it
    received.push_back(std::move(chunk));
    inReceiver = false;
  };
  std::vector<std::pair<int64_t, std::optional<int64_t>>> progress;
  auto onProgress = [&](int64_t count, std::optional<int64_t> total) {
    progress.emplace_back(count, total);
  };
  // Turns true once the second chunk is stored, so "three" must not reach the receiver although
  // the server still has it to send.
  auto cancelAfterTwo = [&] { return received.size() >= 2; };

  CommonRepositoryException error =
      failureOf(api.downloadTo("tok", cancelAfterTwo, receiver, onProgress,
                               {{"id", "f 1"}, {"skip", std::nullopt}}, "Bearer"));
  EXPECT_EQ(error.key(), "downloadCancelled");
  // Cancelling is the caller's doing, so no status is reported even though the server had
  // answered.
  EXPECT_EQ(error.statusCode(), std::nullopt);
  EXPECT_THAT(received, ElementsAre("one", "two"));
  EXPECT_FALSE(overlapped);
  EXPECT_TRUE(heldWhileReceiving);
  // The hold must be released on the cancelled path too, or the app would keep counting as busy.
  EXPECT_FALSE(IdleHolds::instance().active());
  using Progress = std::pair<int64_t, std::optional<int64_t>>;
  // Progress begins with a zero report and then counts bytes in total: "one" makes 3 and "two"
  // makes 6. The total is empty because a reply sent in chunks announces no length.
  EXPECT_THAT(progress, ElementsAre(Progress{0, std::nullopt}, Progress{3, std::nullopt},
                                    Progress{6, std::nullopt}));
  auto request = backend.requestsTo("/api/sync/files/download").at(0);
  // A parameter without a value is left out of the query, and the space is written as %20 rather
  // than as a plus sign.
  EXPECT_EQ(request.query, "id=f%201");
  EXPECT_EQ(request.header("Authorization"), "Bearer tok");
  EXPECT_FALSE(request.hasHeader("Content-Type"));
}

TEST_F(BackendApiServiceTest, StreamedDownloadFailures) {
  // The chunk limit is shorter than the 250 ms the first receiver takes, and longer than the 10 ms
  // between the server's chunks.
  api.setTransferLimitsForTesting({.wholeBody = 5s, .headers = 1s, .chunk = 100ms});
  ScriptedResponse chunks;
  chunks.contentType = "application/octet-stream";
  chunks.chunks = {"ab", "cd", "ef"};
  chunks.delayBetweenChunks = 10ms;
  backend.on("GET", "/api/sync/files/download", chunks);

  // Time spent in the receiver does not count as a stall of the server.
  int64_t count = awaitTask(api.downloadTo(
      std::nullopt, nullptr, [](std::string) -> Task<void> { co_await delay(250ms); }, nullptr, {},
      "Bearer"));
  EXPECT_EQ(count, 6);

  // Pieces may arrive joined under load: the failure comes with whichever holds the "c".
  auto failing = [](std::string chunk) -> Task<void> {
    // An exception of a foreign type from the receiver is turned into backendUnavailable; its own
    // text does not become the key.
    if (chunk.find('c') != std::string::npos) throw std::runtime_error("disk full");
    co_return;
  };
  EXPECT_EQ(failureOf(api.downloadTo(std::nullopt, nullptr, failing, nullptr, {}, "Bearer")).key(),
            "backendUnavailable");
  auto refusing = [](std::string) -> Task<void> {
    // An error that is already a CommonRepositoryException keeps its key, so a receiver can report
    // its own reason.
    throw CommonRepositoryException("no room", "storageFull");
    // Not reached, but it makes the lambda a coroutine, so the exception is thrown when the task
    // is awaited and not by the call itself.
    co_return;
  };
  EXPECT_EQ(failureOf(api.downloadTo(std::nullopt, nullptr, refusing, nullptr, {}, "Bearer")).key(),
            "storageFull");

  // The connection ends after "ab" and "cd". The receiver keeps those four bytes, but the download
  // must fail, or a cut-off file would pass for a complete one.
  chunks.closeAfterChunks = 2;
  backend.on("GET", "/api/sync/files/download", chunks);
  std::string received;
  auto collect = [&received](std::string chunk) -> Task<void> {
    received += chunk;
    co_return;
  };
  EXPECT_EQ(failureOf(api.downloadTo(std::nullopt, nullptr, collect, nullptr, {}, "Bearer")).key(),
            "backendUnavailable");
  EXPECT_EQ(received, "abcd");
  EXPECT_FALSE(IdleHolds::instance().active());
}

TEST_F(BackendApiServiceTest, RequestsOfOneServiceRunConcurrently) {
  ScriptedResponse slow = ScriptedResponse::json({{"slow", true}});
  slow.delayBeforeReply = 300ms;
  backend.on("GET", "/api/slow", slow);
  backend.on("GET", "/api/fast", ScriptedResponse::json({{"fast", true}}));
  std::vector<std::string> order;
  // Captures of a coroutine lambda live in the lambda object, not in the coroutine's frame, so run
  // has to outlive the awaited tasks. The request and the name are taken by value and live in the
  // frame.
  auto run = [&order](Task<OrderedJson> request, std::string name) -> Task<void> {
    co_await std::move(request);
    order.push_back(std::move(name));
  };
  // The slow request is started first, so a service that sent one request at a time would finish
  // them in the order slow, fast.
  awaitTask(whenAll(run(api.getJson("api/slow", std::nullopt), "slow"),
                    run(api.getJson("api/fast", std::nullopt), "fast")));
  EXPECT_THAT(order, ElementsAre("fast", "slow"));
}

TEST_F(BackendApiServiceTest, DownloadsReturnTheBodyAndAnnouncedLength) {
  backend.on("GET", "/api/sync/files/download",
             ScriptedResponse::text("0123456789", 200, "application/octet-stream"));
  EXPECT_EQ(awaitTask(api.getBytes(std::nullopt, {{"path", "a/b.pdf"}}, "Bearer")), "0123456789");

  std::string received;
  std::optional<int64_t> announced;
  int64_t count = awaitTask(api.downloadTo(
      std::nullopt, [] { return false; },
      [&](std::string chunk) -> Task<void> {
        received += chunk;
        co_return;
      },
      [&](int64_t, std::optional<int64_t> total) { announced = total; }, {}, "Bearer"));
  EXPECT_EQ(count, 10);
  EXPECT_EQ(received, "0123456789");
  // This reply is sent with its length, so the total is known, unlike with a reply sent in chunks.
  EXPECT_EQ(announced, 10);
  // The first recorded request is the one from getBytes. The slash inside the value is escaped, so
  // it stays part of the parameter.
  EXPECT_EQ(backend.requests().at(0).query, "path=a%2Fb.pdf");
}

TEST_F(BackendApiServiceTest, LargeBodyArrivesIntactThroughPausesAndResumes) {
  // The odd 13 bytes make the last piece a short one, so the end of the body is tested as well as
  // the full pieces.
  std::string body(8 * 1024 * 1024 + 13, '\0');
  // The content varies with the position, so pieces joined out of step do not compare equal. Byte
  // 1 is 7919 >> 5 = 247; byte 5 is 39595 >> 5 = 1237, of which the low eight bits, 213, are kept.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7919) >> 5);
  backend.on("GET", "/api/sync/files/download",
             ScriptedResponse::text(body, 200, "application/octet-stream"));
  std::string received;
  int chunks = 0;
  auto slow = [&](std::string chunk) -> Task<void> {
    co_await delay(1ms);  // data keeps arriving meanwhile: the transfer pauses
    received += chunk;
    ++chunks;
  };
  int64_t lastReported = 0;
  int64_t count = awaitTask(api.downloadTo(
      std::nullopt, nullptr, slow,
      [&](int64_t bytes, std::optional<int64_t> total) {
        EXPECT_EQ(total, static_cast<int64_t>(body.size()));
        lastReported = bytes;
      },
      {}, "Bearer"));
  EXPECT_EQ(count, static_cast<int64_t>(body.size()));
  EXPECT_EQ(lastReported, count);
  // At least nine chunks for a little over 8 MiB means an average below 1 MiB, so the body was not
  // gathered in memory and handed over whole.
  EXPECT_GT(chunks, 8) << "a chunk holds at most the read-ahead limit";
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of binary data.
  EXPECT_TRUE(received == body);
}

TEST_F(BackendApiServiceTest, RefusedDownloadsOfStoredFiles) {
  const std::string path = "/api/sync/files/download";
  auto nothing = [](std::string) -> Task<void> { co_return; };
  struct Case {
    ScriptedResponse response;
    std::string key;
    std::optional<OrderedJson> body;
  };
  // For a refused download the status decides first: "[1]" with 500 is requestFailed without a
  // body, where a JSON call would report invalidBackendResponse. An empty reply again counts as an
  // empty object.
  const std::vector<Case> cases = {
      {ScriptedResponse::json({{"message_key", "fileMissing"}}, 404), "fileMissing",
       OrderedJson{{"message_key", "fileMissing"}}},
      {ScriptedResponse::text("", 500), "requestFailed", OrderedJson::object()},
      {ScriptedResponse::text("[1]", 500), "requestFailed", std::nullopt},
  };
  for (const Case& c : cases) {
    backend.on("GET", path, c.response);
    CommonRepositoryException bytes = failureOf(api.getBytes("tok", {}, "Bearer"));
    CommonRepositoryException streamed =
        failureOf(api.downloadTo("tok", nullptr, nothing, nullptr, {}, "Bearer"));
    // Both ways of downloading must report the same error for these replies, so one set of checks
    // serves the two.
    for (const auto& error : {bytes, streamed}) {
      EXPECT_EQ(error.key(), c.key);
      EXPECT_EQ(error.statusCode(), c.response.status);
      EXPECT_EQ(error.body(), c.body);
    }
  }
  // Text that is not JSON: the whole body is refused differently by the two.
  backend.on("GET", path, ScriptedResponse::text("<html/>", 401, "text/html"));
  EXPECT_EQ(failureOf(api.getBytes("tok", {}, "Bearer")).key(), "backendUnavailable");
  EXPECT_EQ(failureOf(api.downloadTo(" tok ", nullptr, nothing, nullptr, {}, "Bearer")).key(),
            "requestFailed");
  settle();
  // One entry for each of the two 401 replies, both trimmed. Unlike a JSON call, a download runs
  // the hook even when the reply is not an object.
  EXPECT_THAT(hookTokens, ElementsAre("tok", "tok")) << "a 401 of a download runs the hook";
}

TEST_F(BackendApiServiceTest, DownloadFromUrlSendsNoHeadersAndFollowsSameSchemeRedirects) {
  // Answered by a function, so that the Location header can be built from the backend's own
  // address.
  backend.on("GET", "/store/moved", [this](const RecordedRequest&) {
    ScriptedResponse moved = ScriptedResponse::text("", 302);
    moved.headers = {{"Location", backend.url("store/file")}};
    return moved;
  });
  backend.on("GET", "/store/file", ScriptedResponse::text("data", 200, "application/octet-stream"));
  backend.on("GET", "/store/elsewhere", [this](const RecordedRequest&) {
    ScriptedResponse moved = ScriptedResponse::text("", 302);
    // Same host and port but another scheme; this redirect must end the download instead of being
    // followed.
    moved.headers = {{"Location", "https://127.0.0.1:" + std::to_string(backend.port()) + "/x"}};
    return moved;
  });
  backend.on("GET", "/store/refused", ScriptedResponse::json({{"message_key", "gone"}}, 401));
  std::string received;
  auto collect = [&received](std::string chunk) -> Task<void> {
    received += chunk;
    co_return;
  };

  // The count is the four bytes of "data"; the redirect's own reply adds nothing to it.
  EXPECT_EQ(awaitTask(api.downloadFromUrl(backend.url("store/moved?sig=secret"), nullptr, collect,
                                          nullptr)),
            4);
  EXPECT_EQ(received, "data");
  auto request = backend.requestsTo("/store/moved").at(0);
  // The URL may belong to a storage host outside the API, so neither the session's token nor the
  // common headers may travel with it.
  EXPECT_FALSE(request.hasHeader("Authorization"));
  EXPECT_FALSE(request.hasHeader("Accept-Language"));
  EXPECT_FALSE(request.hasHeader("Accept"));

  EXPECT_EQ(
      failureOf(api.downloadFromUrl(backend.url("store/elsewhere"), nullptr, collect, nullptr))
          .key(),
      "backendUnavailable");
  CommonRepositoryException refused =
      failureOf(api.downloadFromUrl(backend.url("store/refused"), nullptr, collect, nullptr));
  // The reply's message_key "gone" is not used: a storage host's answer is no API error, so only
  // the status is passed on.
  EXPECT_EQ(refused.key(), "requestFailed");
  EXPECT_EQ(refused.statusCode(), 401);
  EXPECT_EQ(refused.body(), std::nullopt);
  EXPECT_EQ(
      failureOf(api.downloadFromUrl("http://example.com/file", nullptr, collect, nullptr)).key(),
      "backendUnavailable");
  settle();
  // No token was sent, so the 401 says nothing about the session.
  EXPECT_TRUE(hookTokens.empty());
}

// Adds real files on disk, because the upload methods take a path rather than content.
class BackendApiFileTest : public BackendApiServiceTest {
 protected:
  std::string writeFile(const std::string& name, const std::string& content) {
    std::string path = dir.path() / name;
    // The stream is a temporary, so it is flushed and closed by the end of this statement, before
    // anyone opens the path. Binary mode keeps the bytes as given.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  TempDir dir;
};

TEST_F(BackendApiFileTest, MultipartUploadAsTheServerReceivedIt) {
  backend.on("POST", "/api/sync/files/upload", ScriptedResponse::json({{"id", "f1"}}));
  // Longer than 64 KiB, with a zero byte first and 0xff last, so handling the content as a C
  // string or as UTF-8 text would damage it visibly.
  std::string content(70000, 'x');
  content[0] = '\0';
  content.back() = '\xff';
  std::string path = writeFile("report \"1\".bin", content);

  OrderedJson reply = awaitTask(
      api.postMultipartFile("tok", {{"recordId", "r1"}, {"kind", "document"}}, path, 5s, "Bearer"));
  EXPECT_EQ(reply, OrderedJson({{"id", "f1"}}));

  auto request = backend.requestsTo("/api/sync/files/upload").at(0);
  EXPECT_EQ(request.header("Authorization"), "Bearer tok");
  EXPECT_EQ(request.header("Accept"), "application/json");
  const std::string type = request.header("Content-Type");
  // The boundary is part of the header, since the server needs it to split the body; the JSON
  // content type must not take its place.
  ASSERT_THAT(type, HasSubstr("multipart/form-data; boundary="));
  EXPECT_FALSE(request.hasHeader("Content-Type") && type.find("json") != std::string::npos);
  ASSERT_EQ(request.parts.size(), 3u);
  EXPECT_EQ(request.parts[0].name, "recordId");
  EXPECT_EQ(request.parts[0].content, "r1");
  EXPECT_EQ(request.parts[1].name, "kind");
  EXPECT_EQ(request.parts[1].content, "document");
  EXPECT_EQ(request.parts[2].name, "file");
  // A quotation mark in the name is written as %22, because a bare one would end the quoted file
  // name in the part's header.
  EXPECT_EQ(request.parts[2].fileName, "report %221%22.bin");
  EXPECT_EQ(request.parts[2].contentType, "application/octet-stream");
  EXPECT_TRUE(request.parts[2].content == content) << "the file arrives byte for byte";
  EXPECT_FALSE(IdleHolds::instance().active());
}

TEST_F(BackendApiFileTest, MultipartUploadFailures) {
  // A file that cannot be opened gives the same key as an unreachable server.
  EXPECT_EQ(failureOf(api.postMultipartFile("tok", {}, dir.path() / "missing", 5s, "Bearer")).key(),
            "backendUnavailable");
  // The message is a sentence and no key, so the error is requestFailed; the 401 with a token
  // still runs the hook.
  backend.on("POST", "/api/sync/files/upload",
             ScriptedResponse::json({{"message", "Not signed in."}}, 401));
  EXPECT_EQ(failureOf(api.postMultipartFile("tok", {}, writeFile("a", "a"), 5s, "Bearer")).key(),
            "requestFailed");
  settle();
  EXPECT_THAT(hookTokens, ElementsAre("tok"));
  ScriptedResponse stall = ScriptedResponse::json({});
  stall.delayBeforeReply = 3s;
  backend.on("POST", "/api/sync/files/upload", stall);
  EXPECT_EQ(failureOf(api.postMultipartFile("tok", {}, writeFile("a", "a"), 150ms, "Bearer")).key(),
            "requestTimedOut");
  EXPECT_FALSE(IdleHolds::instance().active());
}

TEST_F(BackendApiFileTest, SignedUploadSendsExactlyTheGivenHeadersAndTheFile) {
  backend.on("PUT", "/bucket/obj", ScriptedResponse::text("", 200));
  std::string content(3 * 1024 * 1024 + 7, 'q');
  std::string path = writeFile("blob", content);
  awaitTask(api.putFileToSignedUrl({{"Content-Type", "image/png"}, {"x-goog-meta", "v"}}, path, 5s,
                                   backend.url("bucket/obj?X-Signature=secret")));
  auto request = backend.requestsTo("/bucket/obj").at(0);
  EXPECT_EQ(request.method, "PUT");
  EXPECT_EQ(request.query, "X-Signature=secret");
  EXPECT_TRUE(request.body == content);
  // The exact length is sent up front, taken from the file's size.
  EXPECT_EQ(request.header("Content-Length"), std::to_string(content.size()));
  EXPECT_EQ(request.header("Content-Type"), "image/png");
  EXPECT_EQ(request.header("x-goog-meta"), "v");
  // Only the given headers may describe the request, as the signature may cover them. Expect is in
  // the list because some HTTP clients add it by themselves to large uploads.
  for (const char* absent : {"Authorization", "Accept", "Accept-Language", "Expect"}) {
    EXPECT_FALSE(request.hasHeader(absent)) << absent;
  }

  backend.on("PUT", "/bucket/obj", ScriptedResponse::text("denied", 403));
  CommonRepositoryException refused =
      failureOf(api.putFileToSignedUrl({}, path, 5s, backend.url("bucket/obj")));
  // A refusal by the storage has a key of its own and drops the reply's text, while a timeout
  // below keeps the common key.
  EXPECT_EQ(refused.key(), "storageUploadFailed");
  EXPECT_EQ(refused.statusCode(), 403);
  EXPECT_EQ(refused.body(), std::nullopt);

  ScriptedResponse stall = ScriptedResponse::text("", 200);
  stall.delayBeforeReply = 3s;
  backend.on("PUT", "/bucket/obj", stall);
  EXPECT_EQ(failureOf(api.putFileToSignedUrl({}, path, 150ms, backend.url("bucket/obj"))).key(),
            "requestTimedOut");
  EXPECT_FALSE(IdleHolds::instance().active());
}

TEST_F(BackendApiFileTest, SignedUploadLetsOtherFailuresThroughUnchanged) {
  std::string path = writeFile("blob", "abc");
  // Returns the kind of an HttpError, or nothing if the upload went through. Any other exception
  // passes through and fails the test.
  auto kindOf = [](Task<void> task) -> std::optional<HttpError::Kind> {
    try {
      awaitTask(std::move(task));
    } catch (const HttpError& error) {
      // The query of a signed URL grants access, so it must not turn up in error texts that may
      // end up in a log.
      EXPECT_THAT(error.what(), Not(HasSubstr("secret")));
      return error.kind();
    }
    return std::nullopt;
  };
  // Plain http is accepted for the local backend but refused for another host.
  EXPECT_EQ(kindOf(api.putFileToSignedUrl({}, path, 5s, "http://example.com/up?sig=secret")),
            HttpError::Kind::kRefused);
  // A line break in a value would start a second header, here X-B, so the request is refused as a
  // whole.
  EXPECT_EQ(kindOf(api.putFileToSignedUrl({{"X-A", "1\r\nX-B: 2"}}, path, 5s,
                                          backend.url("up?sig=secret"))),
            HttpError::Kind::kRefused);
  // The multipart upload turns a missing file into backendUnavailable; here the HttpError reaches
  // the caller as it is.
  EXPECT_EQ(kindOf(api.putFileToSignedUrl({}, (dir.path() / "none").string(), 5s,
                                          backend.url("up?sig=secret"))),
            HttpError::Kind::kTransport);
  // None of the three attempts got as far as the server.
  EXPECT_EQ(backend.requestCount(), 0u);
}

TEST_F(BackendApiServiceTest, ControlCharactersInTheTokenOrItsTypeAreRefusedAndNeverShown) {
  std::vector<std::string> lines;
  // The sink is global and the lambda refers to the local vector, so the previous one is kept and
  // put back before the test ends.
  DebugLogSink previous =
      setDebugLogSink([&lines](std::string_view line) { lines.emplace_back(line); });
  backend.on("GET", "/api/x", ScriptedResponse::json({}));
  // Line breaks would split the Authorization header, a space inside the type would shift where
  // the token begins, and \x01 is a control character that is not allowed there.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"sec\r\nX-Evil: 1", "Bearer"},
      {"secret", "Bearer\r\nX-Evil: 1"},
      {"secret", "Bear er"},
      {"sec\x01ret", "Bearer"},
  };
  for (const auto& [token, type] : cases) {
    CommonRepositoryException error = failureOf(api.getJson("api/x", token, 5s, type));
    EXPECT_EQ(error.key(), "backendUnavailable");
    // Every token begins with "sec", so searching for those three letters also finds a token that
    // was cut short or split.
    EXPECT_THAT(error.what(), Not(HasSubstr("sec")));
  }
  EXPECT_EQ(backend.requestCount(), 0u);
  setDebugLogSink(previous);
  for (const std::string& line : lines) EXPECT_THAT(line, Not(HasSubstr("sec")));
}

}  // namespace
}  // namespace quorvel::testing
