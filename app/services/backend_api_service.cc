/*
 * Talks to the app's backend over HTTP and turns failures into keyed exceptions. The JSON calls,
 * uploads and downloads each build an HttpRequest, set its limits, send it and read a bounded
 * reply; a refusal by the API takes its key from that reply. API paths pass through
 * normalizePath() and buildApiUri(), while signed addresses are used as given, without the bearer
 * token but with signedAddressCheck_. A 401 for a request with a token also queues the shared
 * unauthorizedTokenHook, except on session endpoints. The exchanges are coroutines, so they take
 * their strings and callbacks by value.
 */
#include "app/services/backend_api_service.h"

#include <curl/curl.h>
#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/common/idle_holds.h"
#include "app/common/locale/app_locale.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf8.h"
#include "app/services/calendar/ical_feed_reader.h"

namespace quorvel {

// Shared by all instances. It receives the trimmed token without its scheme, so the receiver can
// tell which token was refused.
std::function<void(const std::string& token)> BackendApiService::unauthorizedTokenHook;

namespace {

constexpr std::string_view kDefaultApiBaseUrl = "https://api.quorvel.app/api/";
constexpr std::string_view kUploadPath = "api/sync/files/upload";
constexpr std::string_view kDownloadPath = "api/sync/files/download";
// The reply to an upload names the stored file; the reply of a storage service is discarded.
constexpr size_t kUploadReplyMaxBytes = size_t{1} << 20;

std::string trimmed(std::string_view text) { return std::string(trimUnicode(text)); }

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool isSuccess(int status) { return status >= 200 && status <= 299; }

bool isCancelled(const ExchangeBounds& bounds) {
  return bounds.cancellation && bounds.cancellation->isCancelled();
}

// Cuts the request's limits to the time the bounds leave and lets their cancellation close it.
// Throws at once when the bounds are spent.
void applyBounds(HttpRequest& request, const ExchangeBounds& bounds) {
  if (isCancelled(bounds)) throw OperationCancelled();
  if (bounds.end) {
    // Rounding up keeps a remainder such as 0.4 ms as 1 ms; rounded down it would be zero and
    // count as spent.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        *bounds.end - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds::zero()) {
      throw CommonRepositoryException::withKey("requestTimedOut");
    }
    // Bounds only ever shorten a limit: with 30 s allowed and 5 s left the request gets 5 s. A
    // request without a total limit gets the time left. The request's own limits must therefore be
    // set before this call.
    request.totalTimeout = request.totalTimeout ? std::min(*request.totalTimeout, left) : left;
    if (request.headersTimeout) request.headersTimeout = std::min(*request.headersTimeout, left);
  }
  request.cancellation = bounds.cancellation;
}

// One upper-level failure for everything that is not already a CommonRepositoryException; call it
// inside a catch handler only. An exchange whose bounds were cancelled ends as cancelled, whatever
// the closed transfer reported.
[[noreturn]] void rethrowAsRepositoryFailure(const ExchangeBounds& bounds = {}) {
  if (isCancelled(bounds)) throw OperationCancelled();
  try {
    // Throws the exception held by the caller's handler once more, so that the handlers below can
    // sort it by type. With no exception in flight this would end the program.
    throw;
  } catch (const OperationCancelled&) {
    throw;
  } catch (const CommonRepositoryException&) {
    throw;
  } catch (const HttpError& error) {
    if (error.kind() == HttpError::Kind::kTimeout) {
      throw CommonRepositoryException::withKey("requestTimedOut");
    }
    // The other kinds, among them kRefused and kTooLarge, share this key.
    throw CommonRepositoryException::withKey("backendUnavailable");
  } catch (...) {
    // Also takes the std::runtime_error of the decoders: a reply that is not UTF-8 or not JSON
    // ends as "backendUnavailable", while valid JSON of another type than object ends as
    // "invalidBackendResponse".
    throw CommonRepositoryException::withKey("backendUnavailable");
  }
}

// Any JSON value of a reply; an empty body is an empty object. Throws std::runtime_error for bytes
// that are not UTF-8 JSON.
OrderedJson decodeReply(std::string_view bytes) {
  if (bytes.empty()) return OrderedJson::object();
  if (!isValidUtf8(bytes)) throw std::runtime_error("reply is not UTF-8");
  std::optional<OrderedJson> value = tryParseJson(bytes);
  if (!value) throw std::runtime_error("reply is not JSON");
  return std::move(*value);
}

OrderedJson decodeReplyObject(std::string_view bytes) {
  OrderedJson value = decodeReply(bytes);
  if (!value.is_object()) throw CommonRepositoryException::withKey("invalidBackendResponse");
  return value;
}

// As decodeReplyObject, the arrays named in `keptAsText` kept as text.
SplitJsonObject decodeSplitReplyObject(std::string bytes,
                                       const std::vector<std::string>& keptAsText) {
  SplitJsonObject split;
  // With nothing to keep as text the plain decoder does the work. An empty body goes there too,
  // since it counts as an empty object and would not parse as JSON.
  if (keptAsText.empty() || bytes.empty()) {
    split.tree = decodeReplyObject(bytes);
    return split;
  }
  if (!isValidUtf8(bytes)) throw std::runtime_error("reply is not UTF-8");
  std::optional<SplitJsonObject> read =
      trySplitJsonObject(std::make_shared<const std::string>(std::move(bytes)), keptAsText);
  if (!read) throw std::runtime_error("reply is not JSON");
  if (!read->tree.is_object()) throw CommonRepositoryException::withKey("invalidBackendResponse");
  return std::move(*read);
}

// Tells a key from a sentence: "invalidCode" passes, while "Invalid code", "not_found" and the
// single letter "a" do not.
bool isStableKey(std::string_view text) {
  auto isAsciiLower = [](char c) { return c >= 'a' && c <= 'z'; };
  auto isAsciiAlnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  return text.size() >= 2 && isAsciiLower(text.front()) &&
         std::all_of(text.begin() + 1, text.end(), isAsciiAlnum);
}

CommonRepositoryException responseError(OrderedJson object, int status) {
  std::string key = "requestFailed";
  // The fields are tried in this order, and one that holds no usable key is passed over. With
  // "message_key" set to "Bad input" and "message" set to "invalidCode", the result is
  // "invalidCode". When none fits, "requestFailed" stays.
  for (const char* field : {"message_key", "messageKey", "message"}) {
    auto found = object.find(field);
    if (found == object.end() || !found->is_string()) continue;
    std::string candidate = trimmed(found->get_ref<const std::string&>());
    if (isStableKey(candidate)) {
      key = std::move(candidate);
      break;
    }
  }
  // The whole reply travels with the exception, so a caller can read further fields from it.
  return CommonRepositoryException::withKey(key, status, std::move(object));
}

// Accepts the path in each form the callers may use: "/api/auth/login", "api/auth/login" and
// "auth/login" all count. "app-lock" has no closing slash, so it matches the bare endpoint as well
// as the paths below it.
bool isSessionEndpoint(std::string_view path) {
  std::string text = trimmed(path);
  std::string_view rest = text;
  if (startsWith(rest, "/")) rest.remove_prefix(1);
  if (startsWith(rest, "api/")) rest.remove_prefix(4);
  return startsWith(rest, "auth/") || startsWith(rest, "app-lock");
}

// Runs the hook after the failing request has thrown, before the loop takes ordinary events.
void noteUnauthorized(std::string_view path, int status,
                      const std::optional<std::string>& bearerToken) {
  if (status != 401 || !bearerToken) return;
  std::string token = trimmed(*bearerToken);
  if (token.empty() || isSessionEndpoint(path) || !BackendApiService::unauthorizedTokenHook) return;
  struct Call {
    std::function<void(const std::string&)> hook;
    std::string token;
  };
  // The hook is copied along with the token, so replacing the static hook later does not affect a
  // call already queued. GLib runs the last function when the source is removed, and that frees
  // the Call.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* call = static_cast<Call*>(data);
        call->hook(call->token);
        return G_SOURCE_REMOVE;
      },
      new Call{BackendApiService::unauthorizedTokenHook, std::move(token)},
      [](gpointer data) { delete static_cast<Call*>(data); });
}

HttpHeaders apiHeaders(const std::optional<std::string>& bearerToken, std::string_view tokenType,
                       bool includeContentType) {
  HttpHeaders headers = {{"Accept", "application/json"}, {"Accept-Language", AppLocale::resolve()}};
  if (includeContentType) headers.emplace_back("Content-Type", "application/json");
  std::string token = bearerToken ? trimmed(*bearerToken) : std::string();
  // A missing or blank token sends the request without an Authorization header instead of failing.
  if (!token.empty()) {
    std::string scheme = trimmed(tokenType);
    if (scheme.empty()) scheme = "Bearer";
    // A scheme or token with control characters or separators could forge further headers.
    if (!isValidHeaderName(scheme) || !isValidHeaderValue(token)) {
      // The exchanges pass this on to rethrowAsRepositoryFailure(), so their callers see
      // "backendUnavailable" and nothing has been sent.
      throw HttpError(HttpError::Kind::kRefused, "authorization refused");
    }
    headers.emplace_back("Authorization", scheme + " " + token);
  }
  return headers;
}

std::string percentEncode(const std::string& text) {
  // For a length of 0 curl measures the text itself, which for an empty string gives an empty
  // result. The returned buffer belongs to curl and has to go back through curl_free().
  char* encoded = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (encoded == nullptr) throw std::bad_alloc();
  std::string result(encoded);
  curl_free(encoded);
  return result;
}

// Owns a parsed URL.
class Url {
 public:
  explicit Url(const std::string& text) : url_(curl_url()) {
    if (url_ == nullptr || curl_url_set(url_, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
      // The destructor does not run when a constructor throws, so the handle is released here;
      // curl accepts null for it.
      curl_url_cleanup(url_);
      throw std::invalid_argument("not a valid URL");
    }
  }
  ~Url() { curl_url_cleanup(url_); }
  Url(const Url&) = delete;
  Url& operator=(const Url&) = delete;

  // Standard reference resolution against this URL.
  void resolve(const std::string& reference) {
    // Setting the URL part on a handle that already holds a URL resolves the text as a relative
    // reference. An absolute reference would replace the base altogether.
    if (curl_url_set(url_, CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) {
      throw std::invalid_argument("not a valid URL path");
    }
  }
  std::string get(CURLUPart part) const {
    char* value = nullptr;
    // A part the URL does not have comes back as an empty string, not as a failure.
    if (curl_url_get(url_, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
    std::string text(value);
    curl_free(value);
    return text;
  }

 private:
  CURLU* url_;
};

// Read without the transfer library, which a start that makes no request then never loads. The
// path is taken as written: GLib's parser would decode "%61pi" into "api".
bool hasApiPath(const std::string& baseAddress) {
  if (!g_uri_is_valid(baseAddress.c_str(), G_URI_FLAGS_ENCODED, nullptr)) return false;
  std::string_view rest = baseAddress;
  if (size_t authority = rest.find("://"); authority != std::string_view::npos) {
    rest.remove_prefix(authority + 3);
    // An address without a path, query or fragment gives npos here; the min() then empties the
    // rest instead of cutting past its end.
    rest.remove_prefix(std::min(rest.size(), rest.find_first_of("/?#")));
  } else {
    rest.remove_prefix(rest.find(':') + 1);
  }
  const std::string path(rest.substr(0, rest.find_first_of("?#")));
  std::string last;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string segment = trimmed(std::string_view(path).substr(start, end - start));
    // Keeps the last segment that is not blank, so the closing slash does not matter: "/v1/api/"
    // yields "api" and matches, while "/api/v1/" yields "v1" and does not.
    if (!segment.empty()) last = segment;
    start = end + 1;
  }
  return g_ascii_strcasecmp(last.c_str(), "api") == 0;
}

// Reads and drops the reply, at most `maxBytes` of it: the rest is abandoned with the connection.
Task<void> discardReply(HttpResponse& response, size_t maxBytes) {
  size_t read = 0;
  while (read < maxBytes) {
    std::optional<std::string> chunk = co_await response.nextChunk();
    if (!chunk) break;
    read += chunk->size();
  }
}

}  // namespace

// `timeout` covers sending the file and the reply headers; the reply body, which nobody limits
// at the server, gets the chunk stall limit and an end.
void BackendApiService::limitUpload(HttpRequest& request, std::chrono::milliseconds timeout) const {
  // The three limits work together: sending and headers have `timeout`, each piece of the reply
  // has the chunk limit, and the whole exchange ends at `timeout` plus the reply's allowance even
  // if the pieces keep coming.
  request.headersTimeout = timeout;
  request.chunkTimeout = limits_.chunk;
  request.totalTimeout = timeout + limits_.uploadReply;
}

namespace {

// The server is on this machine or a private or link-local network (development, tests).
bool isLocalBackend(const std::string& baseAddress) {
  if (isLoopbackHttpUrl(baseAddress)) return true;
  GUri* uri = g_uri_parse(baseAddress.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const char* rawHost = g_uri_get_host(uri);
  const std::string host = rawHost != nullptr ? rawHost : "";
  g_uri_unref(uri);
  if (isLocalFeedHost(host)) return true;
  // Judges only a host written as an IP address. A host name that isLocalFeedHost() does not know
  // counts as not local, as no name lookup takes place here.
  return g_hostname_is_ip_address(host.c_str()) && !isPublicFeedAddress(host);
}

}  // namespace

BackendApiService::BackendApiService() : BackendApiService(configuredApiBaseUrl()) {}

BackendApiService::BackendApiService(std::string apiBaseUrl) : client_(createHttpClient()) {
  baseAddress_ = trimmed(apiBaseUrl);
  if (baseAddress_.empty()) baseAddress_ = kDefaultApiBaseUrl;
  // Reference resolution replaces whatever follows the last slash: without the closing one,
  // "sync/tasks" would take the place of a final "api" instead of going below it.
  if (baseAddress_.back() != '/') baseAddress_ += '/';
  baseHasApiPath_ = hasApiPath(baseAddress_);
  allowLoopbackHttp_ = isLoopbackHttpUrl(baseAddress_);
  // A signed address is the server's word: as with feeds, it may not lead to this machine or a
  // private or link-local network unless the server itself is there.
  if (!isLocalBackend(baseAddress_)) {
    // For a local backend the check stays empty. The lambda captures nothing, so copies of it in
    // requests do not depend on this object's lifetime.
    signedAddressCheck_ = [](std::string_view address, int) {
      return isPublicFeedAddress(address);
    };
  }
}

std::string BackendApiService::configuredApiBaseUrl() {
  // A variable that is set but empty counts as unset, and the value built into the program is
  // used. If that is blank too, the constructor falls back to kDefaultApiBaseUrl.
  if (const char* value = std::getenv("QUORVEL_API_BASE_URL"); value != nullptr && *value != '\0') {
    return value;
  }
  return QUORVEL_API_BASE_URL;
}

std::string BackendApiService::normalizePath(std::string_view path) const {
  std::string text = trimmed(path);
  std::string_view rest = text;
  if (startsWith(rest, "/")) rest.remove_prefix(1);
  // Avoids a doubled "api": with a base ending in "/api/", "/api/sync/tasks" becomes "sync/tasks"
  // and resolves to the same endpoint. With another base only the leading slash goes. Without it
  // the path resolves below the base path and not from the host's root.
  if (baseHasApiPath_ && startsWith(rest, "api/")) rest.remove_prefix(4);
  return std::string(rest);
}

std::string BackendApiService::buildApiUri(std::string_view path) const {
  Url url(baseAddress_);
  url.resolve(normalizePath(path));
  return url.get(CURLUPART_URL);
}

std::string BackendApiService::downloadUrl(const QueryParameters& query) const {
  std::string url = buildApiUri(kDownloadPath);
  // Drops a query or fragment that came with the base or path, so that the first parameter can
  // start with '?'.
  if (size_t end = url.find_first_of("?#"); end != std::string::npos) url.erase(end);
  char separator = '?';
  for (const auto& [name, value] : query) {
    // A parameter without a value is left out and takes no separator: a="x y", b unset and c="1"
    // give "?a=x%20y&c=1".
    if (!value) continue;
    url += separator + percentEncode(name) + '=' + percentEncode(*value);
    separator = '&';
  }
  return url;
}

Task<OrderedJson> BackendApiService::postJson(std::string path, OrderedJson body,
                                              JsonRequestOptions options) {
  SplitJsonObject reply = co_await sendJson(std::move(path), std::move(body), std::move(options), {});
  co_return std::move(reply.tree);
}

Task<SplitJsonObject> BackendApiService::postJsonSplit(std::string path, OrderedJson body,
                                                       JsonRequestOptions options,
                                                       std::vector<std::string> keptAsText) {
  // Not a coroutine itself: it hands over the task of sendJson(), whose parameters are by value
  // and so live in that coroutine's own frame.
  return sendJson(std::move(path), std::move(body), std::move(options), std::move(keptAsText));
}

Task<OrderedJson> BackendApiService::getJson(std::string path,
                                             std::optional<std::string> bearerToken,
                                             std::chrono::milliseconds timeout,
                                             std::string tokenType) {
  JsonRequestOptions options;
  options.bearerToken = std::move(bearerToken);
  options.timeout = timeout;
  options.tokenType = std::move(tokenType);
  // Having no body is what makes this a read: sendJson() then leaves the request's method at its
  // default and sends no Content-Type.
  SplitJsonObject reply = co_await sendJson(std::move(path), std::nullopt, std::move(options), {});
  co_return std::move(reply.tree);
}

Task<SplitJsonObject> BackendApiService::sendJson(std::string path,
                                                  std::optional<OrderedJson> body,
                                                  JsonRequestOptions options,
                                                  std::vector<std::string> keptAsText) {
  try {
    HttpRequest request;
    request.url = buildApiUri(path);
    request.allowLoopbackHttp = allowLoopbackHttp_;
    request.headers = apiHeaders(options.bearerToken, options.tokenType, body.has_value());
    if (body) {
      request.method = "POST";
      request.body = dumpJson(*body);
      body.reset();  // a large envelope is not kept twice while the exchange runs
    }
    // With a stall limit, `timeout` covers only the wait for the headers, and a long reply may go
    // on while its pieces keep arriving, up to the deadline. Without one, `timeout` covers the
    // entire exchange.
    if (options.stallTimeout) {
      request.headersTimeout = options.timeout;
      request.chunkTimeout = *options.stallTimeout;
      request.totalTimeout = options.deadline;
    } else {
      request.totalTimeout = options.timeout;
    }
    applyBounds(request, options.bounds);
    std::unique_ptr<HttpResponse> response = co_await client_->send(std::move(request));
    // The body is decoded before the status is looked at, because a refusal's key and fields come
    // from the same object as a successful answer.
    SplitJsonObject reply = decodeSplitReplyObject(
        co_await response->readAll(options.maxReplyBytes), keptAsText);
    if (isSuccess(response->status())) co_return reply;
    noteUnauthorized(path, response->status(), options.bearerToken);
    throw responseError(std::move(reply.tree), response->status());
  } catch (...) {
    rethrowAsRepositoryFailure(options.bounds);
  }
}

Task<OrderedJson> BackendApiService::postMultipartFile(std::optional<std::string> bearerToken,
                                                       HttpHeaders formFields, std::string filePath,
                                                       std::chrono::milliseconds timeout,
                                                       std::string tokenType,
                                                       ExchangeBounds bounds) {
  ScopedIdleHold hold;
  try {
    HttpRequest request;
    request.method = "POST";
    request.url = buildApiUri(kUploadPath);
    request.allowLoopbackHttp = allowLoopbackHttp_;
    // No JSON Content-Type here, since the body is a multipart form.
    request.headers = apiHeaders(bearerToken, tokenType, false);
    request.multipart = HttpMultipartForm{std::move(formFields), "file",
                                          std::filesystem::path(filePath).filename().string(),
                                          "application/octet-stream", filePath};
    limitUpload(request, timeout);
    applyBounds(request, bounds);
    std::unique_ptr<HttpResponse> response = co_await client_->send(std::move(request));
    OrderedJson object = decodeReplyObject(co_await response->readAll(kUploadReplyMaxBytes));
    if (isSuccess(response->status())) co_return object;
    noteUnauthorized(kUploadPath, response->status(), bearerToken);
    throw responseError(std::move(object), response->status());
  } catch (...) {
    rethrowAsRepositoryFailure(bounds);
  }
}

Task<void> BackendApiService::putFileToSignedUrl(HttpHeaders headers, std::string filePath,
                                                 std::chrono::milliseconds timeout,
                                                 std::string signedUrl, ExchangeBounds bounds) {
  ScopedIdleHold hold;
  // The length comes from the file itself.
  std::erase_if(headers, [](const auto& header) {
    return g_ascii_strcasecmp(header.first.c_str(), "content-length") == 0;
  });
  HttpRequest request;
  request.method = "PUT";
  request.url = std::move(signedUrl);
  request.allowLoopbackHttp = allowLoopbackHttp_;
  request.allowConnection = signedAddressCheck_;
  // Just the headers handed in are set; the session's token does not go to the storage address.
  request.headers = std::move(headers);
  request.bodyFilePath = std::move(filePath);
  limitUpload(request, timeout);
  applyBounds(request, bounds);
  int status = 0;
  try {
    // This exchange has its own client, held in the coroutine's frame until the reply has been
    // drained.
    std::shared_ptr<HttpClient> client = createHttpClient();
    std::unique_ptr<HttpResponse> response = co_await client->send(std::move(request));
    status = response->status();
    co_await discardReply(*response, kUploadReplyMaxBytes);
  } catch (const HttpError& error) {
    // Checked first, because closing the transfer on cancellation can surface as an ordinary
    // HttpError.
    if (isCancelled(bounds)) throw OperationCancelled();
    if (error.kind() == HttpError::Kind::kTimeout) {
      throw CommonRepositoryException::withKey("requestTimedOut");
    }
    // Unlike the API calls, this method lets other transfer errors out as HttpError, so callers
    // have to expect that type beside CommonRepositoryException.
    throw;
  }
  if (!isSuccess(status)) throw CommonRepositoryException::withKey("storageUploadFailed", status);
}

Task<std::string> BackendApiService::getBytes(std::optional<std::string> bearerToken,
                                              QueryParameters query, std::string tokenType,
                                              ExchangeBounds bounds) {
  ScopedIdleHold hold;
  try {
    HttpRequest request;
    request.url = downloadUrl(query);
    request.allowLoopbackHttp = allowLoopbackHttp_;
    request.headers = apiHeaders(bearerToken, tokenType, false);
    request.totalTimeout = limits_.wholeBody;
    applyBounds(request, bounds);
    std::unique_ptr<HttpResponse> response = co_await client_->send(std::move(request));
    std::string bytes = co_await response->readAll(limits_.maxWholeBodyBytes);
    const int status = response->status();
    if (isSuccess(status)) co_return bytes;
    // Noted before the body is decoded, so a 401 reaches the hook even when its body is
    // unreadable.
    noteUnauthorized(kDownloadPath, status, bearerToken);
    // An empty body decodes to an empty object and so ends as "requestFailed" with the status.
    // JSON that is not an object gets the same key, without going through responseError().
    OrderedJson reply = decodeReply(bytes);
    if (!reply.is_object()) throw CommonRepositoryException::withKey("requestFailed", status);
    throw responseError(std::move(reply), status);
  } catch (...) {
    rethrowAsRepositoryFailure(bounds);
  }
}

Task<int64_t> BackendApiService::downloadTo(std::optional<std::string> bearerToken,
                                            DownloadCancellationTest isCancelled,
                                            ChunkReceiver receiver, DownloadProgress onProgress,
                                            QueryParameters query, std::string tokenType,
                                            std::optional<int64_t> expectedSize) {
  ScopedIdleHold hold;
  HttpRequest request;
  // streamDownload() translates its own failures; this handler covers the address and the headers,
  // which are built before it starts.
  try {
    request.url = downloadUrl(query);
    request.headers = apiHeaders(bearerToken, tokenType, false);
  } catch (...) {
    rethrowAsRepositoryFailure();
  }
  co_return co_await streamDownload(
      std::move(request), std::move(bearerToken), true, std::move(isCancelled), std::move(receiver),
      std::move(onProgress), expectedSize.value_or(limits_.maxDownloadBytes));
}

Task<int64_t> BackendApiService::downloadFromUrl(std::string url,
                                                 DownloadCancellationTest isCancelled,
                                                 ChunkReceiver receiver,
                                                 DownloadProgress onProgress,
                                                 std::optional<int64_t> expectedSize) {
  ScopedIdleHold hold;
  HttpRequest request;
  request.url = std::move(url);
  // A signed address may redirect, so the connection check goes along with the request.
  request.followRedirects = true;
  request.allowConnection = signedAddressCheck_;
  co_return co_await streamDownload(std::move(request), std::nullopt, false, std::move(isCancelled),
                                    std::move(receiver), std::move(onProgress),
                                    expectedSize.value_or(limits_.maxDownloadBytes));
}

Task<int64_t> BackendApiService::streamDownload(HttpRequest request,
                                                std::optional<std::string> unauthorizedToken,
                                                bool apiRefusal,
                                                DownloadCancellationTest isCancelled,
                                                ChunkReceiver receiver, DownloadProgress onProgress,
                                                int64_t maxBytes) {
  try {
    request.allowLoopbackHttp = allowLoopbackHttp_;
    request.headersTimeout = limits_.headers;
    request.chunkTimeout = limits_.chunk;
    request.totalTimeout = limits_.downloadDeadline;
    std::unique_ptr<HttpResponse> response = co_await client_->send(std::move(request));
    const int status = response->status();
    if (!isSuccess(status)) {
      // A storage address does not answer in the API's format, so its body is read off unparsed
      // and only the status is kept.
      if (!apiRefusal) {
        co_await discardReply(*response, kDefaultMaxReplyBytes);
        throw CommonRepositoryException::withKey("requestFailed", status);
      }
      std::string text = co_await response->readAll(kDefaultMaxReplyBytes);
      noteUnauthorized(kDownloadPath, status, unauthorizedToken);
      if (!isValidUtf8(text)) throw std::runtime_error("reply is not UTF-8");
      // A blank body still gives "requestFailed" with the status, as does text that is not a JSON
      // object, such as an HTML error page.
      if (trimUnicode(text).empty()) throw responseError(OrderedJson::object(), status);
      std::optional<OrderedJson> reply = tryParseJson(text);
      if (!reply || !reply->is_object()) {
        throw CommonRepositoryException::withKey("requestFailed", status);
      }
      throw responseError(std::move(*reply), status);
    }
    const std::optional<int64_t> total = response->contentLength();
    // A file that declares itself too large is refused before the receiver gets a single byte. The
    // count in the loop covers replies that declare no length.
    if (total && *total > maxBytes) throw HttpError(HttpError::Kind::kTooLarge, "file too large");
    if (onProgress) onProgress(0, total);
    int64_t received = 0;
    while (std::optional<std::string> chunk = co_await response->nextChunk()) {
      // Tested once a chunk has arrived and before it is handed on, so nothing reaches the
      // receiver after the test turns true. Callers see the key "downloadCancelled" here, not
      // OperationCancelled.
      if (isCancelled && isCancelled())
        throw CommonRepositoryException::withKey("downloadCancelled");
      const auto size = static_cast<int64_t>(chunk->size());
      // Subtracting keeps the sum from overflowing. With a limit of 1000 and 900 received, a chunk
      // of 100 still fits and one of 101 throws.
      if (size > maxBytes - received) throw HttpError(HttpError::Kind::kTooLarge, "file too large");
      // The next chunk is not requested until the receiver has finished with this one, which keeps
      // the chunks in order and lets a slow receiver hold back the reading. Progress counts only
      // chunks it has accepted.
      if (receiver) co_await receiver(std::move(*chunk));
      received += size;
      if (onProgress) onProgress(received, total);
    }
    co_return received;
  } catch (...) {
    rethrowAsRepositoryFailure();
  }
}

}  // namespace quorvel
