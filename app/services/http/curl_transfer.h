#pragma once

#include <curl/curl.h>
#include <sys/types.h>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/common/async/timer_service.h"
#include "app/services/http/http_client.h"

namespace quorvel::detail {

class CurlMulti;

// One exchange on a CurlMulti. The reader pulls the body chunk by chunk; while it is busy with a
// chunk, curl reads ahead at most kMaxReadAhead bytes and is then paused until the reader asks
// again. The time-outs are own timers on the process-wide TimerService. Main thread only.
class CurlTransfer : public std::enable_shared_from_this<CurlTransfer> {
 public:
  CurlTransfer(std::shared_ptr<CurlMulti> multi, HttpRequest request);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Checks the request and hands it to curl. Throws HttpError.
  void start();
  // The end of the exchange as curl reports it.
  void finish(CURLcode code);

  bool headersDone() const { return headersDone_; }
  bool done() const { return done_; }
  const std::exception_ptr& error() const { return error_; }
  int status() const { return status_; }
  std::optional<int64_t> contentLength() const { return contentLength_; }

  // The chunk in hand, if any.
  std::optional<std::string> takeChunk();
  // The reader waits for the next chunk: resumes a paused transfer (which may hand data over at
  // once) and starts the stall timer.
  void want();
  // A chunk is in hand or the exchange is over.
  bool ready() const { return hasPending_ || done_; }

  void setWaiter(std::coroutine_handle<> waiter) { waiter_ = waiter; }
  std::coroutine_handle<> takeWaiter() { return std::exchange(waiter_, {}); }

 private:
  void fail(HttpError::Kind kind, const std::string& message);
  void detach();
  void stopTimers();
  Timer timerFor(std::chrono::milliseconds timeout, const char* what);
  void noteHeadersDone();
  void setupHeaders();
  void setupBody();
  void openBodyFile(const std::string& path);

  static size_t onHeader(char* data, size_t size, size_t count, void* user);
  static size_t onWrite(char* data, size_t size, size_t count, void* user);
  static size_t onRead(char* buffer, size_t size, size_t count, void* user);
  static int onSeek(void* user, curl_off_t offset, int origin);
  static int onBeforeRequest(void* user, char* primaryIp, char*, int, int);

  std::shared_ptr<CurlMulti> multi_;
  HttpRequest request_;
  CURL* easy_ = nullptr;
  curl_slist* headerList_ = nullptr;
  curl_mime* mime_ = nullptr;
  int bodyFd_ = -1;
  off_t bodySize_ = 0;
  bool plainHttp_ = false;
  bool inMulti_ = false;

  bool blockHasLocation_ = false;
  bool headersDone_ = false;
  bool done_ = false;
  int status_ = 0;
  // As this client read it from the headers of the reply in hand; none when not announced.
  std::optional<int64_t> announcedLength_;
  bool chunkedBody_ = false;
  std::optional<int64_t> contentLength_;
  // The body's bytes taken in.
  int64_t received_ = 0;
  std::exception_ptr error_;
  std::string localError_;
  bool refused_ = false;

  std::string pending_;
  bool hasPending_ = false;
  bool wanted_ = false;
  bool paused_ = false;
  std::coroutine_handle<> waiter_;

  Timer totalTimer_;
  Timer headersTimer_;
  Timer chunkTimer_;
  Timer cancelTimer_;
  CancellationToken::Registration cancelled_;
};

}  // namespace quorvel::detail
