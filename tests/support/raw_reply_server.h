#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <thread>

namespace quorvel::testing {

// A hostile server on 127.0.0.1: every connection gets the same bytes, written as they are (status
// line, headers and body, whatever they claim), after the request's headers; then it is closed.
class RawReplyServer {
 public:
  explicit RawReplyServer(std::string reply);
  ~RawReplyServer();
  RawReplyServer(const RawReplyServer&) = delete;
  RawReplyServer& operator=(const RawReplyServer&) = delete;

  // "http://127.0.0.1:<port>/" + path.
  std::string url(std::string_view path) const;
  int connections() const { return connections_.load(); }

 private:
  void serve();

  std::string reply_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

}  // namespace quorvel::testing
