#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/common_repository_exception.h"
#include "app/common/json.h"
#include "app/common/json_reader.h"
#include "app/services/http/http_client.h"

namespace quorvel {

// Query parameters in order; those without a value are left out.
using QueryParameters = std::vector<std::pair<std::string, std::optional<std::string>>>;
// Takes one chunk of a streamed download; awaited before the next chunk is read.
using ChunkReceiver = std::function<Task<void>(std::string chunk)>;
// Bytes received so far and the length the reply announced, when it did.
using DownloadProgress = std::function<void(int64_t received, std::optional<int64_t> total)>;
// Asked once per received chunk; true stops the download with "downloadCancelled".
using DownloadCancellationTest = std::function<bool()>;

inline constexpr std::chrono::milliseconds kDefaultRequestTimeout = std::chrono::seconds(20);
// The whole of an exchange whose chunks are timed one by one: a reply that trickles in just fast
// enough must still end.
inline constexpr std::chrono::milliseconds kStalledExchangeDeadline = std::chrono::minutes(10);

// The longest JSON reply an ordinary call reads into memory.
inline constexpr size_t kDefaultMaxReplyBytes = size_t{8} << 20;
// A page of a sync exchange: note pages carry whole note bodies, so these may be large.
inline constexpr size_t kSyncPageMaxReplyBytes = size_t{256} << 20;

// What ends a group of exchanges (a sync pass) before their own limits do: cancelling closes the
// exchange in flight and refuses the next ones (OperationCancelled), and no exchange runs past
// `end` ("requestTimedOut").
struct ExchangeBounds {
  std::optional<CancellationToken> cancellation = std::nullopt;
  std::optional<std::chrono::steady_clock::time_point> end = std::nullopt;
};

struct JsonRequestOptions {
  std::optional<std::string> bearerToken = std::nullopt;
  // When set: `timeout` covers the reply headers, each reply-body chunk must follow the previous
  // one within this, and the whole exchange must end within `deadline`.
  std::optional<std::chrono::milliseconds> stallTimeout = std::nullopt;
  std::chrono::milliseconds timeout = kDefaultRequestTimeout;
  std::string tokenType = "Bearer";
  std::chrono::milliseconds deadline = kStalledExchangeDeadline;
  // A longer reply fails ("backendUnavailable") as soon as its length shows.
  size_t maxReplyBytes = kDefaultMaxReplyBytes;
  ExchangeBounds bounds = {};
};

// The backend REST client: URLs from one base address, the common headers, replies decoded as JSON
// objects, every failure a CommonRepositoryException with a stable key. Main thread only.
class BackendApiService {
 public:
  // Time and size limits of the file transfers; tests shorten them.
  struct TransferLimits {
    // getBytes: the whole exchange.
    std::chrono::milliseconds wholeBody = std::chrono::seconds(60);
    // Streamed downloads: the reply headers.
    std::chrono::milliseconds headers = std::chrono::seconds(30);
    // Each reply-body chunk of a streamed download, and of the reply to an upload.
    std::chrono::milliseconds chunk = std::chrono::seconds(30);
    // A whole streamed download.
    std::chrono::milliseconds downloadDeadline = std::chrono::hours(2);
    // An upload's reply body, beyond the caller's time-out for sending and the headers.
    std::chrono::milliseconds uploadReply = std::chrono::seconds(60);
    // getBytes (profile pictures).
    size_t maxWholeBodyBytes = size_t{64} << 20;
    // A streamed download whose expected size is not known.
    int64_t maxDownloadBytes = int64_t{4} << 30;
  };

  // Uses configuredApiBaseUrl().
  BackendApiService();
  explicit BackendApiService(std::string apiBaseUrl);

  // Called (soon after the failing request has thrown) with the trimmed token of a request that the
  // backend refused with 401; never for sign-in, session check or app-lock paths.
  static std::function<void(const std::string& token)> unauthorizedTokenHook;

  // The QUORVEL_API_BASE_URL environment variable when set (development and tests), else the
  // build-time setting.
  static std::string configuredApiBaseUrl();

  const std::string& baseAddress() const { return baseAddress_; }
  // The base address resolved with the normalised path. Throws std::invalid_argument.
  std::string buildApiUri(std::string_view path) const;

  Task<OrderedJson> postJson(std::string path, OrderedJson body, JsonRequestOptions options = {});
  // As postJson, with the reply's members named in `keptAsText` left as text when they are
  // arrays: a reply of millions of values is then read by its module without a tree.
  Task<SplitJsonObject> postJsonSplit(std::string path, OrderedJson body,
                                      JsonRequestOptions options,
                                      std::vector<std::string> keptAsText);
  Task<OrderedJson> getJson(std::string path, std::optional<std::string> bearerToken,
                            std::chrono::milliseconds timeout = kDefaultRequestTimeout,
                            std::string tokenType = "Bearer");
  // POST of a multipart form (fields in order, then the file as "file") to the upload endpoint;
  // `timeout` covers sending and the reply headers.
  Task<OrderedJson> postMultipartFile(std::optional<std::string> bearerToken,
                                      HttpHeaders formFields, std::string filePath,
                                      std::chrono::milliseconds timeout, std::string tokenType,
                                      ExchangeBounds bounds = {});
  // Streams the file to an upload address the backend handed out, with exactly `headers`.
  // A refusal raises "storageUploadFailed", a time-out "requestTimedOut"; other failures pass
  // unchanged (HttpError).
  Task<void> putFileToSignedUrl(HttpHeaders headers, std::string filePath,
                                std::chrono::milliseconds timeout, std::string signedUrl,
                                ExchangeBounds bounds = {});
  Task<std::string> getBytes(std::optional<std::string> bearerToken, QueryParameters query,
                             std::string tokenType, ExchangeBounds bounds = {});
  // Streams a stored file into `receiver`; returns the number of bytes received. A body longer
  // than `expectedSize` (when known, else the stated limit) fails.
  Task<int64_t> downloadTo(std::optional<std::string> bearerToken,
                           DownloadCancellationTest isCancelled, ChunkReceiver receiver,
                           DownloadProgress onProgress, QueryParameters query,
                           std::string tokenType,
                           std::optional<int64_t> expectedSize = std::nullopt);
  // As downloadTo for an absolute address the backend handed out, sent without any header.
  Task<int64_t> downloadFromUrl(std::string url, DownloadCancellationTest isCancelled,
                                ChunkReceiver receiver, DownloadProgress onProgress,
                                std::optional<int64_t> expectedSize = std::nullopt);

  void setTransferLimitsForTesting(TransferLimits limits) { limits_ = limits; }

 private:
  Task<SplitJsonObject> sendJson(std::string path, std::optional<OrderedJson> body,
                                 JsonRequestOptions options, std::vector<std::string> keptAsText);
  Task<int64_t> streamDownload(HttpRequest request, std::optional<std::string> unauthorizedToken,
                               bool apiRefusal, DownloadCancellationTest isCancelled,
                               ChunkReceiver receiver, DownloadProgress onProgress,
                               int64_t maxBytes);
  void limitUpload(HttpRequest& request, std::chrono::milliseconds timeout) const;
  std::string normalizePath(std::string_view path) const;
  std::string downloadUrl(const QueryParameters& query) const;

  std::shared_ptr<HttpClient> client_;
  std::string baseAddress_;
  bool baseHasApiPath_ = false;
  // Plain http only when the configured server itself is on this machine.
  bool allowLoopbackHttp_ = false;
  // Asked of every connection to a server-given transfer address; empty when the server itself
  // is on this machine or a private or link-local network.
  std::function<bool(std::string_view address, int port)> signedAddressCheck_;
  TransferLimits limits_;
};

}  // namespace quorvel
