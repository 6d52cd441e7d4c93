/*
 * Covers the stages a feed passes on its way in: the typed address is checked as text, the address
 * actually connected to is checked again as an IP, and the downloaded text is parsed. Refusals are
 * compared by their reason code, which reasonOf takes out of the thrown IcalFeedError. The tests
 * share no state and work on literals, so they can run in any order.
 */
#include "app/services/calendar/ical_feed_reader.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Turns the IcalFeedError thrown by fn into its reason, so a table row can be checked with one
// EXPECT_EQ. Other exception types pass through and fail the test on their own.
template <typename Fn>
IcalFeedFailureReason reasonOf(Fn&& fn) {
  try {
    fn();
  } catch (const IcalFeedError& error) {
    return error.reason();
  }
  // Reached only when fn returned normally. FAIL() needs a void function, so the failure is
  // recorded with ADD_FAILURE and the value returned after it is mere filler: the test fails even
  // in a row that expects feedUrlInvalid.
  ADD_FAILURE() << "no IcalFeedError";
  return IcalFeedFailureReason::feedUrlInvalid;
}

TEST(IcalFeedAddressTest, ChecksTypedAddresses) {
  // Outer spaces are trimmed, while url keeps the typed letter case and escapes. Only
  // lastPathSegment is decoded, and it leaves out the query: "Team%20Plan.ics?key=s3cret" gives
  // "Team Plan.ics".
  const IcalFeedAddress address =
      checkIcalFeedUrl("  HTTPS://Calendar.Example.org/feeds/Team%20Plan.ics?key=s3cret  ");
  EXPECT_EQ(address.url, "HTTPS://Calendar.Example.org/feeds/Team%20Plan.ics?key=s3cret");
  EXPECT_EQ(address.lastPathSegment, "Team Plan.ics");
  // A private network address is accepted at this stage, as long as the scheme is https.
  EXPECT_EQ(checkIcalFeedUrl("https://10.0.0.5/x").host, "10.0.0.5");
  EXPECT_EQ(checkIcalFeedUrl("https://example.org").lastPathSegment, "");

  using R = IcalFeedFailureReason;
  const std::pair<const char*, R> refused[] = {
      {"not a url", R::feedUrlInvalid},
      {"https://", R::feedUrlInvalid},
      {"webcal://example.org/a.ics", R::feedUrlNotHttps},
      {"http://example.org/a.ics", R::feedUrlNotHttps},
      {"https://localhost/a", R::feedUrlNotPublic},
      {"https://calendar.localhost/a", R::feedUrlNotPublic},
      {"https://127.0.0.1/a", R::feedUrlNotPublic},
      {"https://0.0.0.0/a", R::feedUrlNotPublic},
      {"https://169.254.1.1/a", R::feedUrlNotPublic},
      {"https://[::1]/a", R::feedUrlNotPublic},
      {"https://[fe80::1]/a", R::feedUrlNotPublic},
      {"http://0.0.0.0/a", R::feedUrlNotHttps},
      {"http://169.254.169.254/a", R::feedUrlNotHttps},
      {"http://10.0.0.5/a", R::feedUrlNotHttps},
  };
  // The loopback allowance of a local backend changes none of these.
  for (const bool allowLoopbackHttp : {false, true}) {
    for (const auto& [url, reason] : refused) {
      SCOPED_TRACE(std::string(url) + (allowLoopbackHttp ? " (loopback allowed)" : ""));
      EXPECT_EQ(reasonOf([&] { checkIcalFeedUrl(url, allowLoopbackHttp); }), reason);
    }
  }
  // Plain http to this machine, only with it.
  for (const char* url : {"http://127.0.0.1:8080/a.ics", "http://localhost/a", "http://[::1]/a"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(reasonOf([&] { checkIcalFeedUrl(url); }), R::feedUrlNotHttps);
    EXPECT_EQ(checkIcalFeedUrl(url, true).url, url);
  }
  // The address never reaches the error text.
  try {
    checkIcalFeedUrl("http://example.org/feed?token=s3cret");
  } catch (const IcalFeedError& error) {
    EXPECT_EQ(std::string(error.what()).find("s3cret"), std::string::npos);
  }
}

// A feed may come from the internet or a private network (a NAS, an intranet calendar), never
// from this machine or a link-local address, whatever name led there. Signed addresses of the
// backend stay public only.
TEST(IcalFeedAddressTest, ConnectedAddressesMayBePrivateButNotThisMachine) {
  const IcalFeedReadOptions feed;
  for (const char* address : {"93.184.216.34", "2606:2800:220:1::248", "172.32.0.1", "8.8.8.8"}) {
    EXPECT_TRUE(feed.allowConnection(address, 443)) << address;
    EXPECT_TRUE(isPublicFeedAddress(address)) << address;
  }
  for (const char* address :
       {"10.0.0.5", "172.16.3.4", "192.168.1.1", "100.64.0.1", "fd12::1", "::ffff:10.1.1.1"}) {
    EXPECT_TRUE(feed.allowConnection(address, 443)) << address;
    EXPECT_FALSE(isPublicFeedAddress(address)) << address;
  }
  for (const char* address :
       {"127.0.0.1", "127.3.2.1", "169.254.169.254", "0.0.0.0", "::1", "::", "fe80::1",
        "::ffff:127.0.0.1", "::ffff:169.254.1.1", "224.0.0.1", "ff02::1", ""}) {
    EXPECT_FALSE(feed.allowConnection(address, 443)) << address;
    EXPECT_FALSE(isPublicFeedAddress(address)) << address;
  }
}

TEST(IcalFeedAddressTest, OnlyALoopbackHttpBackendLetsFeedsComeFromThisMachine) {
  for (const char* backend : {"https://api.example.org/api/", "http://api.example.org/",
                              "https://127.0.0.1/api/", "http://10.0.0.5:8080/", ""}) {
    SCOPED_TRACE(backend);
    const IcalFeedReadOptions options = IcalFeedReadOptions::forBackend(backend);
    EXPECT_FALSE(options.allowLoopbackHttp);
    EXPECT_FALSE(options.allowConnection("127.0.0.1", 80));
  }
  // The leading space in the second backend is ignored. The allowance opens loopback only;
  // link-local and unspecified addresses stay closed below.
  for (const char* backend : {"http://127.0.0.1:41234/", " http://localhost/api/"}) {
    SCOPED_TRACE(backend);
    const IcalFeedReadOptions options = IcalFeedReadOptions::forBackend(backend);
    EXPECT_TRUE(options.allowLoopbackHttp);
    for (const char* address :
         {"127.0.0.1", "127.3.2.1", "::1", "::ffff:127.0.0.1", "8.8.8.8", "10.0.0.5"}) {
      EXPECT_TRUE(options.allowConnection(address, 80)) << address;
    }
    for (const char* address : {"169.254.169.254", "0.0.0.0", "fe80::1", ""}) {
      EXPECT_FALSE(options.allowConnection(address, 80)) << address;
    }
  }
}

TEST(IcalFeedParseTest, RefusalsCarryAShortReason) {
  try {
    // A web page in place of a feed. The message joins a general sentence with the parser's own
    // detail, and the test pins both parts.
    parseICalendar("<html>\n<body>Not here</body>\n</html>");
    FAIL();
  } catch (const IcalFeedError& error) {
    EXPECT_EQ(error.reason(), IcalFeedFailureReason::feedNotCalendar);
    EXPECT_EQ(std::string(error.what()),
              "The address did not return an iCalendar feed: The text does not begin with "
              "BEGIN:VCALENDAR.");
  }
  // A calendar without entries is valid: it yields zero components, not a refusal.
  EXPECT_EQ(
      parseICalendar("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nEND:VCALENDAR").components.size(),
      0U);
}

}  // namespace
}  // namespace quorvel
