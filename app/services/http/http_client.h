#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/async/cancellation.h"
#include "app/common/async/task.h"

namespace quorvel {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// A multipart form: the text fields in order, then one file part streamed from disk.
struct HttpMultipartForm {
  HttpHeaders fields;
  std::string fileFieldName;
  std::string fileName;
  std::string fileContentType;
  std::string filePath;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;  // sent in this order; nothing else is added except what HTTP itself needs
  std::optional<std::string> body;
  std::optional<std::string> bodyFilePath;  // streamed from disk with its length
  std::optional<HttpMultipartForm> multipart;
  bool followRedirects = false;  // to the same scheme only
  // Plain http to this machine. Only for a client whose own server is on this machine (tests,
  // development): otherwise a server-given address could reach a local service.
  bool allowLoopbackHttp = false;
  // Asked with the address and port of every connection, also after a redirect, before anything
  // is sent on it; false ends the exchange with a kRefused error.
  std::function<bool(std::string_view address, int port)> allowConnection;
  // PEM certificates trusted in place of the system's: tests against a local https server only.
  std::optional<std::string> trustedCertificates;

  // Whole exchange, up to the last byte of the reply body.
  std::optional<std::chrono::milliseconds> totalTimeout;
  // Sending the request and receiving the reply headers.
  std::optional<std::chrono::milliseconds> headersTimeout;
  // Each reply-body chunk, counted while the reader waits for it.
  std::optional<std::chrono::milliseconds> chunkTimeout;
  // Cancelling ends the exchange: the connection is closed and a waiting reader gets HttpError.
  std::optional<CancellationToken> cancellation;
};

// A failed exchange. The message never holds URLs, header values or bodies.
class HttpError : public std::runtime_error {
 public:
  enum class Kind {
    kTimeout,    // one of the request's time-outs ran out
    kTransport,  // connection, name resolution, TLS, protocol, a body file that cannot be read
    kRefused,    // the request itself is not allowed (scheme, host, header text)
    kTooLarge,   // the reply body is longer than the reader accepts
  };
  HttpError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// A reply whose headers have arrived. The body is pulled chunk by chunk; the transfer does not read
// ahead of the reader by more than one chunk. Destroying the reply abandons the rest of the body.
class HttpResponse {
 public:
  virtual ~HttpResponse() = default;

  virtual int status() const = 0;
  // The length the reply announced, when it did.
  virtual std::optional<int64_t> contentLength() const = 0;
  // The next chunk of the body, or nothing at its end. Throws HttpError.
  virtual Task<std::optional<std::string>> nextChunk() = 0;

  // The rest of the body in one piece; a body (or an announced length) beyond `maxBytes` throws
  // HttpError kTooLarge as soon as it shows, so a hostile reply cannot fill the memory.
  Task<std::string> readAll(size_t maxBytes);
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Starts the exchange and completes once the reply headers are in. Throws HttpError.
  virtual Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) = 0;
};

// The client for new services: the test override when one is installed, else a new real client.
std::shared_ptr<HttpClient> createHttpClient();
// Installs an override for createHttpClient (null removes it); returns the previous one.
std::shared_ptr<HttpClient> setHttpClientOverrideForTesting(std::shared_ptr<HttpClient> client);

// Only https, and with `allowLoopbackHttp` http to a loopback host (tests and local development).
bool isAllowedHttpUrl(const std::string& url, bool allowLoopbackHttp);
// Whether the address is plain http to a loopback host.
bool isLoopbackHttpUrl(const std::string& url);
// Header names are tokens; values hold no control characters except tab.
bool isValidHeaderName(std::string_view name);
bool isValidHeaderValue(std::string_view value);

}  // namespace quorvel
