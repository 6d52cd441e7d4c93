/*
 * Runs one HTTP exchange on a curl easy handle, from checking the request to handing over the last
 * piece of body. start() sets up headers, options and body and adds the handle to the CurlMulti;
 * from then on curl calls the static callbacks with the transfer as user data. onHeader() settles
 * status and length, while onWrite() fills one buffer that the reader empties with takeChunk() and
 * asks to refill with want(). The exchange ends once, through finish() or fail(), and both queue a
 * wake. A shared_ptr must own the transfer before start(), since timers and wakes refer to it
 * weakly.
 */
#include "app/services/http/curl_transfer.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>
#include <system_error>

#include "app/services/http/curl_multi.h"

namespace quorvel::detail {
namespace {

// Large reads mean fewer chunks, fewer pauses and fewer trips through the main loop.
constexpr long kReceiveBufferSize = 256 * 1024;
constexpr long kMaxRedirects = 5;
// Bytes taken in while the reader is busy with the previous chunk; beyond it the transfer pauses.
constexpr size_t kMaxReadAhead = 1024 * 1024;
constexpr long kKeepAliveIdleSeconds = 30;
constexpr long kKeepAliveIntervalSeconds = 10;

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (g_ascii_tolower(text[i]) != g_ascii_tolower(prefix[i])) return false;
  }
  return true;
}

// The value of the header `name` (lower case, with its colon) when the line is that header.
std::optional<std::string_view> headerValue(std::string_view line, std::string_view name) {
  if (!startsWithIgnoreCase(line, name)) return std::nullopt;
  std::string_view value = line.substr(name.size());
  constexpr const char* kSpace = " \t\r\n";
  const size_t first = value.find_first_not_of(kSpace);
  // A header with a blank value gives an empty view, not none; for a length, parseLength() then
  // turns it down.
  if (first == std::string_view::npos) return std::string_view();
  return value.substr(first, value.find_last_not_of(kSpace) + 1 - first);
}

// Digits only, within a count. curl reads more leniently (a sign, digits up to junk, a length
// beyond its count as none), which would let a body cut short pass for whole.
std::optional<int64_t> parseLength(std::string_view value) {
  if (value.empty() || value.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  int64_t length = 0;
  // The digit check has already refused "-5", "12x" and "5, 5"; what can still fail here is a
  // number beyond int64_t, such as 9223372036854775808.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return length;
}

bool isLoopbackAddress(std::string_view ip) {
  return ip.rfind("127.", 0) == 0 || ip == "::1" || ip.rfind("::ffff:127.", 0) == 0;
}

}  // namespace

CurlTransfer::CurlTransfer(std::shared_ptr<CurlMulti> multi, HttpRequest request)
    : multi_(std::move(multi)), request_(std::move(request)) {}

CurlTransfer::~CurlTransfer() {
  // curl's handle points at the header list, the mime tree and this object, so it leaves the multi
  // and is cleaned up before they are freed.
  if (easy_ != nullptr) {
    if (inMulti_) multi_->remove(easy_);
    curl_easy_cleanup(easy_);
  }
  curl_slist_free_all(headerList_);
  curl_mime_free(mime_);
  if (bodyFd_ >= 0) ::close(bodyFd_);
}

void CurlTransfer::finish(CURLcode code) {
  detach();
  if (done_) return;
  if (code != CURLE_OK) {
    // A callback that ends the exchange leaves its reason in localError_, which says more than
    // curl's code for an aborted callback.
    fail(refused_ ? HttpError::Kind::kRefused : HttpError::Kind::kTransport,
         localError_.empty() ? std::string("HTTP exchange failed: ") + curl_easy_strerror(code)
                             : localError_);
    return;
  }
  if (!headersDone_) noteHeadersDone();
  // These replies have no body, whatever length they announce.
  const bool bodyless = status_ == 204 || status_ == 304;
  // A 200 that announces 1000 bytes and delivers 900 fails here. Without an announced length, or
  // with a chunked body, there is nothing to compare.
  if (contentLength_ && !bodyless && received_ != *contentLength_) {
    fail(HttpError::Kind::kTransport, "the reply's body is not as long as it announced");
    return;
  }
  done_ = true;
  stopTimers();
  multi_->wake(shared_from_this());
}

void CurlTransfer::fail(HttpError::Kind kind, const std::string& message) {
  // The first outcome stands: a time-out or cancellation that comes after the end changes nothing.
  if (done_) return;
  detach();
  done_ = true;
  error_ = std::make_exception_ptr(HttpError(kind, message));
  stopTimers();
  multi_->wake(shared_from_this());
}

std::optional<std::string> CurlTransfer::takeChunk() {
  if (hasPending_) {
    hasPending_ = false;
    return std::move(pending_);
  }
  return std::nullopt;
}

void CurlTransfer::want() {
  // Set before resuming, because curl may call onWrite() from within curl_easy_pause(), which
  // would pause again if nothing were wanted.
  wanted_ = true;
  if (paused_) {
    paused_ = false;
    // Hands over the kept data at once when there is some.
    if (CURLcode code = curl_easy_pause(easy_, CURLPAUSE_CONT); code != CURLE_OK) {
      fail(HttpError::Kind::kTransport,
           std::string("HTTP exchange failed: ") + curl_easy_strerror(code));
    }
  }
  // The stall limit runs only while the reader waits with nothing in hand, so a slow reader does
  // not use it up.
  if (!hasPending_ && !done_ && request_.chunkTimeout) {
    chunkTimer_ = timerFor(*request_.chunkTimeout, "the reply stalled");
  }
}

void CurlTransfer::detach() {
  if (inMulti_) {
    inMulti_ = false;
    multi_->remove(easy_);
  }
}

void CurlTransfer::stopTimers() {
  totalTimer_.cancel();
  headersTimer_.cancel();
  chunkTimer_.cancel();
  cancelled_.reset();
}

Timer CurlTransfer::timerFor(std::chrono::milliseconds timeout, const char* what) {
  // The timer holds the transfer weakly, so a pending time-out does not keep an abandoned exchange
  // alive.
  return startTimer(timeout, [weak = weak_from_this(), what] {
    if (auto self = weak.lock()) {
      std::shared_ptr<CurlMulti> multi = self->multi_;
      self->fail(HttpError::Kind::kTimeout, std::string("HTTP time-out: ") + what);
      // fail() only queues the wake, and here no act() follows that would drain the queue.
      multi->drain();
    }
  });
}

void CurlTransfer::noteHeadersDone() {
  headersDone_ = true;
  long code = 0;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
  status_ = static_cast<int>(code);
  // Decided only now, because Transfer-Encoding may come before or after Content-Length.
  if (!chunkedBody_) contentLength_ = announcedLength_;
  headersTimer_.cancel();
  multi_->wake(shared_from_this());
}

size_t CurlTransfer::onHeader(char* data, size_t size, size_t count, void* user) {
  auto* self = static_cast<CurlTransfer*>(user);
  const size_t length = size * count;
  std::string_view line(data, length);
  // A status line opens a new header block: an interim 1xx, a redirect and the final reply each
  // have one, and nothing noted from the earlier block may count for the next.
  if (line.rfind("HTTP/", 0) == 0) {
    self->blockHasLocation_ = false;
    self->announcedLength_.reset();
    self->chunkedBody_ = false;
  } else if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(self->easy_, CURLINFO_RESPONSE_CODE, &code);
    // A redirect curl is about to follow is not the reply yet. A 302 without Location, or with
    // followRedirects off, is.
    const bool redirected =
        self->request_.followRedirects && code >= 300 && code < 400 && self->blockHasLocation_;
    if (code >= 200 && !redirected && !self->headersDone_) self->noteHeadersDone();
  } else if (startsWithIgnoreCase(line, "location:")) {
    self->blockHasLocation_ = true;
  } else if (std::optional<std::string_view> value = headerValue(line, "content-length:")) {
    std::optional<int64_t> announced = parseLength(*value);
    // The same length given twice is accepted; 10 followed by 12 ends the exchange, as does a
    // value parseLength() refuses.
    if (!announced || (self->announcedLength_ && *self->announcedLength_ != *announced)) {
      self->localError_ = "the reply announces a length that is no byte count";
      return 0;  // ends the exchange
    }
    self->announcedLength_ = announced;
  } else if (std::optional<std::string_view> coding = headerValue(line, "transfer-encoding:")) {
    // The body carries its own ends, which curl checks; a length beside them does not count.
    constexpr std::string_view kChunked = "chunked";
    // The end of the value is compared because chunked has to be the last coding: "gzip, chunked"
    // counts, "chunked, gzip" does not. A further header line cannot take it back.
    self->chunkedBody_ =
        self->chunkedBody_ ||
        (coding->size() >= kChunked.size() &&
         startsWithIgnoreCase(coding->substr(coding->size() - kChunked.size()), kChunked));
  }
  return length;
}

size_t CurlTransfer::onWrite(char* data, size_t size, size_t count, void* user) {
  auto* self = static_cast<CurlTransfer*>(user);
  const size_t length = size * count;
  if (!self->headersDone_) self->noteHeadersDone();
  // One write brings at most 256 KiB, so four full ones fit into the 1 MiB buffer while the reader
  // is busy; a fifth would exceed it and pauses the transfer.
  if (self->hasPending_ && self->pending_.size() + length <= kMaxReadAhead) {
    self->pending_.append(data, length);
    self->received_ += static_cast<int64_t>(length);
    return length;
  }
  // Two cases pause: the reader has not asked for data yet, or the buffer has no room. The bytes
  // are not added to received_, since curl delivers them again.
  if (!self->wanted_ || self->hasPending_) {
    self->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;  // curl keeps the data and hands it over again on resume
  }
  self->pending_.reserve(kMaxReadAhead);
  self->pending_.assign(data, length);
  self->hasPending_ = true;
  self->received_ += static_cast<int64_t>(length);
  self->wanted_ = false;
  self->chunkTimer_.cancel();
  self->multi_->wake(self->shared_from_this());
  return length;
}

size_t CurlTransfer::onRead(char* buffer, size_t size, size_t count, void* user) {
  auto* self = static_cast<CurlTransfer*>(user);
  for (;;) {
    const ssize_t got = ::read(self->bodyFd_, buffer, size * count);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno == EINTR) continue;
    self->localError_ = "cannot read the file to send";
    return CURL_READFUNC_ABORT;
  }
}

int CurlTransfer::onSeek(void* user, curl_off_t offset, int origin) {
  // curl rewinds the file when it has to send the body again, for instance after a redirect.
  auto* self = static_cast<CurlTransfer*>(user);
  return ::lseek(self->bodyFd_, offset, origin) < 0 ? CURL_SEEKFUNC_FAIL : CURL_SEEKFUNC_OK;
}

// Every connection, also after a redirect: plain http only to this machine.
int CurlTransfer::onBeforeRequest(void* user, char* primaryIp, char*, int primaryPort, int) {
  auto* self = static_cast<CurlTransfer*>(user);
  if (self->request_.allowConnection && !self->request_.allowConnection(primaryIp, primaryPort)) {
    self->localError_ = "the server's address is not allowed";
    self->refused_ = true;
    return CURL_PREREQFUNC_ABORT;
  }
  // plainHttp_ is read once from the first URL and still holds after a redirect, because start()
  // lets redirects keep only that scheme.
  if (!self->plainHttp_ || isLoopbackAddress(primaryIp)) return CURL_PREREQFUNC_OK;
  self->localError_ = "plain http is only allowed to this machine";
  return CURL_PREREQFUNC_ABORT;
}

void CurlTransfer::openBodyFile(const std::string& path) {
  bodyFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  // A directory, pipe or device has no size that could be announced beforehand, so only regular
  // files pass. bodyFd_ may be open when this throws; the destructor closes it.
  if (bodyFd_ < 0 || ::fstat(bodyFd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    throw HttpError(HttpError::Kind::kTransport, "cannot read the file to send");
  }
  bodySize_ = info.st_size;
}

void CurlTransfer::setupBody() {
  // One body source is used, in this order: form, file, bytes. The form needs easy_, so start()
  // calls this after creating the handle.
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
    curl_mime_data_cb(file, bodySize_, &CurlTransfer::onRead, &CurlTransfer::onSeek, nullptr, this);
    curl_easy_setopt(easy_, CURLOPT_MIMEPOST, mime_);
  } else if (request_.bodyFilePath) {
    openBodyFile(*request_.bodyFilePath);
    curl_easy_setopt(easy_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy_, CURLOPT_READFUNCTION, &CurlTransfer::onRead);
    curl_easy_setopt(easy_, CURLOPT_READDATA, this);
    curl_easy_setopt(easy_, CURLOPT_SEEKFUNCTION, &CurlTransfer::onSeek);
    curl_easy_setopt(easy_, CURLOPT_SEEKDATA, this);
    curl_easy_setopt(easy_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bodySize_));
  } else if (request_.body) {
    curl_easy_setopt(easy_, CURLOPT_POST, 1L);
    // The size is given because the bytes may contain zeros. curl does not copy them, so request_
    // must keep the body unchanged while the handle lives.
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request_.body->size()));
    curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, request_.body->data());
  }
  const std::string& method = request_.method;
  // The method curl picks by itself is left alone: POST for a form or bytes, PUT for a file, GET
  // without a body. Another one, such as DELETE or PATCH, is set by name.
  const bool defaultMethod = request_.multipart || request_.body
                                 ? method == "POST"
                                 : (request_.bodyFilePath ? method == "PUT" : method == "GET");
  if (!defaultMethod) curl_easy_setopt(easy_, CURLOPT_CUSTOMREQUEST, method.c_str());
}

void CurlTransfer::setupHeaders() {
  bool hasAccept = false;
  for (const auto& [name, value] : request_.headers) {
    // A line break in a name or value would add a header line of its own. The message names the
    // header but not its value, and an invalid name appears as "?".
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
}

void CurlTransfer::start() {
  if (!isAllowedHttpUrl(request_.url, request_.allowLoopbackHttp)) {
    throw HttpError(HttpError::Kind::kRefused, "only https addresses are allowed");
  }
  setupHeaders();

  plainHttp_ = g_ascii_strncasecmp(request_.url.c_str(), "http:", 5) == 0;
  easy_ = curl_easy_init();
  if (easy_ == nullptr) throw HttpError(HttpError::Kind::kTransport, "cannot start HTTP exchange");
  curl_easy_setopt(easy_, CURLOPT_URL, request_.url.c_str());
  curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect keeps the scheme of the first URL, so an https exchange cannot drop to plain http.
  curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, plainHttp_ ? "http" : "https");
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, request_.followRedirects ? 1L : 0L);
  curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Requests to these hosts go direct even when a proxy is set, so onBeforeRequest() sees the
  // loopback address.
  curl_easy_setopt(easy_, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  if (request_.trustedCertificates) {
    curl_blob authorities{request_.trustedCertificates->data(),
                          request_.trustedCertificates->size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy_, CURLOPT_CAINFO_BLOB, &authorities);
  }
  // A proxy's own reply must not pass for the server's headers.
  curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &CurlTransfer::onBeforeRequest);
  curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);
  curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::onHeader);
  curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::onWrite);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  // A network that drops silently ends the connection instead of leaving it open for ever.
  curl_easy_setopt(easy_, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(easy_, CURLOPT_TCP_KEEPIDLE, kKeepAliveIdleSeconds);
  curl_easy_setopt(easy_, CURLOPT_TCP_KEEPINTVL, kKeepAliveIntervalSeconds);
  setupBody();

  // Both limits start before the connection is made, so connecting counts. The headers limit ends
  // in noteHeadersDone(); the total one also covers the body.
  if (request_.totalTimeout) totalTimer_ = timerFor(*request_.totalTimeout, "the exchange");
  if (request_.headersTimeout)
    headersTimer_ = timerFor(*request_.headersTimeout, "the reply headers");
  if (CURLMcode code = multi_->add(easy_); code != CURLM_OK) {
    throw HttpError(HttpError::Kind::kTransport,
                    std::string("cannot start HTTP exchange: ") + curl_multi_strerror(code));
  }
  inMulti_ = true;
  if (request_.cancellation) {
    // stopTimers() drops this registration, so cancelling after the end does not reach the
    // transfer.
    cancelled_ = request_.cancellation->onCancel([weak = weak_from_this()] {
      // Ended from the main loop rather than inside cancel(): the reader resumes there.
      if (auto self = weak.lock()) {
        self->cancelTimer_ = startTimer(std::chrono::microseconds(0), [weak] {
          if (auto transfer = weak.lock()) {
            std::shared_ptr<CurlMulti> multi = transfer->multi_;
            transfer->fail(HttpError::Kind::kTransport, "HTTP exchange cancelled");
            multi->drain();
          }
        });
      }
    });
  }
}

}  // namespace quorvel::detail
