#include "app/services/http/curl_http_client.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <coroutine>
#include <deque>
#include <exception>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/common/async/timer_service.h"

namespace quorvel {
namespace detail {
namespace {

// Large reads mean fewer chunks, fewer pauses and fewer trips through the main loop.
constexpr long kReceiveBufferSize = 256 * 1024;
constexpr long kMaxRedirects = 5;
// Bytes taken in while the reader is busy with the previous chunk; beyond it the transfer pauses.
constexpr size_t kMaxReadAhead = 1024 * 1024;

void initCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (g_ascii_tolower(text[i]) != g_ascii_tolower(prefix[i])) return false;
  }
  return true;
}

bool isLoopbackAddress(std::string_view ip) {
  return ip.rfind("127.", 0) == 0 || ip == "::1" || ip.rfind("::ffff:127.", 0) == 0;
}

}  // namespace

class Transfer;

class CurlMulti : public std::enable_shared_from_this<CurlMulti> {
 public:
  CurlMulti() {
    initCurlOnce();
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocketChange);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimerChange);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  }

  ~CurlMulti() {
    for (const auto& [socket, source] : watches_) g_source_remove(source);
    if (timer_ != 0) g_source_remove(timer_);
    curl_multi_cleanup(multi_);
  }

  CurlMulti(const CurlMulti&) = delete;
  CurlMulti& operator=(const CurlMulti&) = delete;

  CURLMcode add(CURL* easy) { return curl_multi_add_handle(multi_, easy); }
  void remove(CURL* easy) { curl_multi_remove_handle(multi_, easy); }

  // Resumes the transfer's waiter once control is back outside curl.
  void wake(const std::shared_ptr<Transfer>& transfer) { wakes_.push_back(transfer); }
  void drain();

 private:
  static int onSocketChange(CURL*, curl_socket_t socket, int what, void* data, void*) {
    auto* self = static_cast<CurlMulti*>(data);
    if (auto found = self->watches_.find(socket); found != self->watches_.end()) {
      g_source_remove(found->second);
      self->watches_.erase(found);
    }
    if (what == CURL_POLL_REMOVE) return 0;
    int condition = G_IO_HUP | G_IO_ERR;
    if (what & CURL_POLL_IN) condition |= G_IO_IN;
    if (what & CURL_POLL_OUT) condition |= G_IO_OUT;
    self->watches_[socket] = g_unix_fd_add(socket, static_cast<GIOCondition>(condition),
                                           &CurlMulti::onSocketReady, self);
    return 0;
  }

  static int onTimerChange(CURLM*, long timeoutMs, void* data) {
    auto* self = static_cast<CurlMulti*>(data);
    if (self->timer_ != 0) g_source_remove(self->timer_);
    self->timer_ = 0;
    if (timeoutMs >= 0) {
      self->timer_ = g_timeout_add(static_cast<guint>(timeoutMs), &CurlMulti::onTimer, self);
    }
    return 0;
  }

  static gboolean onSocketReady(gint fd, GIOCondition condition, gpointer data) {
    int mask = 0;
    if (condition & G_IO_IN) mask |= CURL_CSELECT_IN;
    if (condition & G_IO_OUT) mask |= CURL_CSELECT_OUT;
    if (condition & (G_IO_ERR | G_IO_HUP)) mask |= CURL_CSELECT_ERR;
    static_cast<CurlMulti*>(data)->act(fd, mask);
    return G_SOURCE_CONTINUE;  // curl removes the watch itself when it is done with the socket
  }

  static gboolean onTimer(gpointer data) {
    auto* self = static_cast<CurlMulti*>(data);
    self->timer_ = 0;
    self->act(CURL_SOCKET_TIMEOUT, 0);
    return G_SOURCE_REMOVE;
  }

  void act(curl_socket_t socket, int mask);
  void collectFinished();

  CURLM* multi_ = nullptr;
  std::unordered_map<curl_socket_t, guint> watches_;
  guint timer_ = 0;
  std::deque<std::weak_ptr<Transfer>> wakes_;
  bool draining_ = false;
};

// One exchange. The reader pulls chunks; curl is paused while a chunk waits to be taken.
class Transfer : public std::enable_shared_from_this<Transfer> {
 public:
  Transfer(std::shared_ptr<CurlMulti> multi, HttpRequest request)
      : multi_(std::move(multi)), request_(std::move(request)) {}

  ~Transfer() {
    if (easy_ != nullptr) {
      if (inMulti_) multi_->remove(easy_);
      curl_easy_cleanup(easy_);
    }
    curl_slist_free_all(headerList_);
    curl_mime_free(mime_);
    if (bodyFd_ >= 0) ::close(bodyFd_);
  }

  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  void start();

  // Called by the multi when curl reports the end of the exchange.
  void finish(CURLcode code) {
    detach();
    if (done_) return;
    if (code != CURLE_OK) {
      fail(HttpError::Kind::kTransport,
           localError_.empty() ? std::string("HTTP exchange failed: ") + curl_easy_strerror(code)
                               : localError_);
      return;
    }
    if (!headersDone_) noteHeadersDone();
    done_ = true;
    stopTimers();
    multi_->wake(shared_from_this());
  }

  // Ends the exchange with an error; the waiting reader sees it.
  void fail(HttpError::Kind kind, const std::string& message) {
    if (done_) return;
    detach();
    done_ = true;
    error_ = std::make_exception_ptr(HttpError(kind, message));
    stopTimers();
    multi_->wake(shared_from_this());
  }

  void failAndResume(HttpError::Kind kind, const std::string& message) {
    std::shared_ptr<CurlMulti> multi = multi_;
    fail(kind, message);
    multi->drain();
  }

  bool headersDone() const { return headersDone_; }
  bool done() const { return done_; }
  const std::exception_ptr& error() const { return error_; }
  int status() const { return status_; }
  std::optional<int64_t> contentLength() const { return contentLength_; }

  // The chunk in hand, or nothing: then the caller waits (and the transfer is resumed).
  std::optional<std::string> takeChunk() {
    if (hasPending_) {
      hasPending_ = false;
      return std::move(pending_);
    }
    return std::nullopt;
  }
  void want() {
    wanted_ = true;
    if (paused_) {
      paused_ = false;
      // Hands over the kept data at once when there is some.
      if (CURLcode code = curl_easy_pause(easy_, CURLPAUSE_CONT); code != CURLE_OK) {
        fail(HttpError::Kind::kTransport,
             std::string("HTTP exchange failed: ") + curl_easy_strerror(code));
      }
    }
    if (!hasPending_ && !done_ && request_.chunkTimeout) {
      chunkTimer_ = timerFor(*request_.chunkTimeout, "the reply stalled");
    }
  }

  bool ready() const { return hasPending_ || done_; }

  void setWaiter(std::coroutine_handle<> waiter) { waiter_ = waiter; }
  std::coroutine_handle<> takeWaiter() { return std::exchange(waiter_, {}); }

 private:
  void detach() {
    if (inMulti_) {
      inMulti_ = false;
      multi_->remove(easy_);
    }
  }

  void stopTimers() {
    totalTimer_.cancel();
    headersTimer_.cancel();
    chunkTimer_.cancel();
  }

  Timer timerFor(std::chrono::milliseconds timeout, const char* what) {
    return startTimer(timeout, [weak = weak_from_this(), what] {
      if (auto self = weak.lock()) {
        self->failAndResume(HttpError::Kind::kTimeout, std::string("HTTP time-out: ") + what);
      }
    });
  }

  void noteHeadersDone() {
    headersDone_ = true;
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    status_ = static_cast<int>(code);
    curl_off_t length = -1;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) contentLength_ = length;
    headersTimer_.cancel();
    multi_->wake(shared_from_this());
  }

  void setupBody();
  void openBodyFile(const std::string& path);

  static size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const size_t length = size * count;
    std::string_view line(data, length);
    if (line.rfind("HTTP/", 0) == 0) {
      self->blockHasLocation_ = false;
    } else if (line == "\r\n" || line == "\n") {
      long code = 0;
      curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &code);
      const bool redirected =
          self->request_.followRedirects && code >= 300 && code < 400 && self->blockHasLocation_;
      if (code >= 200 && !redirected && !self->headersDone_) self->noteHeadersDone();
    } else if (startsWithIgnoreCase(line, "location:")) {
      self->blockHasLocation_ = true;
    }
    return length;
  }

  static size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (!self->headersDone_) self->noteHeadersDone();
    if (self->hasPending_ && self->pending_.size() + length <= kMaxReadAhead) {
      self->pending_.append(data, length);
      return length;
    }
    if (!self->wanted_ || self->hasPending_) {
      self->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;  // curl keeps the data and hands it over again on resume
    }
    self->pending_.reserve(kMaxReadAhead);
    self->pending_.assign(data, length);
    self->hasPending_ = true;
    self->wanted_ = false;
    self->chunkTimer_.cancel();
    self->multi_->wake(self->shared_from_this());
    return length;
  }

  static size_t onRead(char* buffer, size_t size, size_t count, void* user) {
    auto* self = static_cast<Transfer*>(user);
    for (;;) {
      const ssize_t got = ::read(self->bodyFd_, buffer, size * count);
      if (got >= 0) return static_cast<size_t>(got);
      if (errno == EINTR) continue;
      self->localError_ = "cannot read the file to send";
      return CURL_READFUNC_ABORT;
    }
  }

  static int onSeek(void* user, curl_off_t offset, int origin) {
    auto* self = static_cast<Transfer*>(user);
    return ::lseek(self->bodyFd_, offset, origin) < 0 ? CURL_SEEKFUNC_FAIL : CURL_SEEKFUNC_OK;
  }

  // Every connection, also after a redirect: plain http only to this machine.
  static int onBeforeRequest(void* user, char* primaryIp, char*, int, int) {
    auto* self = static_cast<Transfer*>(user);
    if (!self->plainHttp_ || isLoopbackAddress(primaryIp)) return CURL_PREREQFUNC_OK;
    self->localError_ = "plain http is only allowed to this machine";
    return CURL_PREREQFUNC_ABORT;
  }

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
  std::optional<int64_t> contentLength_;
  std::exception_ptr error_;
  std::string localError_;

  std::string pending_;
  bool hasPending_ = false;
  bool wanted_ = false;
  bool paused_ = false;
  std::coroutine_handle<> waiter_;

  Timer totalTimer_;
  Timer headersTimer_;
  Timer chunkTimer_;

  friend class CurlMulti;
};

void CurlMulti::act(curl_socket_t socket, int mask) {
  std::shared_ptr<CurlMulti> keepAlive = shared_from_this();
  int running = 0;
  curl_multi_socket_action(multi_, socket, mask, &running);
  collectFinished();
  drain();
}

void CurlMulti::collectFinished() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    // The message dies with the next call into curl; read the result first.
    const CURLcode code = message->data.result;
    if (transfer != nullptr) transfer->finish(code);
  }
}

void CurlMulti::drain() {
  if (draining_) return;  // the outer loop picks up what is added meanwhile
  std::shared_ptr<CurlMulti> keepAlive = shared_from_this();
  draining_ = true;
  while (!wakes_.empty()) {
    std::shared_ptr<Transfer> transfer = wakes_.front().lock();
    wakes_.pop_front();
    if (!transfer) continue;
    if (std::coroutine_handle<> waiter = transfer->takeWaiter()) waiter.resume();
  }
  draining_ = false;
}

void Transfer::openBodyFile(const std::string& path) {
  bodyFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (bodyFd_ < 0 || ::fstat(bodyFd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    throw HttpError(HttpError::Kind::kTransport, "cannot read the file to send");
  }
  bodySize_ = info.st_size;
}

void Transfer::setupBody() {
  if (request_.multipart) {
    const HttpMultipartForm& form = *request_.multipart;
    openBodyFile(form.filePath);
    mime_ = curl_mime_init(easy_);
    for (const auto& [name, value] : form.fields) {
      curl_mimepart* part = curl_mime_addpart(mime_);
      curl_mime_name(part, name.c_str());
      curl_mime_data(part, value.data(), value.size());
    }
    curl_mimepart* file = curl_mime_addpart(mime_);
    curl_mime_name(file, form.fileFieldName.c_str());
    curl_mime_filename(file, form.fileName.c_str());
    curl_mime_type(file, form.fileContentType.c_str());
    curl_mime_data_cb(file, bodySize_, &Transfer::onRead, &Transfer::onSeek, nullptr, this);
    curl_easy_setopt(easy_, CURLOPT_MIMEPOST, mime_);
  } else if (request_.bodyFilePath) {
    openBodyFile(*request_.bodyFilePath);
    curl_easy_setopt(easy_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &Transfer::onRead);
    curl_easy_setopt(easy_, CURLOPT_READDATA, this);
    curl_easy_setopt(easy_, CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
    curl_easy_setopt(easy_, CURLOPT_SEEKDATA, this);
    curl_easy_setopt(easy_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bodySize_));
  } else if (request_.body) {
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request_.body->size()));
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_.body->data());
  }
  const std::string& method = request_.method;
  const bool defaultMethod = request_.multipart || request_.body
                                 ? method == "POST"
                                 : (request_.bodyFilePath ? method == "PUT" : method == "GET");
  if (!defaultMethod) curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
}

void Transfer::start() {
  if (!isAllowedHttpUrl(request_.url)) {
    throw HttpError(HttpError::Kind::kRefused, "only https addresses are allowed");
  }
  bool hasAccept = false;
  for (const auto& [name, value] : request_.headers) {
    if (!isValidHeaderName(name) || !isValidHeaderValue(value)) {
      throw HttpError(HttpError::Kind::kRefused,
                      "header refused: " + std::string(isValidHeaderName(name) ? name : "?"));
    }
    hasAccept = hasAccept || g_ascii_strcasecmp(name.c_str(), "accept") == 0;
    // "Name;" is curl's way of sending a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    headerList_ = curl_slist_append(headerList_, line.c_str());
  }
  // Exactly the given headers: no default Accept, no 100-continue round trip.
  if (!hasAccept) headerList_ = curl_slist_append(headerList_, "Accept:");
  headerList_ = curl_slist_append(headerList_, "Expect:");

  plainHttp_ = g_ascii_strncasecmp(request_.url.c_str(), "http:", 5) == 0;
  easy_ = curl_easy_init();
  if (easy_ == nullptr) throw HttpError(HttpError::Kind::kTransport, "cannot start HTTP exchange");
  curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, plainHttp_ ? "http" : "https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, request_.followRedirects ? 1L : 0L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy_, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &Transfer::onBeforeRequest);
  curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  setupBody();

  if (request_.totalTimeout) totalTimer_ = timerFor(*request_.totalTimeout, "the exchange");
  if (request_.headersTimeout)
    headersTimer_ = timerFor(*request_.headersTimeout, "the reply headers");
  if (CURLMcode code = multi_->add(easy_); code != CURLM_OK) {
    throw HttpError(HttpError::Kind::kTransport,
                    std::string("cannot start HTTP exchange: ") + curl_multi_strerror(code));
  }
  inMulti_ = true;
}

namespace {

// Suspends until the transfer wakes its waiter; callers re-check their condition in a loop.
struct TransferWait {
  explicit TransferWait(Transfer* transfer) : transfer(transfer) {}
  Transfer* transfer;
  TransferWait(const TransferWait&) = delete;
  TransferWait& operator=(const TransferWait&) = delete;
  ~TransferWait() { transfer->takeWaiter(); }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) { transfer->setWaiter(waiting); }
  void await_resume() const noexcept {}
};

class CurlResponse final : public HttpResponse {
 public:
  explicit CurlResponse(std::shared_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}

  int status() const override { return transfer_->status(); }
  std::optional<int64_t> contentLength() const override { return transfer_->contentLength(); }

  Task<std::optional<std::string>> nextChunk() override {
    std::shared_ptr<Transfer> transfer = transfer_;
    for (;;) {
      if (std::optional<std::string> chunk = transfer->takeChunk()) co_return chunk;
      if (transfer->error()) std::rethrow_exception(transfer->error());
      if (transfer->done()) co_return std::nullopt;
      transfer->want();
      if (transfer->ready()) continue;  // handed over while resuming
      TransferWait wait{transfer.get()};
      co_await wait;
    }
  }

 private:
  std::shared_ptr<Transfer> transfer_;
};

}  // namespace
}  // namespace detail

CurlHttpClient::CurlHttpClient() : multi_(std::make_shared<detail::CurlMulti>()) {}

CurlHttpClient::~CurlHttpClient() = default;

Task<std::unique_ptr<HttpResponse>> CurlHttpClient::send(HttpRequest request) {
  auto transfer = std::make_shared<detail::Transfer>(multi_, std::move(request));
  transfer->start();
  while (!transfer->headersDone() && !transfer->error()) {
    detail::TransferWait wait{transfer.get()};
    co_await wait;
  }
  if (transfer->error()) std::rethrow_exception(transfer->error());
  co_return std::make_unique<detail::CurlResponse>(std::move(transfer));
}

}  // namespace quorvel
