/*
 * Checks the calendar code that turns one value into another, without a server: Google error
 * bodies into texts, exceptions into CalendarFailure and on into messages, events to and from
 * Google's JSON, and a read's result into a stored cursor. Most tests walk a table of inputs and
 * expected outputs and name the row through SCOPED_TRACE. Where local dates matter, a ZoneGuard
 * sets the time zone first, so the results don't depend on the machine.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/common/debug_log.h"
#include "app/l10n/localizations_lookup.h"
#include "app/services/calendar/calendar_failure_message.h"
#include "app/services/calendar/google/google_calendar_api.h"
#include "app/services/calendar/google/google_errors.h"
#include "app/services/calendar/google/google_oauth_desktop.h"
#include "app/services/calendar/ical_event_mapping.h"
#include "app/services/http/http_client.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

LinkedCalendar calendarOf(std::string id, std::string name, bool selected = false,
                          bool writable = false) {
  LinkedCalendar calendar;
  calendar.id = std::move(id);
  calendar.name = std::move(name);
  calendar.isSelected = selected;
  calendar.supportsWrite = writable;
  return calendar;
}

using ::testing::ElementsAre;
using ::testing::IsEmpty;

OrderedJson json(std::string_view text) { return OrderedJson::parse(text); }

// The text is looked for in the body first and falls back to "HTTP" with the status when there is
// nothing usable, such as a message that is a number, an array or blanks. Whether the
// authorization is lost depends on the body alone: only the invalid_grant rows say so.
TEST(GoogleErrorBodyTest, DescribesEveryShapeOfAnswer) {
  // The line break matters: only the first line of a body that is not JSON becomes the
  // description.
  const std::string html = "<html><body>Bad gateway</body>\n<p>second line</p>";
  const struct {
    std::string body;
    int status;
    std::string description;
    bool authorizationLost;
  } cases[] = {
      {R"({"error":{"code":403,"message":" Rate Limit Exceeded "}})", 403, "Rate Limit Exceeded",
       false},
      {R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})", 400,
       "Token has been expired or revoked.", true},
      {R"({"error":"invalid_grant"})", 400, "invalid_grant", true},
      {R"({"message":"Not here"})", 404, "Not here", false},
      {R"({"error":{"message":7}})", 500, "HTTP 500", false},
      {R"([1,2])", 500, "HTTP 500", false},
      {"  ", 502, "HTTP 502", false},
      {html, 502, "<html><body>Bad gateway</body>", false},
      {"Exception: " + std::string(200, 'x'), 500, std::string(157, 'x') + "...", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(describeGoogleErrorBody(c.body, c.status), c.description);
    EXPECT_EQ(isGoogleAuthorizationLostBody(c.body), c.authorizationLost);
  }
}

// Each exception type leads to its own kind. The account name passed to of() fills a gap but does
// not replace a name the failure already has.
TEST(CalendarFailureTest, ClassifiesGoogleErrorsAndKeepsAnAccountNameOnceSet) {
  const CalendarFailure lost = CalendarFailure::of(
      std::make_exception_ptr(GoogleAuthorizationLostException("revoked")), "me@example.org");
  EXPECT_EQ(lost.kind(), CalendarFailureKind::authorizationLost);
  EXPECT_EQ(lost.message(), "revoked");
  EXPECT_EQ(lost.accountName(), "me@example.org");

  const CalendarFailure refused =
      CalendarFailure::of(std::make_exception_ptr(GoogleRequestException(409, "Conflict")));
  EXPECT_EQ(refused.kind(), CalendarFailureKind::refused);
  EXPECT_EQ(refused.message(), "Conflict");
  // The 409 is not carried over into the failure; only its message is.
  EXPECT_FALSE(refused.statusCode());

  EXPECT_EQ(CalendarFailure::of(
                std::make_exception_ptr(HttpError(HttpError::Kind::kTimeout, "timed out")))
                .kind(),
            CalendarFailureKind::unreachable);
  // Being unauthorized does not by itself count as lost authorization; that kind comes from
  // GoogleAuthorizationLostException.
  EXPECT_EQ(CalendarFailure::of(std::make_exception_ptr(GoogleUnauthorizedException())).kind(),
            CalendarFailureKind::unknown);

  const CalendarFailure named = CalendarFailure::of(
      std::make_exception_ptr(CalendarFailure(CalendarFailureKind::readOnly, "", std::nullopt,
                                              std::nullopt, std::nullopt, "First")),
      "Second");
  EXPECT_EQ(named.accountName(), "First");
}

TEST(CalendarFailureTest, AnUnexpectedErrorIsLoggedWithTheProductNameOnce) {
  std::vector<std::string> lines;
  // The sink writes into the local lines, so the previous one has to be put back before this test
  // ends.
  DebugLogSink previous = setDebugLogSink([&](std::string_view line) { lines.emplace_back(line); });
  CalendarFailure::of(std::make_exception_ptr(std::runtime_error("disk full")));
  // An int is not a std::exception and has no text of its own, hence "unknown error" in the log.
  CalendarFailure::of(std::make_exception_ptr(42));
  setDebugLogSink(std::move(previous));
  EXPECT_EQ(lines, (std::vector<std::string>{"Quorvel: calendar request failed: disk full",
                                             "Quorvel: calendar request failed: unknown error"}));
}

// A reason picks the text when it has what it needs, and otherwise the kind does. The
// feedHttpStatus rows show the limit of that: with 404 the number is named, without a status only
// the general text is left. The message "boom" of an unknown failure is not shown to the user.
TEST(CalendarFailureMessageTest, ReasonsDecideBeforeKinds) {
  const AppLocalizations en = lookupAppLocalizations("en");
  using Kind = CalendarFailureKind;
  using Reason = CalendarFailureReason;
  const struct {
    CalendarFailure failure;
    std::string text;
  } cases[] = {
      {CalendarFailure(Kind::refused, "x", Reason::feedTooLarge, std::nullopt, 52'428'800),
       "The iCalendar feed is larger than 50 MB, which is more than the app reads."},
      {CalendarFailure(Kind::refused, "x", Reason::feedHttpStatus, 404),
       "The iCalendar feed answered with error 404."},
      {CalendarFailure(Kind::refused, "x", Reason::feedHttpStatus),
       "The calendar request failed. Try again."},
      {CalendarFailure(Kind::refused, "x", Reason::googleSignInFailed),
       "Google sign-in did not finish. Try again."},
      {CalendarFailure(Kind::refused, "Conflict"),
       "The calendar server refused the request: Conflict"},
      {CalendarFailure(Kind::refused), "The calendar request failed. Try again."},
      {CalendarFailure(Kind::authorizationLost, "", std::nullopt, std::nullopt, std::nullopt,
                       "me@example.org"),
       "Google Calendar access for me@example.org has expired. Sign in again under Calendars."},
      {CalendarFailure(Kind::targetUnavailable),
       "The selected calendar is no longer available. Choose another one."},
      {CalendarFailure(Kind::unknown, "boom"), "The calendar request failed. Try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failure.what());
    EXPECT_EQ(calendarFailureMessage(en, c.failure), c.text);
  }
  EXPECT_EQ(calendarErrorMessage(en, std::make_exception_ptr(std::runtime_error("x"))),
            en.requestFailed());
  // The limit counts in units of 1024: 50 * 1024 * 1024 = 52,428,800.
  EXPECT_EQ(formatByteLimit(52'428'800), "50 MB");
}

// Starts from a plain success and changes one thing at a time, so each text can be traced to the
// field or flag that brought it about.
TEST(CalendarOutcomeMessageTest, PassLinkAndAuthorizationTexts) {
  const AppLocalizations en = lookupAppLocalizations("en");
  LinkedCalendarSyncResult pass;
  pass.status = LinkedCalendarSyncStatus::success;
  EXPECT_EQ(linkedCalendarSyncMessage(en, pass, true, false), "Calendars are already up to date.");
  pass.updated = 1;
  EXPECT_EQ(linkedCalendarSyncMessage(en, pass, true, false), "1 calendar event was refreshed.");
  // The pass still has status success and one updated event, but a failure takes precedence over
  // the count.
  pass.failure = CalendarFailure(CalendarFailureKind::unreachable);
  EXPECT_EQ(linkedCalendarSyncMessage(en, pass, true, false),
            "The calendar could not be reached. Check the connection and try again.");
  // A default result stands for a pass that did not run. Its text then depends only on the two
  // flags.
  const LinkedCalendarSyncResult skipped;
  EXPECT_EQ(linkedCalendarSyncMessage(en, skipped, true, true), "Syncing linked calendars...");
  EXPECT_EQ(linkedCalendarSyncMessage(en, skipped, false, true),
            "Authorize the linked calendars on this device before they can be imported.");
  EXPECT_EQ(linkedCalendarSyncMessage(en, skipped, false, false), "Link a calendar first.");
  LinkedCalendarSyncResult failed;
  failed.status = LinkedCalendarSyncStatus::failed;
  EXPECT_EQ(linkedCalendarSyncMessage(en, failed, true, false),
            "Linked calendars could not be synced.");

  CalendarLinkResult link;
  link.status = CalendarLinkStatus::success;
  link.account = LinkedCalendarAccount();
  link.account->id = "google:other@example.org";
  // The last argument decides the wording here: with false it speaks of a feed, although the
  // account's id begins with "google:".
  EXPECT_EQ(calendarLinkResultMessage(en, link, false), "iCalendar feed linked.");
  LinkedCalendarAccount authorizing;
  authorizing.id = "google:me@example.org";
  authorizing.displayName = "me@example.org";
  // Compares the ids: signing in as another account succeeds as a link but leaves the requested
  // account unauthorized, and the text names the latter.
  EXPECT_EQ(calendarAuthorizeResultMessage(en, link, authorizing),
            "That is a different Google account, so me@example.org still needs to be "
            "authorized on this device.");
  link.account->id = authorizing.id;
  EXPECT_EQ(calendarAuthorizeResultMessage(en, link, authorizing),
            "Google Calendar is now authorized on this device.");
  link = CalendarLinkResult{CalendarLinkStatus::configurationMissing, std::nullopt, std::nullopt};
  EXPECT_EQ(calendarAuthorizeResultMessage(en, link, authorizing),
            "Google Calendar is not set up in this version of the app.");
}

// Unpadded base64url needs 43 characters for 32 bytes and 22 for 16 bytes. The alphabet check
// covers the challenge too, since all three values travel inside addresses.
TEST(GoogleOAuthValuesTest, VerifierStateAndChallengeAreUrlSafe) {
  const std::string verifier = buildGoogleCodeVerifier();
  const std::string state = buildGoogleOAuthState();
  EXPECT_EQ(verifier.size(), 43U);
  EXPECT_EQ(state.size(), 22U);
  // A second call must give another value, as a verifier is meant for a single sign-in.
  EXPECT_NE(verifier, buildGoogleCodeVerifier());
  for (const std::string& text : {verifier, state, buildGoogleCodeChallenge(verifier)}) {
    EXPECT_EQ(
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
        std::string::npos)
        << text;
  }
  // SHA-256, base64url, no padding (worked out independently).
  EXPECT_EQ(buildGoogleCodeChallenge("dBjftJeZ4CVP-mJ92K1jXlDlYWmXV4ilN3ZDVcRHc0g"),
            "nJV2yLIUoY06jhECE81eCAxYDiNuCxUrwgluZGIIN1s");
  // Fixes the whole address, with ':' and '/' percent-encoded and the space between the two scopes
  // written as %20. access_type=offline is what asks Google for a refresh token.
  EXPECT_EQ(buildGoogleAuthorizationUri("https://auth.example/o", "id.apps", "ch",
                                        "http://127.0.0.1:5/oauth/google-calendar", "st"),
            "https://auth.example/o?client_id=id.apps&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2F"
            "oauth%2Fgoogle-calendar&response_type=code&scope=https%3A%2F%2Fwww.googleapis.com%2F"
            "auth%2Fcalendar.calendarlist.readonly%20https%3A%2F%2Fwww.googleapis.com%2Fauth%2F"
            "calendar.events&access_type=offline&include_granted_scopes=true&prompt=consent&"
            "code_challenge=ch&code_challenge_method=S256&state=st");
}

// Berlin is an hour ahead of UTC on the date used, so a local midnight and a UTC midnight differ
// and mixing them up shows: the local start of 28 March is 23:00 UTC on the 27th.
class GoogleEventMappingTest : public ::testing::Test {
 protected:
  ZoneGuard zone_{"Europe/Berlin"};
  LinkedCalendar calendar_ = calendarOf("team@group", "Team", false, false);
};

// Follows an all-day event, a timed event and a list of unusable ones through mapGoogleEvent,
// which gives no value for an event it drops.
TEST_F(GoogleEventMappingTest, ConvertsOrDropsEachEvent) {
  const auto map = [&](std::string_view text) {
    return mapGoogleEvent(calendar_, json(text), "google:me");
  };
  // Start and end name the same day, so the end is moved to the 29th to give the event a full day.
  // It has no summary, and the calendar's name takes its place.
  const auto allDay =
      map(R"({"id":"a","start":{"date":"2024-03-28"},"end":{"date":"2024-03-28"}})");
  ASSERT_TRUE(allDay);
  EXPECT_TRUE(allDay->isAllDay);
  EXPECT_EQ(allDay->startAt.microsecondsSinceEpoch(),
            DateTime::local(2024, 3, 28).microsecondsSinceEpoch());
  EXPECT_EQ(allDay->endAt.microsecondsSinceEpoch(),
            DateTime::local(2024, 3, 29).microsecondsSinceEpoch());
  EXPECT_EQ(allDay->name, "Team");
  EXPECT_EQ(allDay->externalId, calendarExternalEventId("google:me", "team@group", "a"));

  // Google's location lands in the field named summary, and its summary becomes the name. 09:00 at
  // +01:00 is 08:00 UTC.
  const auto timed = map(R"({"id":"t","summary":" Plan ","location":"Room 1",
      "start":{"dateTime":"2024-03-28T09:00:00+01:00"},"end":{"dateTime":"2024-03-28T09:30:00Z"},
      "reminders":{"useDefault":true,"overrides":[{"minutes":30},{"minutes":10},{"minutes":10},
                   {"minutes":-5}]},
      "attendees":[{"email":" A@Example.org "},{"email":"a@example.org"},{"email":"b@x.org"}],
      "conferenceData":{"entryPoints":[{"uri":" "},{"uri":"https://meet.example/x"}]}})");
  ASSERT_TRUE(timed);
  EXPECT_EQ(timed->name, "Plan");
  EXPECT_EQ(timed->summary, "Room 1");
  EXPECT_EQ(timed->startAt.microsecondsSinceEpoch(),
            DateTime::utc(2024, 3, 28, 8).microsecondsSinceEpoch());
  // Sorted, with the negative value dropped and the duplicate kept; the overrides are used
  // although useDefault is true.
  EXPECT_THAT(timed->reminderMinutes, ElementsAre(10, 10, 30));
  // The first two addresses become equal once trimmed and put in lower case, so only one stays.
  EXPECT_THAT(timed->participantEmails, ElementsAre("a@example.org", "b@x.org"));
  EXPECT_EQ(timed->meetingUrl, "https://meet.example/x");

  for (
      const char* dropped : {
          R"({"id":"c","status":"Cancelled","start":{"date":"2024-03-28"},"end":{"date":"2024-03-29"}})",
          R"({"id":" ","start":{"date":"2024-03-28"},"end":{"date":"2024-03-29"}})",
          R"({"id":"e","start":{"dateTime":"2024-03-28T09:00:00Z"},"end":{"dateTime":"2024-03-28T09:00:00Z"}})",
          R"({"id":"f","start":{"dateTime":"soon"},"end":{"dateTime":"2024-03-28T09:00:00Z"}})",
          R"({"id":"g","start":"2024-03-28","end":{"date":"2024-03-29"}})",
      }) {
    EXPECT_FALSE(map(dropped)) << dropped;
  }
}

// A cancelled event gives its own id, and also a series id when the whole series may be meant. A
// recurrence rule marks the series itself, and a plain id such as "single" is reported as one too,
// but "x_1" with its underscore is not.
TEST_F(GoogleEventMappingTest, CancelledEventsNameTheirIdAndSeries) {
  const struct {
    const char* event;
    // Only the presence of the event id is compared, not its value.
    bool hasId;
    std::optional<std::string> series;
  } cases[] = {
      // An instance of a series ends only itself.
      {R"({"id":"s_20240328","status":"cancelled","recurringEventId":"s"})", true, std::nullopt},
      {R"({"id":"s","status":"cancelled","recurrence":["RRULE:FREQ=DAILY"]})", true, "s"},
      {R"({"id":"single","status":"cancelled"})", true, "single"},
      {R"({"id":"x_1","status":"cancelled"})", true, std::nullopt},
      {R"({"id":"live","status":"confirmed"})", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    EXPECT_EQ(googleCancelledEventId(calendar_, json(c.event), "google:me").has_value(), c.hasId);
    EXPECT_EQ(googleCancelledSeriesId(json(c.event)), c.series);
  }
}

// The payloads are compared as text, which fixes the order of the keys as well. A patch names
// fields it wants emptied with null, because a field left out of a patch keeps its old value at
// Google.
TEST(GoogleEventPayloadTest, CreateLeavesEmptyValuesOutAndPatchClearsThem) {
  ZoneGuard zone("Africa/Johannesburg");  // two hours ahead of UTC all year
  GoogleEventFields event;
  event.name = " Review ";
  event.startAt = DateTime::local(2024, 3, 28, 9);
  event.endAt = DateTime::local(2024, 3, 28, 10);
  EXPECT_EQ(dumpJson(buildGoogleEventPayload(event, false)),
            R"({"summary":"Review","start":{"dateTime":"2024-03-28T07:00:00.000Z"},)"
            R"("end":{"dateTime":"2024-03-28T08:00:00.000Z"},"reminders":{"useDefault":false}})");
  // "date" is nulled next to "dateTime", so an event that used to be all-day does not keep its old
  // date.
  EXPECT_EQ(dumpJson(buildGoogleEventPayload(event, true)),
            R"({"summary":"Review","location":null,"description":null,)"
            R"("start":{"dateTime":"2024-03-28T07:00:00.000Z","date":null},)"
            R"("end":{"dateTime":"2024-03-28T08:00:00.000Z","date":null},)"
            R"("reminders":{"useDefault":false,"overrides":[]},"attendees":null,"source":null})");

  // The same event is reused as an all-day one. Its dates must be written as local days: midnight
  // on the 28th is 22:00 UTC on the 27th here, so going through UTC would name the wrong day.
  event.isAllDay = true;
  event.startAt = DateTime::local(2024, 3, 28);
  event.endAt = DateTime::local(2024, 3, 29);
  // The reverse of the mapping from Google: this field is sent as the location.
  event.summary = "Hall";
  event.reminderMinutes = {15};
  event.participantEmails = {" a@example.org"};
  event.meetingUrl = "https://meet.example/x";
  EXPECT_EQ(dumpJson(buildGoogleEventPayload(event, false)),
            R"({"summary":"Review","location":"Hall","start":{"date":"2024-03-28"},)"
            R"("end":{"date":"2024-03-29"},"reminders":{"useDefault":false,"overrides":)"
            R"([{"method":"popup","minutes":15}]},"attendees":[{"email":"a@example.org"}],)"
            R"("source":{"title":"Quorvel","url":"https://meet.example/x"}})");
}

// Each call starts from the same held calendar, whose cursor "t1" belongs to a stored window, and
// returns a calendar to keep. Unequal window arguments show which window wins.
TEST(GoogleSyncStateTest, AReadMovesTheCursorOnlyWhenItChanged) {
  const DateTime start = DateTime::utc(2024, 1, 1);
  const DateTime end = DateTime::utc(2025, 1, 1);
  LinkedCalendar held = calendarOf("c", "");
  held.syncToken = "t1";
  held.syncWindowStart = start;
  held.syncWindowEnd = end;
  GoogleCalendarChanges incremental;
  incremental.nextSyncToken = "t1";
  incremental.isFullRead = false;
  // The token is the same, so the calendar comes back equal even though the start passed in is an
  // hour later.
  EXPECT_EQ(calendarWithSyncState(held, incremental, start.add(std::chrono::hours(1)), end), held);
  incremental.nextSyncToken = "t2";
  const LinkedCalendar moved = calendarWithSyncState(held, incremental, DateTime::utc(2030), end);
  EXPECT_EQ(moved.syncToken, "t2");
  EXPECT_EQ(moved.syncWindowStart, start);  // an incremental read keeps the stored window
  // Without a new token the cursor and its window are both cleared, so a later read has nothing to
  // resume from.
  incremental.nextSyncToken.reset();
  const LinkedCalendar cleared = calendarWithSyncState(held, incremental, start, end);
  EXPECT_TRUE(cleared.syncToken.empty());
  EXPECT_FALSE(cleared.syncWindowStart);
}

}  // namespace
}  // namespace quorvel::testing
