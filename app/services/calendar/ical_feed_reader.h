#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/common/async/cancellation.h"
#include "app/common/async/task.h"
#include "app/common/ical/ical_parser.h"
#include "app/common/time/date_time.h"
#include "app/services/http/http_client.h"

namespace quorvel {

inline constexpr int64_t kIcalFeedMaxBytes = 52'428'800;

enum class IcalFeedFailureReason {
  feedUrlInvalid,
  feedUrlNotHttps,
  feedUrlNotPublic,
  feedHttpStatus,
  feedTooLarge,
  feedNotCalendar,
};

// A feed refused by its address, its answer or its content. The message is English detail for
// the debug log and never holds the feed's address, which may carry a secret.
class IcalFeedError : public std::runtime_error {
 public:
  IcalFeedError(IcalFeedFailureReason reason, const std::string& message,
                std::optional<int> statusCode = {}, std::optional<int64_t> byteLimit = {})
      : std::runtime_error(message),
        reason_(reason),
        statusCode_(statusCode),
        byteLimit_(byteLimit) {}
  IcalFeedFailureReason reason() const { return reason_; }
  std::optional<int> statusCode() const { return statusCode_; }
  std::optional<int64_t> byteLimit() const { return byteLimit_; }

 private:
  IcalFeedFailureReason reason_;
  std::optional<int> statusCode_;
  std::optional<int64_t> byteLimit_;
};

// A feed address as typed: trimmed, https, with a host that is not this machine or a link-local
// one; with `allowLoopbackHttp` also plain http to a loopback host. Gives the trimmed address;
// throws IcalFeedError.
struct IcalFeedAddress {
  std::string url;              // trimmed, letter case kept
  std::string host;             // trimmed
  std::string lastPathSegment;  // percent-decoded, empty when the path has none
};
IcalFeedAddress checkIcalFeedUrl(std::string_view url, bool allowLoopbackHttp = false);

// The host as written names this machine or a link-local address.
bool isLocalFeedHost(std::string_view host);
// An address on the public internet: not loopback, private, link-local or unspecified.
bool isPublicFeedAddress(std::string_view address);
// An address a feed may be fetched from: a public one or one of a private network (a NAS, an
// intranet calendar); never this machine, a link-local or a multicast address.
bool isFeedServerAddress(std::string_view address);

struct IcalFeedReadOptions {
  std::chrono::milliseconds headersTimeout{30'000};
  std::chrono::milliseconds chunkTimeout{30'000};
  // The whole read: a feed that trickles in below the chunk time-out still ends.
  std::chrono::milliseconds totalTimeout{120'000};
  // Cancelling ends the read in progress and closes its connection (OperationCancelled).
  std::optional<CancellationToken> cancellation;
  // Every connection, also after a redirect, is checked by the address actually connected.
  std::function<bool(std::string_view address, int port)> allowConnection =
      [](std::string_view address, int) { return isFeedServerAddress(address); };
  // Plain http to this machine, for tests against a local server only.
  bool allowLoopbackHttp = false;

  // The rules for an application whose backend is at `backendBaseUrl`: a backend that is itself
  // plain http on this machine (local development, tests) lets feeds come from this machine too;
  // any other backend leaves the public-https-only rules.
  static IcalFeedReadOptions forBackend(std::string_view backendBaseUrl);
};

// Downloads a feed (at most kIcalFeedMaxBytes, declared or counted) and filters it to the read
// window while it streams in. Throws IcalFeedError or HttpError.
Task<std::string> readIcalFeed(std::shared_ptr<HttpClient> client, std::string url,
                               DateTime readStart, DateTime readEnd,
                               IcalFeedReadOptions options = {});

// Parses downloaded feed text; a text that is not a calendar throws IcalFeedError
// (feedNotCalendar) with the parser's reason, cut to 200 characters.
IcalCalendar parseICalendar(std::string_view text);

}  // namespace quorvel
