/*
 * Drives the fake backend over real HTTP with libcurl and checks both ends: what a client receives
 * and what the backend recorded. Each test scripts its routes first and then requests them through
 * one blocking helper. That helper gathers the transport result, the status and the body
 * separately, so a test can still inspect the bytes that arrived before a transfer failed.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_backend.h"

namespace quorvel::testing {
namespace {

struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
};

// libcurl may call this several times for one reply, so it appends. Returning anything other than
// the number of bytes offered would make the transfer fail.
size_t collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// A plain blocking client, so the fake backend is checked against something it does not share code with.
Reply fetch(const std::string& url, const std::string& method = "GET", const std::string& body = {},
            long timeoutMs = 5000) {
  Reply reply;
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "X-Test: one");
  headers = curl_slist_append(headers, "Content-Type: application/json");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // libcurl keeps only the pointer, so `body` has to live until the transfer ends, and it measures
  // the text up to the first NUL. The option alone would imply POST; the custom request set above
  // keeps the method word, as in the PUT test.
  if (!body.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
  reply.code = curl_easy_perform(curl);
  // The status stays 0 when no response line arrived, so `code` tells a dropped connection from an
  // HTTP error.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return reply;
}

TEST(FakeBackendTest, AnswersScriptedRoutesAndRecordsRequests) {
  FakeBackend backend;
  backend.on("POST", "/api/sync/tasks", ScriptedResponse::json({{"ok", true}}, 201));
  backend.enqueue("GET", "/api/auth/me", ScriptedResponse::json({{"first", 1}}));

  Reply posted = fetch(backend.url("api/sync/tasks?since=5"), "POST", R"({"a":1})");
  EXPECT_EQ(posted.code, CURLE_OK);
  EXPECT_EQ(posted.status, 201);
  EXPECT_EQ(nlohmann::json::parse(posted.body), nlohmann::json({{"ok", true}}));

  EXPECT_EQ(fetch(backend.url("api/auth/me")).body, R"({"first":1})");
  EXPECT_EQ(fetch(backend.url("api/auth/me")).status, 404) << "one-shot answers are used once";

  auto requests = backend.requests();
  // The unanswered request is recorded too: one POST and two GETs make three.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/sync/tasks");
  EXPECT_EQ(requests[0].query, "since=5");
  // The client sent "X-Test", so this also checks that the lookup does not depend on case.
  EXPECT_EQ(requests[0].header("x-test"), "one");
  EXPECT_EQ(requests[0].json(), nlohmann::json({{"a", 1}}));
  EXPECT_FALSE(requests[0].hasHeader("REMOTE_ADDR"));
  EXPECT_EQ(backend.requestsTo("/api/auth/me").size(), 2u);
}

TEST(FakeBackendTest, HandlersSeeTheRequestAndPrefixRoutesMatch) {
  FakeBackend backend;
  backend.on("PUT", "/upload/*", [](const RecordedRequest& request) {
    return ScriptedResponse::text(request.path + ":" + std::to_string(request.body.size()));
  });
  EXPECT_EQ(fetch(backend.url("upload/a/b"), "PUT", "12345").body, "/upload/a/b:5");
}

TEST(FakeBackendTest, SendsChunksAndDropsConnectionsWhenScripted) {
  FakeBackend backend;
  ScriptedResponse chunked;
  chunked.contentType = "application/octet-stream";
  chunked.chunks = {"ab", "cd", "ef"};
  chunked.delayBetweenChunks = std::chrono::milliseconds(20);
  backend.on("GET", "/chunks", chunked);

  ScriptedResponse cut = chunked;
  // "ab" and "cd" are sent and "ef" is not, so the client reports an error yet still holds "abcd".
  cut.closeAfterChunks = 2;
  backend.on("GET", "/cut", cut);

  ScriptedResponse dropped;
  dropped.closeBeforeReply = true;
  backend.on("GET", "/drop", dropped);

  EXPECT_EQ(fetch(backend.url("chunks")).body, "abcdef");

  Reply partial = fetch(backend.url("cut"));
  EXPECT_NE(partial.code, CURLE_OK);
  EXPECT_EQ(partial.body, "abcd");

  Reply none = fetch(backend.url("drop"));
  EXPECT_EQ(none.code, CURLE_GOT_NOTHING);
}

TEST(FakeBackendTest, StallsUntilTheClientGivesUpAndStopsPromptly) {
  auto backend = std::make_unique<FakeBackend>();
  ScriptedResponse stall;
  stall.delayBeforeReply = std::chrono::seconds(60);
  backend->on("GET", "/stall", stall);
  // The client gives up after 200 ms, while the scripted answer is still almost a minute away.
  EXPECT_EQ(fetch(backend->url("stall"), "GET", {}, 200).code, CURLE_OPERATION_TIMEDOUT);
  const auto started = std::chrono::steady_clock::now();
  backend.reset();  // a stalled handler must not hold up the end of the test
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
}  // namespace quorvel::testing
