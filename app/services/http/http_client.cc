/*
 * Decides which URLs and headers may be sent, hands out the client and collects a reply into one
 * string. The URL checks rest on schemeOf(), which uses curl's own parser to sort an address into
 * https, http to this machine or anything else. createHttpClient() gives the override when one is
 * set and otherwise a new CurlHttpClient.
 */
#include "app/services/http/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <optional>

#include "app/services/http/curl_http_client.h"

namespace quorvel {
namespace {

std::shared_ptr<HttpClient>& clientOverride() {
  static std::shared_ptr<HttpClient> client;
  return client;
}

std::string urlPart(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return {};
  std::string text(value);
  curl_free(value);
  return text;
}

bool isLoopbackHost(std::string host) {
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (host == "localhost" || host == "[::1]") return true;
  if (host.rfind("127.", 0) != 0) return false;
  return std::all_of(host.begin(), host.end(), [](char c) { return c == '.' || std::isdigit(c); });
}

enum class UrlScheme { kHttps, kLoopbackHttp, kOther };

// None for text that is no URL with a host.
std::optional<UrlScheme> schemeOf(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return std::nullopt;
  std::optional<UrlScheme> result;
  // Without flags curl does not guess a missing scheme, so "example.org/x" fails here and gives
  // none.
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    const std::string scheme = urlPart(parsed, CURLUPART_SCHEME);
    const std::string host = urlPart(parsed, CURLUPART_HOST);
    if (!host.empty()) {
      if (scheme == "https") {
        result = UrlScheme::kHttps;
      } else if (scheme == "http" && isLoopbackHost(host)) {
        result = UrlScheme::kLoopbackHttp;
      } else {
        result = UrlScheme::kOther;
      }
    }
  }
  curl_url_cleanup(parsed);
  return result;
}

HttpError replyTooLarge() {
  return HttpError(HttpError::Kind::kTooLarge, "the reply is too large");
}

}  // namespace

Task<std::string> HttpResponse::readAll(size_t maxBytes) {
  std::string all;
  if (std::optional<int64_t> announced = contentLength()) {
    if (*announced > static_cast<int64_t>(maxBytes)) throw replyTooLarge();
    // One allocation instead of doubling growth: a large reply costs its size, not twice.
    all.reserve(static_cast<size_t>(*announced));
  }
  while (std::optional<std::string> chunk = co_await nextChunk()) {
    // all.size() never exceeds maxBytes, so the subtraction cannot wrap. With a limit of 100 and
    // 90 bytes held, 10 more pass and 11 throw; this also bounds replies that announce no length.
    if (chunk->size() > maxBytes - all.size()) throw replyTooLarge();
    all += *chunk;
  }
  co_return all;
}

std::shared_ptr<HttpClient> createHttpClient() {
  if (clientOverride()) return clientOverride();
  return std::make_shared<CurlHttpClient>();
}

std::shared_ptr<HttpClient> setHttpClientOverrideForTesting(std::shared_ptr<HttpClient> client) {
  // Gives back the previous override so that a test can restore it; null brings back the default
  // client.
  return std::exchange(clientOverride(), std::move(client));
}

bool isAllowedHttpUrl(const std::string& url, bool allowLoopbackHttp) {
  std::optional<UrlScheme> scheme = schemeOf(url);
  // An empty result equals neither value, so text that does not parse is refused.
  return scheme == UrlScheme::kHttps || (allowLoopbackHttp && scheme == UrlScheme::kLoopbackHttp);
}

bool isLoopbackHttpUrl(const std::string& url) {
  // The parser wants the scheme at the very start: any other text is no plain http address, and
  // answering that without the parse keeps a start from loading the transfer library.
  constexpr std::string_view kHttp = "http:";
  const bool http = url.size() >= kHttp.size() &&
                    std::equal(kHttp.begin(), kHttp.end(), url.begin(), [](char lower, char c) {
                      return lower == std::tolower(static_cast<unsigned char>(c));
                    });
  return http && schemeOf(url) == UrlScheme::kLoopbackHttp;
}

bool isValidHeaderName(std::string_view name) {
  static constexpr std::string_view kSeparators = "\"(),/:;<=>?@[\\]{}";
  // Spaces, control characters and bytes beyond ASCII are out as well, and an empty name is
  // invalid.
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte < 0x7f && kSeparators.find(c) == std::string_view::npos;
  });
}

bool isValidHeaderValue(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Rules out line breaks and zero bytes, which could end the header early. Tab and bytes from
    // 0x80 up, as in UTF-8, pass, and so does an empty value.
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
  });
}

}  // namespace quorvel
