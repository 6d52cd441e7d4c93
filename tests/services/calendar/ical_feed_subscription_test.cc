/*
 * Follows a subscription from the typed address to the finished account, with HTTP replaced by a
 * client that serves one fixed body from memory. addICalendarFeed is given the client, the
 * accounts already stored, a name, an address and the current time; awaitTask runs the coroutine
 * to its end and hands over the account or the exception. The URLs recorded by the client show
 * whether a request was made at all. The last test looks only at the date window used for reading.
 */
#include "app/services/calendar/ical_feed_subscription.h"

#include <gtest/gtest.h>

#include "app/services/calendar/calendar_digest.h"
#include "tests/support/await_task.h"

namespace quorvel {
namespace {

using testing::awaitTask;

// Delivers the whole body as one chunk and gives no content length, so the reader has to rely on
// the nullopt from nextChunk to find the end.
class BodyResponse final : public HttpResponse {
 public:
  explicit BodyResponse(std::string body) : body_(std::move(body)) {}
  int status() const override { return 200; }
  std::optional<int64_t> contentLength() const override { return std::nullopt; }
  Task<std::optional<std::string>> nextChunk() override {
    if (sent_) co_return std::nullopt;
    // Without this flag each call would return the body again and a loop reading until nullopt
    // would never finish.
    sent_ = true;
    co_return body_;
  }

 private:
  std::string body_;
  bool sent_ = false;
};

class BodyClient final : public HttpClient {
 public:
  explicit BodyClient(std::string body) : body_(std::move(body)) {}
  Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override {
    urls.push_back(request.url);
    // Each request gets its own response with a copy of the body. The sent_ flag lives in the
    // response, so one client can serve several subscriptions in a test.
    co_return std::make_unique<BodyResponse>(body_);
  }
  std::vector<std::string> urls;

 private:
  std::string body_;
};

const char* kCalendar = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nEND:VCALENDAR\r\n";

TEST(IcalFeedSubscriptionTest, NewAndRenewedAccounts) {
  auto client = std::make_shared<BodyClient>(kCalendar);
  const DateTime first = DateTime::utc(2024, 5, 1, 12);
  // A name of only spaces counts as no name, so the decoded last path segment is used instead.
  const LinkedCalendarAccount account = awaitTask(addICalendarFeed(
      client, {}, "  ", "  https://Cal.Example.org/team/Team%20Plan.ics  ", first));
  EXPECT_EQ(client->urls,
            (std::vector<std::string>{"https://Cal.Example.org/team/Team%20Plan.ics"}));
  // The id is a hash of the lower-cased URL, while the request and the stored address keep the
  // typed letter case. This is what lets the renewal below find the same account.
  EXPECT_EQ(account.id, "ical:" + calendarSha1Hex("https://cal.example.org/team/team%20plan.ics"));
  EXPECT_EQ(account.providerKind, "ical");
  EXPECT_EQ(account.displayName, "Team Plan.ics");
  EXPECT_EQ(account.accountLabel, "Cal.Example.org");
  EXPECT_EQ(account.iCalendarUrl, "https://Cal.Example.org/team/Team%20Plan.ics");
  ASSERT_EQ(account.calendars.size(), 1U);
  const LinkedCalendar& calendar = account.calendars[0];
  EXPECT_EQ(calendar.id, "feed");
  EXPECT_EQ(calendar.name, "Team Plan.ics");
  EXPECT_TRUE(calendar.isSelected);
  EXPECT_FALSE(calendar.supportsWrite);
  EXPECT_TRUE(calendar.isPrimary);
  ASSERT_TRUE(calendar.colorKey);
  // Only the range 1 to 12 is pinned, not which colour a new feed receives.
  EXPECT_GE(*calendar.colorKey, 1);
  EXPECT_LE(*calendar.colorKey, 12);
  EXPECT_EQ(account.createdAt, first);

  // The same address in other letter case renews the account.
  auto stored = std::make_shared<LinkedCalendarAccount>(account);
  // These three values differ from what a new account gets, so the checks below fail if a renewal
  // rebuilds the account instead of carrying the stored choices over.
  stored->displayName = "Team";
  stored->calendars[0].isSelected = false;
  stored->calendars[0].colorKey = 7;
  const DateTime later = DateTime::utc(2024, 6, 1);
  const LinkedCalendarAccount renewed = awaitTask(addICalendarFeed(
      client, {stored}, "", "https://cal.example.org/team/team%20plan.ics", later));
  EXPECT_EQ(renewed.id, account.id);
  EXPECT_EQ(renewed.displayName, "Team");
  EXPECT_FALSE(renewed.calendars[0].isSelected);
  EXPECT_EQ(renewed.calendars[0].colorKey, 7);
  EXPECT_EQ(renewed.createdAt, first);
  EXPECT_EQ(renewed.updatedAt, later);
  // A host without a path names the account.
  EXPECT_EQ(
      awaitTask(addICalendarFeed(client, {}, "", "https://feeds.example.org/", later)).displayName,
      "feeds.example.org");
}

TEST(IcalFeedSubscriptionTest, RefusesBeforeAndAfterDownloading) {
  // The page arrives with status 200, so the refusal must come from the text and not from the
  // status.
  auto html = std::make_shared<BodyClient>("<!DOCTYPE html><html></html>");
  try {
    awaitTask(
        addICalendarFeed(html, {}, "", "https://example.org/feed", DateTime::utc(2024, 1, 1)));
    FAIL();
  } catch (const IcalFeedError& error) {
    EXPECT_EQ(error.reason(), IcalFeedFailureReason::feedNotCalendar);
  }
  try {
    awaitTask(
        addICalendarFeed(html, {}, "", "webcal://example.org/feed", DateTime::utc(2024, 1, 1)));
    FAIL();
  } catch (const IcalFeedError& error) {
    EXPECT_EQ(error.reason(), IcalFeedFailureReason::feedUrlNotHttps);
  }
  // Two attempts but one request: the HTML page had to be downloaded to be refused, the webcal
  // address was turned down before send.
  EXPECT_EQ(html->urls.size(), 1U);
}

TEST(IcalFeedSubscriptionTest, ReadWindowCountsExactDays) {
  // The window is measured from local midnight, so 17:30 drops out. Both ends are fixed numbers of
  // 24-hour days, 5040 hours back and 9480 ahead, and a clock change in between does not alter
  // these lengths.
  const auto [start, end] = linkedCalendarReadWindow(DateTime::local(2024, 6, 15, 17, 30));
  EXPECT_EQ(DateTime::local(2024, 6, 15).difference(start), std::chrono::hours(24 * 210));
  EXPECT_EQ(end.difference(DateTime::local(2024, 6, 15)), std::chrono::hours(24 * 395));
}

}  // namespace
}  // namespace quorvel
