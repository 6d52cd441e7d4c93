/*
 * Runs one Google sign-in from the app through the browser and back. authenticate checks the
 * configuration and the backend session, creates a random verifier and state, starts the loopback
 * listener, and only then builds the address and opens the browser. A CallbackSlot is the meeting
 * point: the listener writes the query into it, the timer marks it as timed out, and either one
 * wakes the waiting coroutine. answerOf then turns the slot into a result, sending the code
 * through the relay when there is one. The listener must start before the address is built,
 * because the redirect address contains its port.
 */
#include "app/services/calendar/google/google_oauth_desktop.h"

#include <gio/gio.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <utility>

#include "app/common/async/cancellation.h"
#include "app/common/async/delay.h"
#include "app/common/async/spawn.h"
#include "app/common/async/sync_signal.h"
#include "app/common/text/unicode_text.h"
#include "app/services/calendar/google/google_calendar_api.h"
#include "app/services/secure_store/facade_call.h"
#include "toolkit/facades/url_opener_facade.h"
#include "toolkit/plugin_registry.h"

namespace quorvel {

namespace {

// Whole groups of three bytes become four characters, and a shorter tail gets two or three
// characters with no "=" after it. 32 bytes are ten groups and two bytes over, so 40 + 3 = 43
// characters; 16 bytes are five groups and one over, so 20 + 2 = 22.
std::string base64Url(const unsigned char* bytes, size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string text;
  // The exact unpadded length, rounded up by the integer division: for 32 bytes (128 + 2) / 3 =
  // 43.
  text.reserve((size * 4 + 2) / 3);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t n = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    text += kAlphabet[(n >> 18) & 63];
    text += kAlphabet[(n >> 12) & 63];
    text += kAlphabet[(n >> 6) & 63];
    text += kAlphabet[n & 63];
  }
  // One byte left fills 8 of the 12 bits in two characters, and the rest stay zero. The byte 0xFF
  // gives the indexes 63 and 48, so the text "_w".
  if (size - i == 1) {
    const uint32_t n = uint32_t{bytes[i]} << 16;
    text += kAlphabet[(n >> 18) & 63];
    text += kAlphabet[(n >> 12) & 63];
  } else if (size - i == 2) {
    const uint32_t n = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
    text += kAlphabet[(n >> 18) & 63];
    text += kAlphabet[(n >> 12) & 63];
    text += kAlphabet[(n >> 6) & 63];
  }
  return text;
}

template <size_t N>
std::string randomBase64Url() {
  std::array<unsigned char, N> bytes{};
  // A failure throws instead of returning the zeroed array, which would make the verifier and the
  // state predictable. authenticate calls this inside its try block, so the user sees a failed
  // result with this text.
  if (RAND_bytes(bytes.data(), static_cast<int>(N)) != 1) {
    throw std::runtime_error("No secure random bytes are available.");
  }
  return base64Url(bytes.data(), N);
}

// Returns a reference to the static pointer, so useGoogleSignInRegistry can assign through it and
// openWithUrlOpener can read it. The pointer does not own the registry: whoever sets it must keep
// the registry alive or set null before destroying it.
const PluginRegistry*& signInRegistry() {
  static const PluginRegistry* registry = nullptr;
  return registry;
}

// The registry is looked up at each call, so it may be set after the service was created. With no
// registry or no opener in it the answer is false, which authenticate reports as a sign-in that
// could not be opened.
Task<bool> openWithUrlOpener(std::string url) {
  const PluginRegistry* registry = signInRegistry();
  std::shared_ptr<UrlOpenerFacade> opener =
      registry != nullptr ? registry->find<UrlOpenerFacade>() : nullptr;
  if (!opener) co_return false;
  // Named before the await: GCC 12 destroys the captures of a lambda that is a temporary inside a
  // co_await expression twice.
  auto opened = callFacade<std::optional<UrlOpenerFacade::Failure>>(
      [opener, url](UrlOpenerFacade::Done done) { opener->openUrl(url, std::move(done)); });
  const std::optional<UrlOpenerFacade::Failure> error = co_await opened;
  co_return !error.has_value();
}

constexpr const char* kAnswerPage =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Quorvel</title></head>"
    "<body style=\"font-family: sans-serif; padding: 24px;\"><h2>Quorvel</h2>"
    "<p>You can return to the app now.</p></body></html>\n";

// The first matching callback of one sign-in attempt.
struct CallbackSlot {
  // The value a callback must carry. It is filled in before the listener starts, so no request is
  // ever compared with an empty state.
  std::string state;
  // Set by the first matching callback; a repeated one, such as a page reload, then leaves the
  // stored query alone.
  bool handed = false;
  std::map<std::string, std::string> query;
  // Set by the listener on a match and by endWaitAfter when the time is up. The waiter reads
  // timedOut to tell which of them it was.
  SyncSignal arrived;
  bool timedOut = false;
  CancellationToken stopTimer;
};

// Turns "4%2F0" into "4/0" and "+" into a space. A "%" without two hex digits after it, as in
// "%zz" or a trailing "%2", is kept as it stands.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && g_ascii_isxdigit(text[i + 1]) &&
        g_ascii_isxdigit(text[i + 2])) {
      out += static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 +
                               g_ascii_xdigit_value(text[i + 2]));
      // Skips the two hex digits; the loop's own step passes the "%".
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// The first value of each parameter.
std::map<std::string, std::string> parseQuery(std::string_view query) {
  // The text is split at "&" and "=" before decoding, so an encoded "%26" inside a value does not
  // end it.
  std::map<std::string, std::string> values;
  while (!query.empty()) {
    const std::string_view pair = query.substr(0, query.find('&'));
    const size_t equals = pair.find('=');
    // emplace leaves an existing key alone, so "state=a&state=b" yields "a". A name without "="
    // gets an empty value.
    values.emplace(percentDecoded(pair.substr(0, equals)),
                   equals == std::string_view::npos ? "" : percentDecoded(pair.substr(equals + 1)));
    // The extra 1 removes the "&". The last pair has none, so min keeps the removal within the
    // text: for "b" it removes 1 and not 2.
    query.remove_prefix(std::min(query.size(), pair.size() + 1));
  }
  return values;
}

// A request head larger than this is no browser's callback.
constexpr size_t kMaxRequestHead = 16 * 1024;

// An HTTP listener on 127.0.0.1 for one sign-in attempt, served on the main loop. It answers every
// request with the page or 404 and closes the connection.
class LoopbackListener : public std::enable_shared_from_this<LoopbackListener> {
 public:
  explicit LoopbackListener(std::shared_ptr<CallbackSlot> slot) : slot_(std::move(slot)) {}
  // Covers the path where nobody called close. A second close returns at once, because the first
  // one clears service_.
  ~LoopbackListener() { close(); }

  // Binds to a port the system picks. Throws when it cannot.
  void start() {
    // Stored in the member before anything can throw, so close still releases the service when
    // binding fails. The object must already be owned by a shared_ptr: weak_from_this would
    // otherwise give an empty pointer and onIncoming would turn down every connection.
    service_ = g_socket_service_new();
    GInetAddress* loopback = g_inet_address_new_from_string("127.0.0.1");
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    g_object_unref(loopback);
    GSocketAddress* bound = nullptr;
    GError* error = nullptr;
    const gboolean ok =
        g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error);
    g_object_unref(address);
    if (!ok) {
      const std::string message = error ? error->message : "unknown error";
      g_clear_error(&error);
      throw std::runtime_error("The sign-in listener could not be started: " + message);
    }
    port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
    // The handler gets a weak pointer of its own on the heap, so the service does not keep the
    // listener alive. The lambda below frees that pointer when GLib drops the handler.
    g_signal_connect_data(
        service_, "incoming", G_CALLBACK(&LoopbackListener::onIncoming),
        new std::weak_ptr<LoopbackListener>(weak_from_this()),
        [](gpointer data, GClosure*) {
          delete static_cast<std::weak_ptr<LoopbackListener>*>(data);
        },
        GConnectFlags(0));
    g_socket_service_start(service_);
  }

  // Zero until start has succeeded.
  int port() const { return port_; }

  // Stops listening and drops open connections.
  void close() {
    // After this, service_ is null, which onIncoming and onRead take as the sign to do nothing
    // more. Cancelling ends pending reads with an error, and their callbacks then free the
    // connections. Each Connection holds its own reference to the cancellable, so releasing this
    // one here does not pull it away from them.
    if (service_ == nullptr) return;
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_cancellable_cancel(connections_);
    g_object_unref(connections_);
    g_object_unref(service_);
    service_ = nullptr;
  }

 private:
  // One accepted connection, kept on the heap because the pending read writes into chunk after
  // readMore has returned. It holds references to the socket and the cancellable for that time,
  // and knows the listener only weakly.
  struct Connection {
    std::weak_ptr<LoopbackListener> listener;
    GSocketConnection* socket;
    GCancellable* cancellable;
    std::string head;
    std::array<char, 2048> chunk{};
    Connection(std::weak_ptr<LoopbackListener> owner, GSocketConnection* held, GCancellable* cancel)
        : listener(std::move(owner)),
          socket(G_SOCKET_CONNECTION(g_object_ref(held))),
          cancellable(G_CANCELLABLE(g_object_ref(cancel))) {}
    // A copy would release the same two references a second time in its destructor.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
      g_object_unref(cancellable);
      g_object_unref(socket);
    }
  };

  // Takes a reference to the socket by building a Connection, since the service keeps its own only
  // for the length of the signal. The raw pointer belongs to the pending read from here on, and
  // onRead takes it back.
  static gboolean onIncoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer data) {
    auto self = static_cast<std::weak_ptr<LoopbackListener>*>(data)->lock();
    if (!self || self->service_ == nullptr) return FALSE;
    auto* connection = new Connection(self, socket, self->connections_);
    readMore(connection);
    return TRUE;
  }

  static void readMore(Connection* connection) {
    g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(connection->socket)),
                              connection->chunk.data(), connection->chunk.size(),
                              G_PRIORITY_DEFAULT, connection->cancellable, &onRead, connection);
  }

  static void onRead(GObject* stream, GAsyncResult* result, gpointer data) {
    // Takes over ownership from the finished read, so every return below frees the connection.
    // Just the path that reads again gives it up, through release.
    std::unique_ptr<Connection> connection(static_cast<Connection*>(data));
    const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
    auto self = connection->listener.lock();
    // Zero is the end of the stream and a negative value is an error or a cancelled read. The
    // listener may also have been closed or destroyed while the read was pending.
    if (read <= 0 || !self || self->service_ == nullptr) return;
    connection->head.append(connection->chunk.data(), static_cast<size_t>(read));
    // Searches all the bytes so far, so a blank line split between two chunks is still found.
    const size_t end = connection->head.find("\r\n\r\n");
    if (end == std::string::npos) {
      // The size is tested after appending, so a head of 16,383 bytes may still grow by one chunk
      // of 2,048 to 18,431. At or above the limit without a blank line, the connection is dropped
      // with no answer.
      if (connection->head.size() < kMaxRequestHead) readMore(connection.release());
      return;
    }
    self->answer(*connection);
  }

  // Replies first and hands the query over last. A request that does not match gets the 404 and
  // changes nothing, so the attempt goes on waiting for the real callback.
  void answer(Connection& connection) {
    // "GET /path?query HTTP/1.1"
    const std::string_view head = connection.head;
    // Only the request line counts. The target lies between its first and last space; with fewer
    // than two spaces it stays empty, and the path comparison fails.
    const std::string_view line = head.substr(0, head.find("\r\n"));
    const size_t first = line.find(' ');
    const size_t last = line.rfind(' ');
    std::string_view target;
    if (first != std::string_view::npos && last > first) {
      target = line.substr(first + 1, last - first - 1);
    }
    const bool isGet = line.substr(0, first) == "GET";
    const size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    const std::map<std::string, std::string> query =
        parseQuery(mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1));
    const auto state = query.find("state");
    // Path and method alone are not enough: another program on this machine can reach the port
    // too, but it does not know the random state of this attempt.
    const bool matches = isGet && path == DesktopGoogleAuthOptions::kCallbackPath &&
                         state != query.end() &&
                         std::string(trimUnicode(state->second)) == slot_->state;
    const std::string body = matches ? kAnswerPage : "";
    const std::string reply =
        std::string(matches ? "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                            : "HTTP/1.1 404 Not Found\r\n") +
        "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // A few hundred bytes to a local socket: the kernel's buffer takes them at once.
    g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection.socket)),
                              reply.data(), reply.size(), nullptr, nullptr, nullptr);
    // The reply is written and the socket closed before the slot is signalled, because the woken
    // coroutine goes on to close the listener.
    g_io_stream_close(G_IO_STREAM(connection.socket), nullptr, nullptr);
    if (!matches || slot_->handed) return;
    slot_->handed = true;
    // The query has to be in place before set, since the waiter reads it as soon as it runs.
    slot_->query = query;
    slot_->arrived.set();
  }

  std::shared_ptr<CallbackSlot> slot_;
  GSocketService* service_ = nullptr;
  GCancellable* connections_ = g_cancellable_new();
  int port_ = 0;
};

// Holds the slot by shared pointer, so it may outlive the sign-in that spawned it. timedOut is
// written before the signal, so the woken coroutine sees it.
Task<void> endWaitAfter(std::shared_ptr<CallbackSlot> slot, std::chrono::milliseconds wait) {
  co_await delay(wait, slot->stopTimer);
  slot->timedOut = true;
  slot->arrived.set();
}

GoogleOAuthResult failedWith(std::string error) {
  return {GoogleOAuthStatus::failed, std::nullopt, std::move(error)};
}

class DesktopGoogleCalendarAuthService final : public GoogleCalendarAuthService {
 public:
  // Fills in the relay and the launcher when they are missing, so the methods below use both
  // without a null check.
  explicit DesktopGoogleCalendarAuthService(DesktopGoogleAuthOptions options)
      : options_(std::move(options)) {
    if (!options_.relay) options_.relay = std::make_shared<GoogleTokenRelay>();
    if (!options_.launchInBrowser) options_.launchInBrowser = &openWithUrlOpener;
  }

  // Missing configuration and a missing session are answered before a port is opened or a browser
  // started. From there on, an exception derived from std::exception becomes a failed result, and
  // the listener is closed before returning.
  Task<GoogleOAuthResult> authenticate() override {
    const std::string clientId(trimUnicode(options_.clientId));
    if (clientId.empty()) {
      co_return GoogleOAuthResult{GoogleOAuthStatus::configurationMissing, std::nullopt,
                                  "Google Calendar desktop client configuration is missing."};
    }
    // The code exchange goes through the backend and needs its session, so asking now spares the
    // user a consent page whose code could not be used.
    if (!co_await options_.relay->hasSession()) {
      co_return GoogleOAuthResult{GoogleOAuthStatus::accountRequired, std::nullopt, std::nullopt};
    }
    auto slot = std::make_shared<CallbackSlot>();
    std::shared_ptr<LoopbackListener> listener;
    std::optional<GoogleOAuthResult> result;
    try {
      PendingGoogleOAuthRequest request;
      request.clientId = clientId;
      request.codeVerifier = buildGoogleCodeVerifier();
      request.state = buildGoogleOAuthState();
      slot->state = request.state;
      listener = std::make_shared<LoopbackListener>(slot);
      listener->start();
      // Needs the port, which is known only after start. The same text goes into the authorization
      // address and later into the exchange, where OAuth requires the two to be equal.
      request.redirectUri = "http://127.0.0.1:" + std::to_string(listener->port()) +
                            DesktopGoogleAuthOptions::kCallbackPath;
      const std::string uri = buildGoogleAuthorizationUri(
          options_.authorizationEndpoint, clientId, buildGoogleCodeChallenge(request.codeVerifier),
          request.redirectUri, request.state);
      if (!co_await options_.launchInBrowser(uri)) {
        result = failedWith("Google sign-in could not be opened.");
      } else {
        // The timer starts once the browser has opened, so a slow launch does not use up the wait,
        // which is 300 seconds by default.
        spawn(endWaitAfter(slot, options_.callbackWait), "waiting for the Google sign-in");
        SyncSignal arrived = slot->arrived;
        co_await arrived;
        slot->stopTimer.cancel();
        result = co_await answerOf(slot, std::move(request));
      }
    } catch (const std::exception& error) {
      result = failedWith(error.what());
    }
    if (listener) listener->close();
    // Both branches of the try block and the handler fill in result, so it holds a value here.
    co_return std::move(*result);
  }

  Task<std::optional<GoogleOAuthResult>> completePendingAuthenticationIfPresent() override {
    co_return std::nullopt;
  }

 private:
  // Checks in order of what can be relied on: a timeout leaves no query at all, an error parameter
  // means there is no code to use, and the code is sent on only after the state fits. An exception
  // from the relay passes through to authenticate, which reports it as failed.
  Task<GoogleOAuthResult> answerOf(std::shared_ptr<CallbackSlot> slot,
                                   PendingGoogleOAuthRequest request) {
    if (slot->timedOut) {
      co_return GoogleOAuthResult{GoogleOAuthStatus::cancelled, std::nullopt,
                                  "Google sign-in timed out."};
    }
    const std::map<std::string, std::string> query = slot->query;
    auto value = [&](const char* name) {
      const auto found = query.find(name);
      return found == query.end() ? std::string() : found->second;
    };
    // "access_denied" is what OAuth sends when the user declines, so it counts as cancelled;
    // another value, such as "invalid_scope", is a failure with that text as its detail.
    if (const std::string error = value("error"); !error.empty()) {
      co_return GoogleOAuthResult{
          error == "access_denied" ? GoogleOAuthStatus::cancelled : GoogleOAuthStatus::failed,
          std::nullopt, error};
    }
    // The listener has already compared the state. Repeating it here ties the exchange to the
    // request object whose verifier is about to be sent.
    if (std::string(trimUnicode(value("state"))) != request.state) {
      co_return failedWith("Google sign-in returned an invalid state.");
    }
    const std::string code(trimUnicode(value("code")));
    if (code.empty()) co_return failedWith("Google sign-in did not return an authorization code.");
    co_return co_await options_.relay->exchangeCode(code, std::move(request));
  }

  DesktopGoogleAuthOptions options_;
};

}  // namespace

// 32 bytes give 43 characters, the shortest verifier PKCE allows, so a smaller size here would be
// refused.
std::string buildGoogleCodeVerifier() { return randomBase64Url<32>(); }

std::string buildGoogleOAuthState() { return randomBase64Url<16>(); }

// Hashes the verifier's text, not the 32 bytes behind it, because the other side computes the hash
// from the text it receives at the exchange.
std::string buildGoogleCodeChallenge(const std::string& verifier) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  if (!SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(),
              digest.data()))
    throw std::runtime_error("SHA-256 is not available");
  return base64Url(digest.data(), digest.size());
}

std::string buildGoogleAuthorizationUri(const std::string& authorizationEndpoint,
                                        const std::string& clientId,
                                        const std::string& codeChallenge,
                                        const std::string& redirectUri, const std::string& state) {
  // Offline access together with the consent prompt makes Google issue a refresh token even to a
  // user who agreed before. googleTokensFromJson fails the sign-in without one.
  const std::pair<const char*, std::string> parameters[] = {
      {"client_id", clientId},
      {"redirect_uri", redirectUri},
      {"response_type", "code"},
      {"scope",
       "https://www.googleapis.com/auth/calendar.calendarlist.readonly "
       "https://www.googleapis.com/auth/calendar.events"},
      {"access_type", "offline"},
      {"include_granted_scopes", "true"},
      {"prompt", "consent"},
      {"code_challenge", codeChallenge},
      {"code_challenge_method", "S256"},
      {"state", state},
  };
  std::string uri = authorizationEndpoint;
  // An endpoint that already has a query is continued with "&"; otherwise the first parameter gets
  // "?" and the later ones "&".
  char separator = uri.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : parameters) {
    uri += separator;
    uri += name;
    uri += '=';
    // Values need encoding because the redirect address and the scopes contain ":", "/" and
    // spaces; the names are fixed plain words.
    uri += googlePercentEncoded(value);
    separator = '&';
  }
  return uri;
}

void useGoogleSignInRegistry(const PluginRegistry* registry) { signInRegistry() = registry; }

std::unique_ptr<GoogleCalendarAuthService> createGoogleCalendarAuthService(
    DesktopGoogleAuthOptions options) {
  return std::make_unique<DesktopGoogleCalendarAuthService>(std::move(options));
}

}  // namespace quorvel
