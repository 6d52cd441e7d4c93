/*
 * Reads feeds over real local connections and through a scripted client, and checks what the
 * reader returns and when it gives up. Small helpers build the read options step by step, from
 * permitting plain http on loopback to accepting any address, so a test can relax one rule and
 * leave the other in force. Where a read must be refused, request or chunk counters show how far
 * it got, not only that it failed. A local https server with its own certificate covers the
 * redirect from https to http.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <thread>

#include "app/common/async/timer_service.h"
#include "app/services/calendar/ical_feed_reader.h"
#include "app/services/calendar/ical_feed_subscription.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using testing::awaitTask;
using testing::FakeBackend;
using testing::ScriptedResponse;

// Set before the tests run and in the machine's own time zone, so test events should stay well
// away from the window's edges, as those of 2000 and 1 April do.
const DateTime kReadStart = DateTime::local(2024, 3, 1);
const DateTime kReadEnd = DateTime::local(2024, 5, 1);

// Lifts only the demand for https on loopback. The address rule stays at its default and still
// refuses the local server.
IcalFeedReadOptions loopbackHttp() {
  IcalFeedReadOptions options;
  options.allowLoopbackHttp = true;
  return options;
}

// Adds an address rule that accepts every connection, without which no test could read from the
// local server.
IcalFeedReadOptions anyAddress() {
  IcalFeedReadOptions options = loopbackHttp();
  options.allowConnection = [](std::string_view, int) { return true; };
  return options;
}

std::string read(const std::string& url, IcalFeedReadOptions options = anyAddress()) {
  return awaitTask(readIcalFeed(createHttpClient(), url, kReadStart, kReadEnd, options));
}

TEST(IcalFeedReaderTest, FiltersTheBodyWhileItStreams) {
  FakeBackend backend;
  ScriptedResponse response;
  response.contentType = "text/calendar";
  // Line ends of every kind, a CRLF and a multibyte character split across chunks, and a
  // malformed byte.
  response.chunks = {"BEGIN:VCALENDAR\r", "\nVERSION:2.0\rPRODID:x\nBEGIN:VEVENT\r\nDTSTART:2000",
                     "0101T000000Z\r\nEND:VEVENT\r\nBEGIN:VEVENT\nDTSTART:20240401T000000Z\n",
                     "SUMMARY:Caf\xC3", "\xA9 \xFF\nEND:VEVENT\nEND:VCALENDAR"};
  backend.on("GET", "/feed.ics", response);
  // The event of 2000 is dropped before the window, each kind of line end becomes a single line
  // feed, and the last line gains one it did not have. The character split between chunks arrives
  // whole, and the lone FF byte becomes U+FFFD.
  EXPECT_EQ(read(backend.url("feed.ics")),
            "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nBEGIN:VEVENT\nDTSTART:20240401T000000Z\n"
            "SUMMARY:Caf\xC3\xA9 \xEF\xBF\xBD\nEND:VEVENT\nEND:VCALENDAR\n");
}

TEST(IcalFeedReaderTest, RefusesByTheAddressActuallyConnected) {
  FakeBackend backend;
  backend.on("GET", "/feed.ics", ScriptedResponse::text("BEGIN:VCALENDAR"));
  // The default rule: only public addresses, also when the name looks harmless.
  try {
    // Plain http to this name is permitted here, so the refusal can only come from the address it
    // resolves to.
    read("http://localhost:" + std::to_string(backend.port()) + "/feed.ics", loopbackHttp());
    // Reached only if the read did not throw; the same pattern guards the other try blocks.
    FAIL();
  } catch (const HttpError& error) {
    EXPECT_EQ(error.kind(), HttpError::Kind::kRefused);
    // The error text must not repeat the host of the feed's URL.
    EXPECT_EQ(std::string(error.what()).find("localhost"), std::string::npos);
  }
  // The refusal comes before the HTTP request is sent, so the server has seen nothing.
  EXPECT_EQ(backend.requestCount(), 0U);

  // A redirect is checked again at its own connection.
  FakeBackend inner;
  inner.on("GET", "/secret", ScriptedResponse::text("BEGIN:VCALENDAR"));
  ScriptedResponse redirect;
  redirect.status = 302;
  redirect.headers = {{"Location", inner.url("secret")}};
  backend.on("GET", "/moved.ics", redirect);
  IcalFeedReadOptions outerOnly = loopbackHttp();
  const int outerPort = backend.port();
  // Both servers share an address and differ only in the port, so the rule tells them apart by
  // port: the first connection passes and the redirect's does not.
  outerOnly.allowConnection = [outerPort](std::string_view, int port) { return port == outerPort; };
  try {
    read(backend.url("moved.ics"), outerOnly);
    FAIL();
  } catch (const HttpError& error) {
    EXPECT_EQ(error.kind(), HttpError::Kind::kRefused);
  }
  // The redirect was followed far enough to be judged, but no request reached its target.
  EXPECT_EQ(inner.requestCount(), 0U);
}

// The options follow from the backend's address: with a remote backend a loopback http feed is
// turned down, with a backend on this machine it is accepted.
TEST(IcalFeedReaderTest, AFeedOnThisMachineIsReadOnlyWhenTheBackendIsToo) {
  FakeBackend feed;
  feed.on(
      "GET", "/team.ics",
      ScriptedResponse::text("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nEND:VCALENDAR\r\n"));
  const DateTime now = DateTime::utc(2024, 4, 1);
  try {
    awaitTask(addICalendarFeed(createHttpClient(), {}, "", feed.url("team.ics"), now,
                               IcalFeedReadOptions::forBackend("https://api.example.org/api/")));
    FAIL();
  } catch (const IcalFeedError& error) {
    // Turned down for its scheme, with a reason of its own and not as a connection error, and
    // before anything is sent.
    EXPECT_EQ(error.reason(), IcalFeedFailureReason::feedUrlNotHttps);
  }
  EXPECT_EQ(feed.requestCount(), 0U);

  const LinkedCalendarAccount account =
      awaitTask(addICalendarFeed(createHttpClient(), {}, "Team", feed.url("team.ics"), now,
                                 IcalFeedReadOptions::forBackend(feed.baseUrl())));
  EXPECT_EQ(account.displayName, "Team");
  EXPECT_EQ(account.iCalendarUrl, feed.url("team.ics"));
  // Adding a feed reads it exactly once.
  EXPECT_EQ(feed.requestCount(), 1U);
}

TEST(IcalFeedReaderTest, StatusesAndStalls) {
  FakeBackend backend;
  backend.on("GET", "/missing", ScriptedResponse::text("gone", 404));
  try {
    read(backend.url("missing"));
    FAIL();
  } catch (const IcalFeedError& error) {
    // An answer with an error status is reported as a feed error with its code, while time-outs
    // and refusals arrive as HttpError. The message names the status but not the URL.
    EXPECT_EQ(error.reason(), IcalFeedFailureReason::feedHttpStatus);
    EXPECT_EQ(error.statusCode(), 404);
    EXPECT_STREQ(error.what(), "The iCalendar feed answered HTTP 404.");
  }
  ScriptedResponse slow;
  slow.chunks = {"BEGIN:VCALENDAR\n", "END:VCALENDAR\n"};
  slow.delayBetweenChunks = 1500ms;
  backend.on("GET", "/slow", slow);
  IcalFeedReadOptions options = anyAddress();
  // The server pauses 1500 ms between its two chunks, five times this limit, so the read must end
  // during the pause.
  options.chunkTimeout = 300ms;
  try {
    read(backend.url("slow"), options);
    FAIL();
  } catch (const HttpError& error) {
    EXPECT_EQ(error.kind(), HttpError::Kind::kTimeout);
  }
}

// A feed that sends a byte now and then, well inside the chunk time-out, and never ends.
ScriptedResponse tricklingFeed() {
  ScriptedResponse feed;
  feed.contentType = "text/calendar";
  feed.chunks = {"BEGIN:VCALENDAR\n", "X"};
  // With 20 ms between chunks a per-chunk limit of seconds is not reached, so only the total limit
  // or a cancel can end the read.
  feed.delayBetweenChunks = 20ms;
  feed.endless = true;
  return feed;
}

TEST(IcalFeedReaderTest, ATricklingFeedEndsAtTheTotalLimitOrWhenCancelled) {
  FakeBackend backend;
  backend.on("GET", "/trickle.ics", tricklingFeed());
  IcalFeedReadOptions options = anyAddress();
  options.chunkTimeout = 5s;
  options.totalTimeout = 300ms;
  const auto started = std::chrono::steady_clock::now();
  try {
    read(backend.url("trickle.ics"), options);
    FAIL();
  } catch (const HttpError& error) {
    EXPECT_EQ(error.kind(), HttpError::Kind::kTimeout);
  }
  // The bound lies below the 5 s chunk time-out, so passing shows that the 300 ms total limit
  // ended the read.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);

  // Cancelling ends the read in progress, not just the next one.
  CancellationToken cancel;
  // Moves the total limit out of the way, so that the cancel after 200 ms is what ends this read.
  options.totalTimeout = 60s;
  options.cancellation = cancel;
  // The options and this callback hold copies of the token. Cancelling one copy has to reach the
  // others, or the read would go on.
  Timer stop = startTimer(200ms, [cancel]() mutable { cancel.cancel(); });
  EXPECT_THROW(read(backend.url("trickle.ics"), options), OperationCancelled);
  // Still measured from the first read, so both reads together must stay below 4 s.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
  EXPECT_THROW(read(backend.url("trickle.ics"), options), OperationCancelled)
      << "a read started after the cancel ends as well";
}

// A client whose reply announces a length and streams chunks of a given size.
class SizedResponse final : public HttpResponse {
 public:
  // The declared length and the real one are separate, so a reply can announce no length at all.
  // The counter belongs to the client, which must outlive the response.
  SizedResponse(std::optional<int64_t> declared, int64_t total, size_t* served)
      : declared_(declared), left_(total), served_(served) {}
  int status() const override { return 200; }
  std::optional<int64_t> contentLength() const override { return declared_; }
  // Hands out chunks of 1 MiB, the last one shorter if need be, and ends with an empty optional. A
  // body of 51 MiB thus takes 51 calls, and the counter tells how many were made.
  Task<std::optional<std::string>> nextChunk() override {
    if (left_ <= 0) co_return std::nullopt;
    const int64_t size = std::min<int64_t>(left_, 1 << 20);
    left_ -= size;
    ++*served_;
    co_return std::string(static_cast<size_t>(size), 'x');
  }

 private:
  std::optional<int64_t> declared_;
  int64_t left_;
  size_t* served_;
};

class SizedClient final : public HttpClient {
 public:
  SizedClient(std::optional<int64_t> declared, int64_t total)
      : declared_(declared), total_(total) {}
  Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override {
    // Checked on each request: even with default options the reader must ask for redirects and
    // pass an address rule along.
    EXPECT_TRUE(request.followRedirects);
    EXPECT_TRUE(static_cast<bool>(request.allowConnection));
    co_return std::make_unique<SizedResponse>(declared_, total_, &served);
  }
  size_t served = 0;

 private:
  std::optional<int64_t> declared_;
  int64_t total_;
};

// The limit applies twice: to the length a reply declares and to the bytes really counted. Either
// one alone must be enough to stop the read.
TEST(IcalFeedReaderTest, SizeLimitOnTheDeclaredAndTheCountedLength) {
  auto declared = std::make_shared<SizedClient>(60'000'000, 60'000'000);
  try {
    awaitTask(readIcalFeed(declared, "https://feed.example/a", kReadStart, kReadEnd));
    FAIL();
  } catch (const IcalFeedError& error) {
    EXPECT_EQ(error.reason(), IcalFeedFailureReason::feedTooLarge);
    EXPECT_EQ(error.byteLimit(), kIcalFeedMaxBytes);
    EXPECT_STREQ(error.what(), "The iCalendar feed is larger than 50 MB.");
  }
  // The declared 60,000,000 bytes are refused before the first chunk is asked for.
  EXPECT_EQ(declared->served, 0U);

  auto streamed = std::make_shared<SizedClient>(std::nullopt, 51LL << 20);
  try {
    awaitTask(readIcalFeed(streamed, "https://feed.example/a", kReadStart, kReadEnd));
    FAIL();
  } catch (const IcalFeedError& error) {
    EXPECT_EQ(error.reason(), IcalFeedFailureReason::feedTooLarge);
  }
  // Without a declared length the excess shows only while reading: 50 chunks of 1 MiB are still
  // accepted and the 51st goes over.
  EXPECT_EQ(streamed->served, 51U);
  // Exactly at the limit is fine.
  auto exact = std::make_shared<SizedClient>(kIcalFeedMaxBytes, kIcalFeedMaxBytes);
  // The limit itself is allowed, for the declared and the counted length alike. The body is no
  // calendar, but reading it must not fail for that.
  EXPECT_NO_THROW(awaitTask(readIcalFeed(exact, "https://feed.example/a", kReadStart, kReadEnd)));
}

// A self-signed certificate for 127.0.0.1 and an https server that uses it.
class LocalHttpsServer {
 public:
  LocalHttpsServer() {
    key_ = EVP_RSA_gen(2048);
    certificate_ = X509_new();
    // X.509 versions count from zero, so 2 means version 3, which the extensions below require.
    X509_set_version(certificate_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate_), 1);
    // Valid from a minute ago for an hour from now, so a freshly made certificate is not rejected
    // as not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(certificate_), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate_), 3600);
    X509_set_pubkey(certificate_, key_);
    X509_NAME* name = X509_get_subject_name(certificate_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer is the certificate's own subject, which makes it self-signed.
    X509_set_issuer_name(certificate_, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate_, certificate_, nullptr, nullptr, 0);
    // The URL names an IP address, and clients match that against an IP entry among the
    // alternative names, not against the common name.
    for (const char* extension : {"IP:127.0.0.1"}) {
      X509_EXTENSION* entry =
          X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, extension);
      X509_add_ext(certificate_, entry, -1);
      // X509_add_ext stores a copy, so the entry made here still has to be freed.
      X509_EXTENSION_free(entry);
    }
    // Marks the certificate as an authority, so that it can serve as its own trust anchor.
    X509_EXTENSION* ca =
        X509V3_EXT_conf_nid(nullptr, &context, NID_basic_constraints, "critical,CA:TRUE");
    X509_add_ext(certificate_, ca, -1);
    X509_EXTENSION_free(ca);
    // The signature covers all fields and extensions, so signing has to come after the last change
    // to the certificate.
    X509_sign(certificate_, key_, EVP_sha256());
    BIO* pem = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(pem, certificate_);
    char* data = nullptr;
    const long size = BIO_get_mem_data(pem, &data);
    // The data pointer refers to memory owned by the BIO, so the text must be copied before the
    // BIO is freed.
    pem_.assign(data, static_cast<size_t>(size));
    BIO_free(pem);

    server_ = std::make_unique<httplib::SSLServer>(certificate_, key_);
    // Binding happens here and not in the thread, so the port is known by the time url() is first
    // called.
    port_ = server_->bind_to_any_port("127.0.0.1");
    // Bound and listening already: connections wait in the backlog until the loop accepts them.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
  }
  ~LocalHttpsServer() {
    // The order matters: stop() makes the accept loop return, join() waits for the thread that
    // still uses the server, and only then may the server, its certificate and its key be
    // released.
    server_->stop();
    thread_.join();
    server_.reset();
    X509_free(certificate_);
    EVP_PKEY_free(key_);
  }

  httplib::SSLServer& server() { return *server_; }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }
  const std::string& certificatePem() const { return pem_; }

 private:
  EVP_PKEY* key_ = nullptr;
  X509* certificate_ = nullptr;
  std::string pem_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
};

// The real client, trusting the local server's certificate.
class TrustingClient final : public HttpClient {
 public:
  explicit TrustingClient(std::string pem) : pem_(std::move(pem)) {}
  Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override {
    // Adds the certificate to each request and leaves the rest to the real client, so certificates
    // are still verified.
    request.trustedCertificates = pem_;
    return inner_->send(std::move(request));
  }

 private:
  std::string pem_;
  std::shared_ptr<HttpClient> inner_ = createHttpClient();
};

TEST(IcalFeedReaderTest, AnHttpsFeedRedirectedToHttpIsRefused) {
  FakeBackend plain;
  plain.on("GET", "/feed.ics", ScriptedResponse::text("BEGIN:VCALENDAR\nEND:VCALENDAR\n"));
  LocalHttpsServer secure;
  secure.server().Get("/feed.ics", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("BEGIN:VCALENDAR\nEND:VCALENDAR\n", "text/calendar");
  });
  const std::string target = plain.url("feed.ics");
  secure.server().Get("/moved.ics", [&](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(target, 302);
  });
  auto client = std::make_shared<TrustingClient>(secure.certificatePem());
  // Any address is accepted, but plain http on loopback is not enabled. A refusal of the redirect
  // therefore comes from its scheme and not from the address.
  IcalFeedReadOptions options;
  options.allowConnection = [](std::string_view, int) { return true; };

  // The fixture itself works: the same server answers over https.
  EXPECT_EQ(awaitTask(readIcalFeed(client, secure.url("feed.ics"), kReadStart, kReadEnd, options)),
            "BEGIN:VCALENDAR\nEND:VCALENDAR\n");
  EXPECT_THROW(
      awaitTask(readIcalFeed(client, secure.url("moved.ics"), kReadStart, kReadEnd, options)),
      HttpError);
  // The plain server is reachable and would have answered, so a count of zero shows that the
  // redirect was stopped before any request went out unencrypted.
  EXPECT_EQ(plain.requestCount(), 0U);
}

}  // namespace
}  // namespace quorvel
