// Hostile replies: bodies without end, replies that trickle or stall, values nested without end,
// and server-given addresses that point at this machine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/common/idle_holds.h"
#include "app/services/backend_api_service.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/raw_reply_server.h"
#include "tests/support/repository_failure.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// Gives calls with different result types the single type that a table of cases can hold. The
// value is dropped, but an exception passes through the co_await and still reaches failureOf.
template <typename T>
Task<void> discardResult(Task<T> task) {
  co_await std::move(task);
}

// Repeats one chunk without end. The status can be set because the body of a refused request needs
// a limit as well.
ScriptedResponse endlessBody(std::string chunk, int status = 200) {
  ScriptedResponse reply;
  reply.status = status;
  reply.contentType = "application/octet-stream";
  reply.chunks = {std::move(chunk)};
  reply.endless = true;
  return reply;
}

// A reply whose chunks each come well within any stall limit, but never end.
ScriptedResponse tricklingBody(std::string first) {
  ScriptedResponse reply;
  reply.contentType = "application/octet-stream";
  // A space is allowed between JSON tokens, so a reply opened with a brace stays unfinished
  // without becoming malformed. Only a time limit can then end it early.
  reply.chunks = {std::move(first), " "};
  reply.delayBetweenChunks = 20ms;
  reply.endless = true;
  return reply;
}

class BackendApiLimitsTest : public MainLoopTest {
 protected:
  // Runs after each test here, so calls that fail or time out are held to this as much as those
  // that succeed.
  void TearDown() override {
    EXPECT_FALSE(IdleHolds::instance().active()) << "every path ends its idle hold";
    MainLoopTest::TearDown();
  }

  // The stream is a temporary and closes at the end of its statement, so the content is on disk
  // before the path is returned.
  std::string writeFile(const std::string& name, const std::string& content) {
    std::string path = dir.path() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // A sink for tests that care how a transfer ends and not what it delivered.
  static Task<void> discard(std::string) { co_return; }

  // Must stay above api, whose initialiser asks it for the base address. Members are initialised
  // in the order of their declaration.
  FakeBackend backend;
  BackendApiService api{backend.baseUrl() + "api"};
  TempDir dir;
};

TEST_F(BackendApiLimitsTest, EveryReplyReadIntoMemoryOrStreamedHasACap) {
  // Lowered so that an endless body reaches its cap quickly. The ten seconds leave the byte count,
  // not the clock, as the reason for the failure.
  api.setTransferLimitsForTesting(
      {.wholeBody = 10s, .maxWholeBodyBytes = 100'000, .maxDownloadBytes = 200'000});
  // The caps fall inside a chunk: twelve chunks are 196,608 bytes and thirteen are 212,992, on
  // either side of 200,000. Handing over whole chunks until the cap is passed would therefore be
  // noticed.
  const std::string chunk(16 * 1024, '[');
  backend.on("POST", "/api/sync/tasks", endlessBody(chunk));
  backend.on("POST", "/api/sync/files/upload", endlessBody(chunk));
  backend.on("GET", "/api/sync/files/download", endlessBody(chunk));
  backend.on("GET", "/store/blob", endlessBody(chunk));
  backend.on("GET", "/api/refused", endlessBody(chunk, 500));
  backend.on("GET", "/store/refused", endlessBody(chunk, 500));

  int64_t received = 0;
  // Counts what the api hands over, which may be less than the server sent.
  auto count = [&received](std::string bytes) -> Task<void> {
    received += static_cast<int64_t>(bytes.size());
    co_return;
  };
  // The defaults suit calls that read a whole body: they never use the sink, so nothing may be
  // counted, and an oversized reply is reported as backendUnavailable.
  struct Case {
    const char* what;
    std::function<Task<void>()> call;
    int64_t maxReceived = 0;
    std::string key = "backendUnavailable";
  };
  const std::vector<Case> cases = {
      {"JSON reply",
       [&] {
         return discardResult(api.postJson("api/sync/tasks", OrderedJson::object(),
                                           {.timeout = 10s, .maxReplyBytes = 50'000}));
       }},
      {"sync page",
       [&] {
         // The same request with a stall limit added, so that the cap is shown to hold with either
         // set of options.
         return discardResult(
             api.postJson("api/sync/tasks", OrderedJson::object(),
                          {.stallTimeout = 5s, .timeout = 10s, .maxReplyBytes = 50'000}));
       }},
      {"refused JSON request",
       [&] { return discardResult(api.getJson("api/refused", std::nullopt, 10s)); }},
      {"multipart upload reply",
       [&] {
         return discardResult(api.postMultipartFile("tok", {}, writeFile("a", "a"), 10s, "Bearer"));
       }},
      {"whole-body download", [&] { return discardResult(api.getBytes("tok", {}, "Bearer")); }},
      {"streamed download",
       [&] { return discardResult(api.downloadTo("tok", nullptr, count, nullptr, {}, "Bearer")); },
       200'000},
      {"streamed download of a known size",
       [&] {
         // The expected size takes the place of the general limit, so this download must stop at
         // 40,000 bytes and not at 200,000.
         return discardResult(
             api.downloadTo("tok", nullptr, count, nullptr, {}, "Bearer", int64_t{40'000}));
       },
       40'000},
      {"refused streamed download",
       [&] {
         // The body of a refused download is an error message and not file content, so none of it
         // may reach the sink. The failure is requestFailed, unlike the oversized replies.
         return discardResult(
             api.downloadFromUrl(backend.url("store/refused"), nullptr, count, nullptr));
       },
       0, "requestFailed"},
      {"download from an address",
       [&] {
         return discardResult(api.downloadFromUrl(backend.url("store/blob"), nullptr, count,
                                                  nullptr, int64_t{40'000}));
       },
       40'000},
  };
  for (const Case& c : cases) {
    // The counter is shared by all cases and has to start from zero for each.
    received = 0;
    EXPECT_EQ(failureOf(c.call()).key(), c.key) << c.what;
    EXPECT_LE(received, c.maxReceived) << c.what << ": nothing beyond the cap is handed over";
  }
}

TEST_F(BackendApiLimitsTest, AnnouncedLengthBeyondTheCapFailsBeforeAnyByteIsHandedOver) {
  backend.on("GET", "/api/sync/files/download",
             ScriptedResponse::text(std::string(5000, 'x'), 200, "application/octet-stream"));
  std::string received;
  auto collect = [&received](std::string bytes) -> Task<void> {
    received += bytes;
    co_return;
  };
  // The reply announces 5000 bytes against a limit of 4999, so it can be turned down from its
  // headers alone. With a limit of 5000 the same reply passes, so the limit itself is allowed.
  EXPECT_EQ(failureOf(api.downloadTo("tok", nullptr, collect, nullptr, {}, "Bearer", 4999)).key(),
            "backendUnavailable");
  EXPECT_EQ(received, "");
  EXPECT_EQ(awaitTask(api.downloadTo("tok", nullptr, collect, nullptr, {}, "Bearer", 5000)), 5000);

  // This body is exactly 13 bytes long, which makes 13 the smallest cap that lets it through and
  // 12 the first that refuses it.
  backend.on("POST", "/api/x", ScriptedResponse::text(R"({"a":"12345"})", 200, "application/json"));
  EXPECT_EQ(awaitTask(api.postJson("api/x", OrderedJson::object(), {.maxReplyBytes = 13})),
            OrderedJson({{"a", "12345"}}))
      << "a reply of exactly the cap is read";
  EXPECT_EQ(failureOf(api.postJson("api/x", OrderedJson::object(), {.maxReplyBytes = 12})).key(),
            "backendUnavailable");
}

// A reply may announce no more than a body can hold: a length beyond any count, taken as none,
// would let a body cut short pass for whole, whether streamed or read at once.
TEST_F(BackendApiLimitsTest, ALengthBeyondAnyBodyFailsInsteadOfReadingToTheEnd) {
  // The announced length is 2 to the power of 64, one more than an unsigned 64-bit integer can
  // hold, while the body has four bytes. The reply is written out by hand so that this header goes
  // out exactly as given.
  RawReplyServer hostile(
      "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
      "Content-Length: 18446744073709551616\r\nConnection: close\r\n\r\nabcd");
  BackendApiService hostileApi{hostile.url("api")};
  std::string received;
  auto collect = [&received](std::string bytes) -> Task<void> {
    received += bytes;
    co_return;
  };
  EXPECT_EQ(failureOf(hostileApi.downloadTo("tok", nullptr, collect, nullptr, {}, "Bearer")).key(),
            "backendUnavailable");
  EXPECT_EQ(failureOf(api.downloadFromUrl(hostile.url("blob"), nullptr, collect, nullptr)).key(),
            "backendUnavailable");
  EXPECT_EQ(failureOf(hostileApi.getBytes("tok", {}, "Bearer")).key(), "backendUnavailable");
  EXPECT_EQ(received, "");
  // One connection for each call: all three got as far as the server and failed on its reply, and
  // none tried again.
  EXPECT_EQ(hostile.connections(), 3);
}

TEST_F(BackendApiLimitsTest, RepliesThatTrickleInEndAtTheTotalDeadline) {
  // The limits for headers and single chunks are far above the 20 ms between chunks, so only the
  // deadline of 300 ms can end the downloads. The JSON call is given its deadline in its own
  // options.
  api.setTransferLimitsForTesting({.headers = 5s, .chunk = 5s, .downloadDeadline = 300ms});
  backend.on("POST", "/api/sync/notes", tricklingBody("{"));
  backend.on("GET", "/api/sync/files/download", tricklingBody("x"));
  backend.on("GET", "/store/blob", tricklingBody("x"));

  EXPECT_EQ(failureOf(api.postJson("api/sync/notes", OrderedJson::object(),
                                   {.stallTimeout = 5s, .timeout = 5s, .deadline = 300ms}))
                .key(),
            "requestTimedOut");
  EXPECT_EQ(failureOf(api.downloadTo("tok", nullptr, &discard, nullptr, {}, "Bearer")).key(),
            "requestTimedOut");
  EXPECT_EQ(
      failureOf(api.downloadFromUrl(backend.url("store/blob"), nullptr, &discard, nullptr)).key(),
      "requestTimedOut");
}

TEST_F(BackendApiLimitsTest, UploadRepliesThatStopMidBodyEnd) {
  // The server pauses five seconds between chunks, far beyond the 150 ms allowed for one. The
  // whole reply may take ten seconds, so it is the stall limit that must act.
  api.setTransferLimitsForTesting({.chunk = 150ms, .uploadReply = 10s});
  ScriptedResponse stalled;
  // Together the two halves form a complete JSON object with a storage path.
  stalled.chunks = {R"({"storage_path":)", R"("a"})"};
  stalled.delayBetweenChunks = 5s;
  backend.on("POST", "/api/sync/files/upload", stalled);
  backend.on("PUT", "/bucket/obj", stalled);
  const std::string path = writeFile("blob", "abc");

  // Had either waited for the stalled body, it would have succeeded.
  EXPECT_EQ(failureOf(api.postMultipartFile("tok", {}, path, 5s, "Bearer")).key(),
            "requestTimedOut");
  EXPECT_EQ(failureOf(api.putFileToSignedUrl({}, path, 5s, backend.url("bucket/obj"))).key(),
            "requestTimedOut");

  // Trickling replies end at the upload's whole limit.
  api.setTransferLimitsForTesting({.chunk = 5s, .uploadReply = 200ms});
  // Now the roles are swapped: a chunk arrives every 20 ms, well within the five seconds for one,
  // and only the total of 200 ms can end the call.
  backend.on("POST", "/api/sync/files/upload", tricklingBody("{"));
  backend.on("PUT", "/bucket/obj", tricklingBody("{"));
  EXPECT_EQ(failureOf(api.postMultipartFile("tok", {}, path, 200ms, "Bearer")).key(),
            "requestTimedOut");
  EXPECT_EQ(failureOf(api.putFileToSignedUrl({}, path, 200ms, backend.url("bucket/obj"))).key(),
            "requestTimedOut");
}

TEST_F(BackendApiLimitsTest, RepliesNestedTooDeeplyAreRefusedForEveryCall) {
  // Deep enough that a reader using a stack frame per level could run out of stack. The brackets
  // are balanced, so the text is valid JSON and its depth is the only reason to refuse it.
  const size_t depth = 200'000;
  const std::string deep = std::string(depth, '[') + std::string(depth, ']');
  const std::string deepObject = R"({"headers":)" + deep + "}";
  backend.on("POST", "/api/sync/files/upload-ticket", ScriptedResponse::text(deepObject, 200));
  backend.on("GET", "/api/auth/two-factor/status", ScriptedResponse::text(deepObject, 200));
  // Error replies are covered too, since their bodies are read for a message and must not get
  // round the depth limit.
  backend.on("POST", "/api/refused", ScriptedResponse::text(deepObject, 400));
  backend.on("GET", "/api/sync/files/download", ScriptedResponse::text(deepObject, 400));

  EXPECT_EQ(failureOf(api.postJson("api/sync/files/upload-ticket", OrderedJson::object())).key(),
            "backendUnavailable");
  EXPECT_EQ(failureOf(api.getJson("api/auth/two-factor/status", "tok")).key(),
            "backendUnavailable");
  EXPECT_EQ(failureOf(api.postJson("api/refused", OrderedJson::object())).key(),
            "backendUnavailable");
  EXPECT_EQ(failureOf(api.getBytes("tok", {}, "Bearer")).key(), "backendUnavailable");
  // The streamed download reports requestFailed for this refused reply, where the whole-body
  // download above reports backendUnavailable.
  EXPECT_EQ(failureOf(api.downloadTo("tok", nullptr, &discard, nullptr, {}, "Bearer")).key(),
            "requestFailed");
}

TEST_F(BackendApiLimitsTest, ServerGivenPlainHttpToThisMachineNeedsALocalServer) {
  backend.on("GET", "/store/blob", ScriptedResponse::text("secret", 200));
  backend.on("PUT", "/store/blob", ScriptedResponse::text("", 200));
  const std::string path = writeFile("blob", "the user's file");

  // The service's own address is https, while the addresses it is handed are plain http to this
  // machine. That combination must be refused for downloads and uploads alike.
  BackendApiService remote("https://127.0.0.1:1/api/");
  EXPECT_EQ(failureOf(remote.downloadFromUrl(backend.url("store/blob"), nullptr, &discard, nullptr))
                .key(),
            "backendUnavailable");
  EXPECT_THROW(awaitTask(remote.putFileToSignedUrl({}, path, 5s, backend.url("store/blob"))),
               HttpError);
  // A failure alone could also come after the request was sent. The count shows that both were
  // stopped before that.
  EXPECT_EQ(backend.requestCount(), 0u) << "nothing reaches the local service";

  // With a server on this machine (tests, development) local addresses are fine.
  EXPECT_EQ(awaitTask(api.downloadFromUrl(backend.url("store/blob"), nullptr, &discard, nullptr)),
            6);
  awaitTask(api.putFileToSignedUrl({}, path, 5s, backend.url("store/blob")));
}

// Keeps the connection check of the one request it is sent, and refuses it.
class ConnectionCheckClient final : public HttpClient {
 public:
  Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override {
    // Kept so that the test can later ask it about addresses of its choice without opening a
    // connection.
    checks.push_back(request.allowConnection);
    throw HttpError(HttpError::Kind::kRefused, "recorded");
    // Never reached, but it makes the function a coroutine. The exception is then kept in the task
    // and thrown when that is awaited, as with a real failed request.
    co_return nullptr;
  }
  std::vector<std::function<bool(std::string_view, int)>> checks;
};

TEST_F(BackendApiLimitsTest, SignedTransferAddressesMayNotLeadToLocalNetworks) {
  const std::string path = writeFile("blob", "the user's file");
  auto client = std::make_shared<ConnectionCheckClient>();
  // The earlier override is kept and put back at the end, so that later tests do not send through
  // this client.
  auto previous = setHttpClientOverrideForTesting(client);
  // Each use makes one upload and one download, and so records two checks. Both calls throw
  // because the client refuses whatever it is sent.
  auto transfer = [&](BackendApiService& service) {
    EXPECT_ANY_THROW(awaitTask(service.putFileToSignedUrl({}, path, 5s, "https://127.0.0.2/up")));
    EXPECT_ANY_THROW(awaitTask(discardResult(
        service.downloadFromUrl("https://127.0.0.2/down", nullptr, &discard, nullptr))));
  };
  BackendApiService remote("https://api.example.test/api/");
  transfer(remote);
  ASSERT_EQ(client->checks.size(), 2u);
  for (const auto& check : client->checks) {
    ASSERT_TRUE(static_cast<bool>(check));
    // Covers loopback, private, link-local, unique local and unspecified addresses, with both IPv4
    // and IPv6 among them.
    for (const char* address : {"127.0.0.2", "::1", "10.1.2.3", "192.168.1.5", "169.254.0.9",
                                "fe80::1", "fd00::5", "0.0.0.0"}) {
      EXPECT_FALSE(check(address, 443)) << address;
    }
    // A public address must pass, or a check that refused everything would satisfy the loop above.
    EXPECT_TRUE(check("93.184.216.34", 443));
  }

  // A server that is itself on this machine or a private network (tests, development) keeps them.
  client->checks.clear();
  BackendApiService privateServer("https://10.0.0.7/api/");
  BackendApiService localServer(backend.baseUrl() + "api");
  transfer(privateServer);
  transfer(localServer);
  // Two services with two transfers each. The list was cleared before, so the checks of the remote
  // service are not among them.
  ASSERT_EQ(client->checks.size(), 4u);
  for (const auto& check : client->checks) {
    // An empty check means that no restriction was attached, which is as good as one that lets the
    // loopback address through.
    EXPECT_TRUE(!check || check("127.0.0.2", 443));
  }
  setHttpClientOverrideForTesting(previous);
}

}  // namespace
}  // namespace quorvel::testing
