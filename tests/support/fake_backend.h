#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace quorvel::testing {

// One part of a multipart form, in the order received.
struct RecordedPart {
  std::string name;
  std::string fileName;
  std::string contentType;
  std::string content;
};

// One request as the fake backend received it.
struct RecordedRequest {
  std::string method;
  std::string path;   // without the query, percent-decoded
  std::string target; // as sent: path and query, still encoded
  std::string query;  // raw text after '?', empty when none
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;  // empty for a multipart form: see `parts`
  std::vector<RecordedPart> parts;

  // Case-insensitive header lookup; empty when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  nlohmann::json json() const { return nlohmann::json::parse(body); }
};

// What the fake backend answers. With `chunks` set the body is sent chunked, one write per chunk.
struct ScriptedResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string contentType = "application/json";
  std::string body;
  // Served in place of `body` when set: a large reply answered many times is never copied.
  std::shared_ptr<const std::string> sharedBody;
  std::vector<std::string> chunks;
  std::chrono::milliseconds delayBeforeReply{0};  // a stall before any byte of the reply
  std::chrono::milliseconds delayBetweenChunks{0};
  bool closeBeforeReply = false;           // drop the connection without answering
  std::optional<size_t> closeAfterChunks;  // drop the connection after this many chunks
  bool endless = false;                    // repeat `chunks` until the client goes away

  static ScriptedResponse json(const nlohmann::json& body, int status = 200);
  static ScriptedResponse text(std::string body, int status = 200,
                               std::string contentType = "text/plain");
};

// An HTTP server on 127.0.0.1 (a free port) in background threads, scripted per test. Routes match
// the exact path, or a prefix when the scripted path ends in '*'. Unscripted requests get 404.
class FakeBackend {
 public:
  using Handler = std::function<ScriptedResponse(const RecordedRequest&)>;

  FakeBackend();
  ~FakeBackend();
  FakeBackend(const FakeBackend&) = delete;
  FakeBackend& operator=(const FakeBackend&) = delete;

  int port() const { return port_; }
  std::string baseUrl() const;                   // "http://127.0.0.1:<port>/"
  std::string url(std::string_view path) const;  // baseUrl() + path without its leading '/'

  // Answers every matching request (replacing an earlier script for the same route).
  void on(const std::string& method, const std::string& path, ScriptedResponse response);
  void on(const std::string& method, const std::string& path, Handler handler);
  // One-shot answers, used in order before the route's `on` script.
  void enqueue(const std::string& method, const std::string& path, ScriptedResponse response);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requestsTo(std::string_view path) const;
  size_t requestCount() const;
  // Blocks the calling thread; use it only when the client runs on another thread.
  bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;
  void clearRequests();

 private:
  void handle(const httplib::Request& request, const std::string& body, httplib::Response& response,
              std::vector<RecordedPart> parts = {});
  ScriptedResponse scriptFor(const RecordedRequest& request);
  bool sleepUnlessStopping(std::chrono::milliseconds duration);
  static bool routeMatches(const std::string& route, const std::string& path);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::vector<RecordedRequest> requests_;
  std::map<std::pair<std::string, std::string>, Handler> routes_;
  std::map<std::pair<std::string, std::string>, std::deque<ScriptedResponse>> queues_;
};

}  // namespace quorvel::testing
