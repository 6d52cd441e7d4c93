/*
 * Turns a typed feed address into parsed calendar data in three separate steps. checkIcalFeedUrl
 * judges the text of the address, readIcalFeed downloads the body, and parseICalendar parses the
 * result; the caller runs them in that order. During the download, chunks pass through
 * LineSplitter, which hands whole unfolded lines to an IcalFeedWindow, whose close() gives the
 * text to return. Hosts are checked twice: as written before the request, and by connected address
 * through the allowConnection callback, because a host name says nothing about where it resolves.
 */
#include "app/services/calendar/ical_feed_reader.h"

#include <curl/curl.h>

#include <array>

#include "app/common/debug_log.h"
#include "app/common/ical/ical_feed_window.h"
#include "app/common/ical/ical_text.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf8.h"

namespace quorvel {
namespace {

constexpr size_t kMaxParserMessage = 200;

// Copies the part out before freeing it, since curl_url_get allocates a string that the caller
// must release with curl_free. A part the URL lacks gives nullopt.
std::optional<std::string> feedUrlPart(CURLU* handle, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(handle, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

// The length comes from curl rather than from a terminator, because %00 decodes to a zero byte.
// Escapes can also produce arbitrary bytes, hence the UTF-8 repair. If decoding fails, the text is
// returned as it was.
std::string feedPercentDecoded(const std::string& text) {
  int length = 0;
  char* decoded = curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &length);
  if (decoded == nullptr) return text;
  std::string out(decoded, static_cast<size_t>(length));
  curl_free(decoded);
  return toValidUtf8(out);
}

// Accepts exactly four dot-separated numbers from 0 to 255; "10.1" gives nullopt.
std::optional<std::array<int, 4>> ipv4(std::string_view text) {
  std::array<int, 4> parts{};
  size_t index = 0;
  size_t at = 0;
  while (true) {
    size_t next = text.find('.', at);
    if (next == std::string_view::npos) next = text.size();
    const auto value = ical::parseInteger(text.substr(at, next - at));
    // The index is tested before the write below, so a fifth part is refused instead of being
    // stored past the array's end.
    if (index >= 4 || !value || *value < 0 || *value > 255 || text.substr(at, 1) == "+") {
      return std::nullopt;
    }
    parts[index++] = static_cast<int>(*value);
    if (next == text.size()) break;
    at = next + 1;
  }
  if (index != 4) return std::nullopt;
  return parts;
}

// Splits the body into lines at LF, CR or CRLF, across chunk boundaries, and unfolds them before
// their UTF-8 is repaired: a fold may split a multibyte character.
class LineSplitter {
 public:
  explicit LineSplitter(IcalFeedWindow& window) : window_(window) {}

  void add(std::string_view bytes) {
    size_t at = 0;
    // A CR that ended the previous chunk has already closed its line, so an LF opening this chunk
    // is the second half of the same CRLF. Without the flag, "A\r" followed by "\nB" would yield
    // an extra empty line.
    if (afterCr_ && !bytes.empty()) {
      afterCr_ = false;
      if (bytes.front() == '\n') at = 1;
    }
    while (at < bytes.size()) {
      const size_t stop = bytes.find_first_of("\r\n", at);
      if (stop == std::string_view::npos) {
        physical_.append(bytes.substr(at));
        return;
      }
      physical_.append(bytes.substr(at, stop - at));
      endPhysicalLine();
      at = stop + 1;
      if (bytes[stop] == '\r') {
        if (at == bytes.size()) {
          afterCr_ = true;
        } else if (bytes[at] == '\n') {
          ++at;
        }
      }
    }
  }

  // Call once, after the last chunk: it closes a final line that has no line break and releases
  // the logical line still held back.
  void finish() {
    if (!physical_.empty()) endPhysicalLine();
    if (hasLogical_) emit();
  }

 private:
  void endPhysicalLine() {
    // A logical line can only be emitted once the next physical line shows that it is no fold. A
    // leading space or tab marks a continuation, and just that one character is dropped:
    // "SUMMARY:Te" then " am" becomes "SUMMARY:Team".
    if (hasLogical_ && !physical_.empty() &&
        (physical_.front() == ' ' || physical_.front() == '\t')) {
      logical_.append(physical_, 1);
    } else {
      if (hasLogical_) emit();
      // logical_ is empty here, either from the start or after emit(), so the swap moves the new
      // line in without copying it.
      logical_.swap(physical_);
      hasLogical_ = true;
    }
    physical_.clear();
  }

  void emit() {
    window_.add(isValidUtf8(logical_) ? logical_ : toValidUtf8(logical_));
    logical_.clear();
  }

  IcalFeedWindow& window_;
  std::string physical_;
  std::string logical_;
  bool hasLogical_ = false;
  bool afterCr_ = false;
};

IcalFeedError tooLarge() {
  // Adding half a megabyte before dividing rounds to the nearest MB: 52,428,800 + 524,288 divided
  // by 1,048,576 gives 50.
  return IcalFeedError(IcalFeedFailureReason::feedTooLarge,
                       "The iCalendar feed is larger than " +
                           std::to_string((kIcalFeedMaxBytes + 524'288) / 1'048'576) + " MB.",
                       std::nullopt, kIcalFeedMaxBytes);
}

// The value none stands for text that is not recognised as an address; the predicates below accept
// named scopes only, so such text is refused.
enum class AddressScope {
  none,
  loopback,
  unspecified,
  linkLocal,
  multicast,
  privateNetwork,
  global
};

// What a connected address (as curl reports it) reaches.
AddressScope addressScope(std::string_view address) {
  std::string text = ical::lowerAscii(ical::trimAscii(address));
  if (text.starts_with("::ffff:") && text.find('.') != std::string::npos) text = text.substr(7);
  if (const auto p = ipv4(text)) {
    const int a = (*p)[0];
    const int b = (*p)[1];
    if (a == 127) return AddressScope::loopback;
    if (a == 0) return AddressScope::unspecified;
    if (a == 169 && b == 254) return AddressScope::linkLocal;
    if (a >= 224) return AddressScope::multicast;
    // The last range, 100.64 to 100.127, is the shared address space used behind carrier NAT.
    if (a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168) ||
        (a == 100 && b >= 64 && b <= 127)) {
      return AddressScope::privateNetwork;
    }
    return AddressScope::global;
  }
  if (text.find(':') == std::string::npos) return AddressScope::none;
  if (text == "::1") return AddressScope::loopback;
  if (text == "::") return AddressScope::unspecified;
  // fe80::/10 link-local, ff00::/8 multicast, fc00::/7 unique local.
  const std::string_view head(text);
  if (head.starts_with("fe8") || head.starts_with("fe9") || head.starts_with("fea") ||
      head.starts_with("feb")) {
    return AddressScope::linkLocal;
  }
  if (head.starts_with("ff")) return AddressScope::multicast;
  if (head.starts_with("fc") || head.starts_with("fd")) return AddressScope::privateNetwork;
  return AddressScope::global;
}

bool isLoopbackFeedAddress(std::string_view address) {
  return addressScope(address) == AddressScope::loopback;
}

}  // namespace

// Looks only at the written text and resolves nothing. The size test requires a label before
// ".localhost", which is itself 10 characters long.
bool isLocalFeedHost(std::string_view host) {
  const std::string text = ical::lowerAscii(trimUnicode(host));
  if (text == "localhost" || (text.size() > 10 && text.ends_with(".localhost"))) return true;
  if (text == "::1" || text == "::" || text.starts_with("fe80:")) return true;
  const auto parts = ipv4(text);
  if (!parts) return false;
  return (*parts)[0] == 0 || (*parts)[0] == 127 || ((*parts)[0] == 169 && (*parts)[1] == 254);
}

bool isPublicFeedAddress(std::string_view address) {
  return addressScope(address) == AddressScope::global;
}

bool isFeedServerAddress(std::string_view address) {
  const AddressScope scope = addressScope(address);
  return scope == AddressScope::global || scope == AddressScope::privateNetwork;
}

IcalFeedReadOptions IcalFeedReadOptions::forBackend(std::string_view backendBaseUrl) {
  IcalFeedReadOptions options;
  if (!isLoopbackHttpUrl(std::string(ical::trimAscii(backendBaseUrl)))) return options;
  options.allowLoopbackHttp = true;
  // Replaces the default callback and adds loopback to what it accepts; link-local, multicast and
  // unspecified addresses stay refused.
  options.allowConnection = [](std::string_view address, int) {
    return isFeedServerAddress(address) || isLoopbackFeedAddress(address);
  };
  return options;
}

IcalFeedAddress checkIcalFeedUrl(std::string_view typed, bool allowLoopbackHttp) {
  const std::string url(trimUnicode(typed));
  // When true, this waives both the https check and the local-host check below.
  const bool loopbackHttp = allowLoopbackHttp && isLoopbackHttpUrl(url);
  CURLU* handle = curl_url();
  if (handle == nullptr) throw std::bad_alloc();
  const CURLUcode code = curl_url_set(handle, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  std::optional<std::string> scheme;
  std::optional<std::string> host;
  std::optional<std::string> path;
  if (code == CURLUE_OK) {
    scheme = feedUrlPart(handle, CURLUPART_SCHEME);
    host = feedUrlPart(handle, CURLUPART_HOST);
    path = feedUrlPart(handle, CURLUPART_PATH);
  }
  // The parts are already copied, so the handle is released before any of the throws below.
  curl_url_cleanup(handle);
  if (code != CURLUE_OK || !host || trimUnicode(*host).empty() ||
      url.find("://") == std::string::npos) {
    throw IcalFeedError(IcalFeedFailureReason::feedUrlInvalid, "The iCalendar URL is invalid.");
  }
  if (!loopbackHttp && (!scheme || ical::lowerAscii(*scheme) != "https")) {
    throw IcalFeedError(IcalFeedFailureReason::feedUrlNotHttps,
                        "The iCalendar URL must start with https://.");
  }
  std::string bareHost(trimUnicode(*host));
  // curl returns an IPv6 host in brackets, while isLocalFeedHost compares bare addresses: "[::1]"
  // has to become "::1".
  if (bareHost.size() > 2 && bareHost.front() == '[' && bareHost.back() == ']') {
    bareHost = bareHost.substr(1, bareHost.size() - 2);
  }
  if (!loopbackHttp && isLocalFeedHost(bareHost)) {
    throw IcalFeedError(IcalFeedFailureReason::feedUrlNotPublic,
                        "The iCalendar URL must point to a public server.");
  }
  IcalFeedAddress out{url, std::string(trimUnicode(*host)), {}};
  if (path) {
    // Trailing slashes are dropped first, so "/cal/team%20a.ics/" gives "team a.ics", while "/"
    // leaves the segment empty.
    std::string_view rest(*path);
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    const size_t slash = rest.rfind('/');
    const std::string_view segment =
        slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    if (!segment.empty()) out.lastPathSegment = feedPercentDecoded(std::string(segment));
  }
  return out;
}

Task<std::string> readIcalFeed(std::shared_ptr<HttpClient> client, std::string url,
                               DateTime readStart, DateTime readEnd, IcalFeedReadOptions options) {
  const auto throwIfCancelled = [&] {
    if (options.cancellation) options.cancellation->throwIfCancelled();
  };
  throwIfCancelled();
  HttpRequest request;
  request.url = std::move(url);
  request.followRedirects = true;
  request.headersTimeout = options.headersTimeout;
  request.chunkTimeout = options.chunkTimeout;
  request.totalTimeout = options.totalTimeout;
  request.cancellation = options.cancellation;
  request.allowConnection = options.allowConnection;
  request.allowLoopbackHttp = options.allowLoopbackHttp;
  request.headers = {{"Accept", "text/calendar, */*;q=0.5"}};
  std::unique_ptr<HttpResponse> response;
  try {
    response = co_await client->send(std::move(request));
  } catch (const HttpError&) {
    // A cancelled request can surface as an HttpError; checking the token first reports it as a
    // cancellation instead of a network failure.
    throwIfCancelled();
    throw;
  }
  const int status = response->status();
  if (status < 200 || status > 299) {
    // The rest of the body is abandoned with the reply.
    throw IcalFeedError(IcalFeedFailureReason::feedHttpStatus,
                        "The iCalendar feed answered HTTP " + std::to_string(status) + ".", status);
  }
  // Refuses early, before any of the body is read. The count in the loop is still needed, as a
  // length may not be declared.
  if (const auto declared = response->contentLength(); declared && *declared > kIcalFeedMaxBytes) {
    throw tooLarge();
  }
  IcalFeedWindow window(readStart, readEnd);
  LineSplitter lines(window);
  int64_t received = 0;
  while (true) {
    std::optional<std::string> chunk;
    try {
      chunk = co_await response->nextChunk();
    } catch (const HttpError&) {
      throwIfCancelled();
      throw;
    }
    throwIfCancelled();
    if (!chunk) break;
    received += static_cast<int64_t>(chunk->size());
    // Tested before the chunk is split, so nothing beyond the limit is processed; a body of
    // exactly the limit passes.
    if (received > kIcalFeedMaxBytes) throw tooLarge();
    lines.add(*chunk);
  }
  // Must come before close(), or the last line held by the splitter would be missing from the
  // result.
  lines.finish();
  co_return window.close();
}

IcalCalendar parseICalendar(std::string_view text) {
  try {
    return parseIcal(prepareIcalText(text));
  } catch (const IcalParseError& error) {
    std::string reason;
    bool space = false;
    // Folds each run of whitespace into one space and drops it at both ends, so the reason fits on
    // a single log line.
    for (char c : std::string_view(error.what())) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        space = true;
        continue;
      }
      if (space && !reason.empty()) reason += ' ';
      space = false;
      reason += c;
    }
    if (reason.size() > kMaxParserMessage) {
      // The limit counts bytes, so the cut steps back over UTF-8 continuation bytes. If a
      // three-byte character fills bytes 199 to 201, the cut moves from 200 to 199 and leaves the
      // whole character out.
      size_t cut = kMaxParserMessage;
      while (cut > 0 && (static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80) --cut;
      reason = reason.substr(0, cut) + "...";
    }
    const std::string message = "The address did not return an iCalendar feed: " + reason;
    debugLog(message);
    throw IcalFeedError(IcalFeedFailureReason::feedNotCalendar, message);
  }
}

}  // namespace quorvel
