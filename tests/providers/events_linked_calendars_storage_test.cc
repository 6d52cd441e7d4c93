/*
 * Exercises linked calendars through an EventsProvider whose feeds come from an in-memory HTTP
 * client and whose clock is fake. A test sets the client's body or status, starts a pass and
 * compares the pass result, the request count and the holder's event list. SyncSignal gates hold
 * an answer back, so overlapping, queued and timed-out passes can be arranged step by step.
 * Holders built on the same store stand for a restart, and one holder with a backend takes its
 * links from there. Since the clock moves only when a test advances it, sync times can be compared
 * exactly with now.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "app/common/async/fake_timer_service.h"
#include "app/common/async/sync_signal.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/events/events_provider.h"
#include "app/services/http/http_client.h"
#include "app/services/preferences/preference_store.h"
#include "app/services/secure_store/platform_secure_store.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class BodyResponse final : public HttpResponse {
 public:
  BodyResponse(int status, std::string body) : status_(status), body_(std::move(body)) {}
  int status() const override { return status_; }
  std::optional<int64_t> contentLength() const override { return std::nullopt; }
  // Hands over the whole body as one chunk and then reports the end with nullopt. contentLength()
  // gives no size, so a reader has to go on until that nullopt.
  Task<std::optional<std::string>> nextChunk() override {
    if (sent_) co_return std::nullopt;
    sent_ = true;
    co_return body_;
  }

 private:
  int status_;
  std::string body_;
  bool sent_ = false;
};

// Serves one feed text (or status) to every address; while `gate` is set up, answers wait for it.
class FeedClient final : public HttpClient {
 public:
  Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override {
    // Recorded before any waiting, so urls.size() counts requests started, including those still
    // held at the gate.
    urls.push_back(request.url);
    if (gate) {
      // The coroutine waits on its own copy because a test may reset the gate member while the
      // request is suspended. Copies share one signal: setting the test's SyncSignal wakes this
      // one.
      SyncSignal wait = *gate;
      co_await wait;
    }
    // Status and body are read after the wait, so a held request answers with what the test has
    // set by the time the gate opens, not with what was there when it was sent.
    co_return std::make_unique<BodyResponse>(status, body);
  }
  std::vector<std::string> urls;
  std::string body;
  int status = 200;
  std::optional<SyncSignal> gate;
};

// The uid doubles as the summary, so event names in the checks are the uids given here. Each event
// lasts an hour: "20240328T090000Z" runs from 09:00 to 10:00 UTC on 28 March.
std::string feedOf(std::initializer_list<std::pair<const char*, const char*>> events) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:test\r\n";
  for (const auto& [uid, start] : events) {
    text += std::string("BEGIN:VEVENT\r\nUID:") + uid + "\r\nSUMMARY:" + uid +
            "\r\nDTSTART:" + start + "\r\nDURATION:PT1H\r\nEND:VEVENT\r\n";
  }
  return text + "END:VCALENDAR\r\n";
}

std::vector<std::string> namesOf(const std::vector<StoredEvent>& events) {
  std::vector<std::string> names;
  for (const auto& event : events) names.push_back(event->name);
  return names;
}

constexpr const char* kFeedUrl = "https://cal.example.org/team.ics";

class EventsLinkedCalendarsTest : public MainLoopTest {
 protected:
  void SetUp() override {
    registerVurnAdapters(store_);
    store_.init((dir_ / "vurn").string());
    client_->body = feedOf({{"standup", "20240328T090000Z"}});
  }

  // Each call builds a fresh holder over the same store, preferences, secrets and client, so a
  // second one sees only what the first has persisted.
  std::unique_ptr<EventsProvider> makeHolder() {
    return std::make_unique<EventsProvider>(
        std::make_unique<EventsRepository>(store_), &preferences_,
        std::make_unique<CalendarIntegrationsRepository>(store_, secrets_.get(), &preferences_),
        std::make_unique<CalendarIntegrationsService>(client_));
  }

  EventsProvider& subscribed() {
    awaitTask(holder_->init());
    const CalendarLinkResult result = awaitTask(holder_->addICalendarFeed("Team", kFeedUrl));
    EXPECT_EQ(result.status, CalendarLinkStatus::success);
    return *holder_;
  }

  ScopedFakeTime time_{1'711'533'600'000'000};  // 2024-03-27T10:00Z
  TempDir dir_;
  vurn::VurnImpl store_;
  MemoryPreferenceStore preferences_;
  std::shared_ptr<PlatformSecureStore> secrets_ =
      std::make_shared<PlatformSecureStore>(nullptr, true);
  std::shared_ptr<FeedClient> client_ = std::make_shared<FeedClient>();
  // Initialised last because makeHolder() uses the members above. This also happens before SetUp
  // opens the store, so reading has to wait for init().
  std::unique_ptr<EventsProvider> holder_ = makeHolder();
};

TEST_F(EventsLinkedCalendarsTest, ASubscribedFeedIsReadRefreshedAndUnlinked) {
  EventsProvider& holder = subscribed();
  ASSERT_EQ(holder.linkedCalendarAccounts().size(), 1U);
  const LinkedCalendarAccount& account = *holder.linkedCalendarAccounts()[0];
  EXPECT_EQ(account.displayName, "Team");
  ASSERT_THAT(namesOf(holder.allEvents()), ElementsAre("standup"));
  const EventItem& standup = *holder.allEvents()[0];
  // Taking the difference compares the instants themselves, whatever zone the stored start is
  // expressed in.
  EXPECT_EQ(standup.startAt.difference(DateTime::utc(2024, 3, 28, 9)), 0us);
  EXPECT_EQ(holder.resolvedColorKeyForEvent(standup), *account.calendars[0].colorKey);
  EXPECT_EQ(holder.calendarNameForEvent(standup), "Team");
  EXPECT_EQ(holder.providerKindForEvent(standup), "ical");
  EXPECT_EQ(holder.lastLinkedCalendarSyncAt(), DateTime::now());
  // Taking the result consumes it: the first call returns the outcome of the subscription, the
  // second finds nothing.
  ASSERT_TRUE(holder.takePendingCalendarLinkResult());
  EXPECT_FALSE(holder.takePendingCalendarLinkResult());
  EXPECT_EQ(client_->urls.size(), 2U);  // the subscription's check, then the pass

  // Within the hour an unforced pass reads nothing; after it, the feed is read again and what
  // left the feed leaves the calendar.
  client_->body = feedOf({{"review", "20240329T130000Z"}});
  EXPECT_EQ(awaitTask(holder.maybeSyncLinkedCalendars()).status, LinkedCalendarSyncStatus::skipped);
  EXPECT_EQ(client_->urls.size(), 2U);
  // Exactly 60 minutes after the last pass already counts as due. The new feed holds "review" and
  // lacks "standup", hence one created and one deleted.
  time_.advance(60min);
  const LinkedCalendarSyncResult refreshed = awaitTask(holder.maybeSyncLinkedCalendars());
  EXPECT_EQ(refreshed.status, LinkedCalendarSyncStatus::success);
  EXPECT_EQ(refreshed.created, 1U);
  EXPECT_EQ(refreshed.deleted, 1U);
  EXPECT_THAT(namesOf(holder.allEvents()), ElementsAre("review"));

  // A feed that fails fails the pass and keeps what was read before.
  client_->status = 404;
  // The clock has not moved since the last pass, so only the forced flag gets this one past the
  // hourly limit.
  const LinkedCalendarSyncResult failed = awaitTask(holder.syncLinkedCalendars(true));
  EXPECT_EQ(failed.status, LinkedCalendarSyncStatus::failed);
  ASSERT_TRUE(failed.failure);
  EXPECT_EQ(failed.failure->reason(), CalendarFailureReason::feedHttpStatus);
  EXPECT_EQ(failed.failure->statusCode(), 404);
  EXPECT_EQ(failed.failure->accountName(), "Team");
  EXPECT_THAT(namesOf(holder.allEvents()), ElementsAre("review"));

  awaitTask(holder.unlinkCalendarAccount(account.id));
  EXPECT_THAT(holder.linkedCalendarAccounts(), IsEmpty());
  EXPECT_THAT(holder.allEvents(), IsEmpty());
}

TEST_F(EventsLinkedCalendarsTest, StartUpKeepsOnlyImportedEventsOfCalendarsReadableHere) {
  EventsProvider& holder = subscribed();
  // Written straight through the repository for an account id that was never linked, which leaves
  // the store with an event no calendar accounts for. The next start must drop it and keep
  // "standup".
  ImportedCalendarEventRecord orphan;
  orphan.externalId = "calendar_orphan";
  orphan.name = "orphan";
  orphan.startAt = DateTime::utc(2024, 3, 28, 12);
  orphan.endAt = DateTime::utc(2024, 3, 28, 13);
  orphan.accountId = "ical:gone";
  orphan.calendarId = "feed";
  orphan.sourceEventId = "orphan";
  holder.repository().saveExternalCalendarEvent(std::nullopt, orphan, DateTime::now(),
                                                std::nullopt);
  const std::string accountId = holder.linkedCalendarAccounts()[0]->id;

  auto restarted = makeHolder();
  awaitTask(restarted->init());
  EXPECT_THAT(namesOf(restarted->allEvents()), ElementsAre("standup"));
  // The clock stands still throughout this test, so the time of the first holder's pass equals
  // now.
  EXPECT_EQ(restarted->lastLinkedCalendarSyncAt(), DateTime::now());

  // Deselecting a calendar takes its events away; selecting it again reads it at once.
  awaitTask(restarted->setLinkedCalendarSelected(accountId, "feed", false));
  EXPECT_THAT(restarted->allEvents(), IsEmpty());
  // The account stays linked, but with its only calendar deselected there is nothing to read, and
  // even a forced pass is skipped.
  EXPECT_FALSE(restarted->hasLinkedCalendars());
  EXPECT_EQ(awaitTask(restarted->syncLinkedCalendars(true)).status,
            LinkedCalendarSyncStatus::skipped);
  // No time has passed since the feed was last read, so selecting must bypass the hourly limit to
  // bring "standup" back.
  awaitTask(restarted->setLinkedCalendarSelected(accountId, "feed", true));
  EXPECT_THAT(namesOf(restarted->allEvents()), ElementsAre("standup"));
}

TEST_F(EventsLinkedCalendarsTest, PassesRunOneAtATimeAndForcedRequestsShareOneFollowUp) {
  EventsProvider& holder = subscribed();
  const size_t before = client_->urls.size();
  SyncSignal gate;
  client_->gate = gate;
  // The pass runs up to the gated request before launch() returns, which is why the next line can
  // already see it in progress.
  auto running = launch(holder.syncLinkedCalendars(true));
  ASSERT_TRUE(holder.isSyncingLinkedCalendars());
  EXPECT_EQ(awaitTask(holder.maybeSyncLinkedCalendars()).status, LinkedCalendarSyncStatus::skipped);
  // Forced requests made during a pass are queued rather than skipped like the unforced one above.
  // The count stays at before + 1 because neither has sent anything yet.
  auto first = launch(holder.syncLinkedCalendars(true));
  auto second = launch(holder.syncLinkedCalendars(true));
  EXPECT_EQ(client_->urls.size(), before + 1);

  client_->body = feedOf({{"standup", "20240328T090000Z"}, {"retro", "20240329T090000Z"}});
  // Dropped before the signal is set, so the follow-up pass meets no gate. The suspended request
  // still wakes through its own copy.
  client_->gate.reset();
  gate.set();
  ASSERT_TRUE(runMainLoopUntil([&] { return first.isDone() && second.isDone(); }, 5s));
  ASSERT_TRUE(running.isDone());
  // The running pass gets the body set while it was waiting, so it is the one that adds "retro".
  // The follow-up reads the same text and finds nothing to change, which is why its counts add up
  // to 0.
  EXPECT_EQ(running.get().created, 1U);
  // One follow-up pass after the running one, whose result both requests get.
  EXPECT_EQ(client_->urls.size(), before + 2);
  const LinkedCalendarSyncResult a = first.get();
  const LinkedCalendarSyncResult b = second.get();
  EXPECT_EQ(a.status, LinkedCalendarSyncStatus::success);
  EXPECT_EQ(b.status, LinkedCalendarSyncStatus::success);
  EXPECT_EQ(a.created + a.updated + a.deleted, 0U);
  EXPECT_FALSE(holder.isSyncingLinkedCalendars());
  EXPECT_THAT(namesOf(holder.allEvents()), ElementsAre("standup", "retro"));
}

TEST_F(EventsLinkedCalendarsTest, APassThatDoesNotEndInTimeFailsAndFreesTheHolder) {
  EventsProvider& holder = subscribed();
  SyncSignal gate;
  client_->gate = gate;
  auto pass = launch(holder.syncLinkedCalendars(true));
  // Advancing by exactly the limit is enough to end the pass, although its request is still
  // waiting at the gate.
  time_.advance(EventsProvider::kLinkedPassTimeLimit);
  ASSERT_TRUE(runMainLoopUntil([&] { return pass.isDone(); }, 5s));
  const LinkedCalendarSyncResult result = pass.get();
  EXPECT_EQ(result.status, LinkedCalendarSyncStatus::failed);
  ASSERT_TRUE(result.failure);
  EXPECT_EQ(result.failure->kind(), CalendarFailureKind::unreachable);
  EXPECT_FALSE(holder.isSyncingLinkedCalendars());
  // The late answer is dropped: merged, it would tombstone what a newer pass may have read.
  client_->body = feedOf({{"late", "20240328T090000Z"}});
  gate.set();
  // The condition never holds; this only gives the released request 50 ms of main loop in which a
  // wrong merge would show up.
  runMainLoopUntil([] { return false; }, 50ms);
  EXPECT_THAT(namesOf(holder.allEvents()), ElementsAre("standup"));
}

TEST_F(EventsLinkedCalendarsTest, AFeedLinkedOnAnotherDeviceIsReadAfterTheLinksExchange) {
  FakeBackend backend;
  const nlohmann::json calendar = {{"id", "feed"},        {"name", "Team"},
                                   {"is_selected", true}, {"supports_write", false},
                                   {"color_key", 9},      {"is_primary", true}};
  const nlohmann::json feed = {{"id", "ical:other"},
                               {"provider_kind", "ical"},
                               {"display_name", "Team"},
                               {"account_label", "cal.example.org"},
                               {"ical_url", kFeedUrl},
                               {"calendars", {calendar}},
                               {"created_at", "2024-03-01T00:00:00.000Z"},
                               {"updated_at", "2024-03-01T00:00:00.000Z"},
                               {"version", 1}};
  // Same calendar under a different account id and provider, so the provider alone decides whether
  // it can be read here.
  nlohmann::json google = feed;
  google["id"] = "google:other";
  google["provider_kind"] = "google";
  google["ical_url"] = "";
  backend.on(
      "POST", "/api/sync/calendar-links",
      ScriptedResponse::json({{"cursor", "2024-03-27T10:00:00.000Z"}, {"links", {feed, google}}}));
  holder_ = std::make_unique<EventsProvider>(
      std::make_unique<EventsRepository>(store_), &preferences_,
      std::make_unique<CalendarIntegrationsRepository>(
          store_, *secrets_, preferences_, std::make_unique<BackendApiService>(backend.url(""))),
      std::make_unique<CalendarIntegrationsService>(client_));
  awaitTask(holder_->init());
  awaitTask(holder_->synchronizeCalendarLinks("tok", "Bearer", std::nullopt, false, nullptr));

  ASSERT_EQ(holder_->linkedCalendarAccounts().size(), 2U);
  EXPECT_THAT(namesOf(holder_->allEvents()), ElementsAre("standup"));
  // The colour comes from the link's color_key, so the calendar looks the same on both devices.
  EXPECT_EQ(holder_->resolvedColorKeyForEvent(*holder_->allEvents()[0]), 9);
  // One request only: a link that arrives by exchange goes straight to the pass, without the check
  // that addICalendarFeed makes first.
  EXPECT_EQ(client_->urls, std::vector<std::string>{kFeedUrl});
  // A Google account has no tokens on this device: it waits for a sign-in here.
  EXPECT_TRUE(holder_->hasCalendarsAwaitingAuthorization());
}

TEST_F(EventsLinkedCalendarsTest, RefusedSubscriptionsComeBackAsFailedResults) {
  awaitTask(holder_->init());
  struct Case {
    const char* url;
    CalendarFailureReason reason;
  };
  const Case cases[] = {
      {"not a url", CalendarFailureReason::feedUrlInvalid},
      {"http://cal.example.org/team.ics", CalendarFailureReason::feedUrlNotHttps},
      {"https://127.0.0.1/team.ics", CalendarFailureReason::feedUrlNotPublic},
  };
  for (const Case& c : cases) {
    const CalendarLinkResult result = awaitTask(holder_->addICalendarFeed("", c.url));
    EXPECT_EQ(result.status, CalendarLinkStatus::failed) << c.url;
    ASSERT_TRUE(result.failure) << c.url;
    EXPECT_EQ(result.failure->kind(), CalendarFailureKind::refused) << c.url;
    EXPECT_EQ(result.failure->reason(), c.reason) << c.url;
    // The failure text must not repeat the address. Only the http case can trip this, since it
    // alone contains "example".
    EXPECT_EQ(std::string(result.failure->what()).find("example"), std::string::npos);
  }
  // The calendar is opened but never closed with END:VCALENDAR, so the answer is refused although
  // the request succeeded.
  client_->body = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  const CalendarLinkResult notCalendar = awaitTask(holder_->addICalendarFeed("", kFeedUrl));
  ASSERT_TRUE(notCalendar.failure);
  EXPECT_EQ(notCalendar.failure->reason(), CalendarFailureReason::feedNotCalendar);
  EXPECT_THAT(holder_->linkedCalendarAccounts(), IsEmpty());
  // The one request belongs to the unfinished calendar; the three bad addresses were turned down
  // before anything was sent.
  EXPECT_EQ(client_->urls.size(), 1U);
}

}  // namespace
}  // namespace quorvel::testing
