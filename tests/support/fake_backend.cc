/*
 * Serves scripted answers over a real loopback socket and records what arrived. The thread started
 * in the constructor runs the server, whose handlers end up in `handle`: it records the request,
 * wakes waiters, asks `scriptFor` for the answer and sends that as a plain body, a shared body or
 * a chunked stream. One mutex guards the routes, queues, recorded requests and stopping flag,
 * because test and server threads use them at the same time. `changed_` signals both new requests
 * and shutdown, so a scripted delay ends early when the backend is destroyed.
 */
#include "tests/support/fake_backend.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace quorvel::testing {
namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // Comparing sizes first keeps std::equal from reading past the end of `b`. The casts are needed
  // because std::tolower is undefined for negative char values other than EOF.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// httplib does not hand out the connection's socket; find it by its two port numbers so a
// scripted reply can drop the connection before anything is written.
void shutdownConnection(int serverPort, int remotePort) {
  // Lists the open descriptors of this process. Where /proc is not available, the connection is
  // simply left alone.
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return;
  while (dirent* entry = ::readdir(dir)) {
    const int fd = std::atoi(entry->d_name);
    // Skips the standard streams, and also "." and "..", which atoi turns into 0.
    if (fd <= 2) continue;
    sockaddr_in local{}, peer{};
    socklen_t localLength = sizeof local, peerLength = sizeof peer;
    // Files and pipes drop out here; the peer lookup below drops sockets without a connection,
    // such as the listening one.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
    // A client in the same process owns a socket with the same two ports the other way round, so
    // the server port must be the local one. The socket is shut down but not closed, because the
    // descriptor still belongs to httplib.
    if (local.sin_family == AF_INET && ntohs(local.sin_port) == serverPort &&
        ntohs(peer.sin_port) == remotePort) {
      ::shutdown(fd, SHUT_RDWR);
    }
  }
  ::closedir(dir);
}

}  // namespace

std::string RecordedRequest::header(std::string_view name) const {
  // The first match wins when a header is repeated. An empty result can also mean a header sent
  // without a value; `hasHeader` tells the two apart.
  for (const auto& [key, value] : headers) {
    if (equalsIgnoreCase(key, name)) return value;
  }
  return {};
}

bool RecordedRequest::hasHeader(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& entry) { return equalsIgnoreCase(entry.first, name); });
}

ScriptedResponse ScriptedResponse::json(const nlohmann::json& body, int status) {
  ScriptedResponse response;
  response.status = status;
  response.body = body.dump();
  return response;
}

ScriptedResponse ScriptedResponse::text(std::string body, int status, std::string contentType) {
  ScriptedResponse response;
  response.status = status;
  response.body = std::move(body);
  response.contentType = std::move(contentType);
  return response;
}

FakeBackend::FakeBackend() : server_(std::make_unique<httplib::Server>()) {
  auto handler = [this](const httplib::Request& request, httplib::Response& response) {
    handle(request, request.body, response);
  };
  // Bodies are read raw, so a multipart form is recorded as it was sent.
  auto withBody = [this](const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader& reader) {
    std::string body;
    std::vector<RecordedPart> parts;
    if (request.is_multipart_form_data()) {
      // httplib calls the first callback when a part begins and the second for its data, possibly
      // in several pieces, so `parts.back()` is the part being filled.
      reader(
          [&parts](const httplib::MultipartFormData& part) {
            parts.push_back({part.name, part.filename, part.content_type, {}});
            return true;
          },
          [&parts](const char* data, size_t length) {
            parts.back().content.append(data, length);
            return true;
          });
    } else {
      reader([&body](const char* data, size_t length) {
        body.append(data, length);
        return true;
      });
    }
    handle(request, body, response, std::move(parts));
  };
  server_->Get(".*", handler);
  server_->Post(".*", withBody);
  server_->Put(".*", withBody);
  server_->Patch(".*", withBody);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);
  // httplib closes a kept-alive connection after this many requests; a high limit lets a client
  // reuse one connection throughout a test.
  server_->set_keep_alive_max_count(1000);
  // Binding happens before the thread starts, so the port is known when the constructor returns
  // and a failure is thrown to the test instead of being lost in the thread.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake backend: cannot bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Waits up to 500 * 2 ms, about one second, for the server to run.
  for (int i = 0; i < 500 && !server_->is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

FakeBackend::~FakeBackend() {
  {
    // Setting the flag under the lock keeps a waiter from missing it between its check and its
    // sleep. Delayed replies are woken before the join, which would otherwise last as long as
    // their delays.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeBackend::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string FakeBackend::url(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return baseUrl() + std::string(path);
}

void FakeBackend::on(const std::string& method, const std::string& path,
                     ScriptedResponse response) {
  // The handler returns a copy each time, so one script can answer repeated requests; a
  // `sharedBody` is shared between the copies.
  on(method, path, [response](const RecordedRequest&) { return response; });
}

void FakeBackend::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[{method, path}] = std::move(handler);
}

void FakeBackend::enqueue(const std::string& method, const std::string& path,
                          ScriptedResponse response) {
  std::lock_guard lock(mutex_);
  queues_[{method, path}].push_back(std::move(response));
}

std::vector<RecordedRequest> FakeBackend::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> FakeBackend::requestsTo(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> matching;
  for (const auto& request : requests_) {
    if (request.path == path) matching.push_back(request);
  }
  return matching;
}

size_t FakeBackend::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

bool FakeBackend::waitForRequests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // Counts what has been recorded since the last `clearRequests`, so it returns at once if enough
  // requests are already there. False means the timeout passed first.
  return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void FakeBackend::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

bool FakeBackend::routeMatches(const std::string& route, const std::string& path) {
  if (!route.empty() && route.back() == '*') {
    return path.compare(0, route.size() - 1, route, 0, route.size() - 1) == 0;
  }
  return route == path;
}

ScriptedResponse FakeBackend::scriptFor(const RecordedRequest& request) {
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    // Queued answers come before routes, and a queue that has run empty is passed over.
    for (auto& [key, queue] : queues_) {
      if (key.first == request.method && routeMatches(key.second, request.path) && !queue.empty()) {
        ScriptedResponse next = std::move(queue.front());
        queue.pop_front();
        return next;
      }
    }
    for (const auto& [key, candidate] : routes_) {
      if (key.first == request.method && routeMatches(key.second, request.path)) {
        handler = candidate;
        break;
      }
    }
  }
  // Called without the lock, because a handler may use this backend itself, for example `on` or
  // `requests`, and the mutex is not recursive.
  if (handler) return handler(request);
  return ScriptedResponse::json({{"error", "no route"}}, 404);
}

bool FakeBackend::sleepUnlessStopping(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  // True when the full time has passed, false as soon as the backend is stopping. The predicate
  // keeps a notification about a new request from cutting the delay short.
  return !changed_.wait_for(lock, duration, [&] { return stopping_; });
}

void FakeBackend::handle(const httplib::Request& request, const std::string& body,
                         httplib::Response& response, std::vector<RecordedPart> parts) {
  RecordedRequest recorded;
  recorded.method = request.method;
  recorded.path = request.path;
  recorded.target = request.target;
  if (auto mark = request.target.find('?'); mark != std::string::npos) {
    recorded.query = request.target.substr(mark + 1);
  }
  for (const auto& [name, value] : request.headers) {
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;  // added by httplib, not sent by the client
    }
    recorded.headers.emplace_back(name, value);
  }
  recorded.body = body;
  recorded.parts = std::move(parts);
  {
    std::lock_guard lock(mutex_);
    // Recorded before the answer is chosen, so a test can see a request whose reply is still being
    // delayed.
    requests_.push_back(recorded);
  }
  changed_.notify_all();

  ScriptedResponse script = scriptFor(recorded);
  if (script.delayBeforeReply.count() > 0 && !sleepUnlessStopping(script.delayBeforeReply)) {
    shutdownConnection(port_, request.remote_port);
    return;
  }
  if (script.closeBeforeReply) {
    shutdownConnection(port_, request.remote_port);
    return;
  }
  response.status = script.status;
  for (const auto& [name, value] : script.headers) response.set_header(name, value);
  // A shared body takes precedence over `chunks` and `body`. The provider keeps its own reference,
  // so the text lives until httplib has finished sending it.
  if (script.sharedBody) {
    response.set_content_provider(
        script.sharedBody->size(), script.contentType,
        [body = script.sharedBody](size_t offset, size_t length, httplib::DataSink& sink) {
          return sink.write(body->data() + offset, length);
        });
    return;
  }
  if (script.chunks.empty()) {
    response.set_content(script.body, script.contentType);
    return;
  }
  // The provider runs after this function has returned and its std::function may be copied, so the
  // chunks and the position live in shared state.
  auto chunks = std::make_shared<std::vector<std::string>>(std::move(script.chunks));
  const auto delay = script.delayBetweenChunks;
  const auto closeAfter = script.closeAfterChunks;
  const bool endless = script.endless;
  auto index = std::make_shared<size_t>(0);
  response.set_chunked_content_provider(
      script.contentType,
      [this, chunks, delay, closeAfter, endless, index](size_t, httplib::DataSink& sink) {
        // With a limit of 2, chunks 0 and 1 go out and the third call stops here. Testing this
        // before the regular end means a limit equal to the number of chunks still cuts the reply
        // off.
        if (closeAfter && *index >= *closeAfter) return false;  // drops the connection
        if (*index >= chunks->size() && !endless) {
          sink.done();
          return true;
        }
        // There is no pause before the first chunk; `delayBeforeReply` covers that one.
        if (*index > 0 && delay.count() > 0 && !sleepUnlessStopping(delay)) return false;
        // Without a delay, an endless reply does not pass through the sleep above, so it has to
        // check the flag itself or the destructor could wait for as long as the client reads.
        if (endless) {
          std::lock_guard lock(mutex_);
          if (stopping_) return false;
        }
        // The modulo matters for endless replies: with three chunks, position 3 sends chunk 0
        // again. The list cannot be empty here, as that case was answered with the plain body.
        const std::string& chunk = (*chunks)[(*index)++ % chunks->size()];
        return sink.write(chunk.data(), chunk.size());
      });
}

}  // namespace quorvel::testing
