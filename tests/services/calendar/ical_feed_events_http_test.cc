// What real feeds show a user: every feed here takes the way a linked-calendar pass takes, from a
// local server through the streaming download, the parser and the event mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/common/debug_log.h"
#include "app/common/time/time_zone.h"
#include "app/services/calendar/ical_event_mapping.h"
#include "app/services/calendar/ical_feed_reader.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"

namespace quorvel {
namespace {

using testing::awaitTask;
using testing::FakeBackend;
using testing::ScriptedResponse;

// Converts to the device zone first, so the same instant gives different text after the test zone
// changes. The 16 characters of a date with a four-digit year fit the buffer, and snprintf would
// cut off anything longer.
std::string localText(const DateTime& time) {
  const DateTimeFields f = time.toLocal().fields();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", f.year, f.month, f.day, f.hour,
                f.minute);
  return text;
}

// "key | name | description | location | start - end" on the device clock.
std::string row(const EventItem& item) {
  // The record's summary field holds the feed's LOCATION, and its name holds the feed's SUMMARY,
  // hence the order of the columns.
  return item.sourceEventId + " | " + item.name + " | " + item.description + " | " + item.summary +
         " | " + localText(item.startAt) + " - " + localText(item.endAt) +
         (item.isAllDay ? " all-day" : "");
}

// Holds one server and one captured log for the length of a test. Log lines pile up over several
// calls of rows() until a test clears them, so a test can check a single pass or all its passes
// together.
class IcalFeedEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(setDeviceTimeZoneForTesting("Europe/Berlin"));
    // The new sink refers to this fixture, so the previous one is kept and must be put back before
    // the fixture goes away.
    previousSink_ = setDebugLogSink([this](std::string_view line) { log_.emplace_back(line); });
  }
  void TearDown() override {
    setDebugLogSink(previousSink_);
    setDeviceTimeZoneForTesting("");
  }

  // The body as the server sends it, one write per chunk; read window March and April 2024 on
  // the device clock, today 15 March.
  std::vector<std::string> rows(std::vector<std::string> chunks) {
    ScriptedResponse response;
    response.contentType = "text/calendar";
    response.chunks = std::move(chunks);
    // Each call registers the same path again, so tests that call rows() more than once rely on
    // the latest body being served.
    backend_.on("GET", "/team.ics", response);
    IcalFeedReadOptions options;
    // Both settings are needed to reach the local server: this one permits plain http to loopback,
    // the next one replaces the address rule, which by default lets only public addresses through.
    options.allowLoopbackHttp = true;
    options.allowConnection = [](std::string_view, int) { return true; };
    // Built on each call and not once for the fixture, so the window follows a device zone that a
    // test has changed in between. The reader and the mapping get the same window.
    const DateTime readStart = DateTime::local(2024, 3, 1);
    const DateTime readEnd = DateTime::local(2024, 5, 1);
    const std::string text = awaitTask(
        readIcalFeed(createHttpClient(), backend_.url("team.ics"), readStart, readEnd, options));
    const std::vector<EventItem> items =
        mapICalendarEvents(parseICalendar(text), {"ical:team", "feed", "Team"}, readStart, readEnd,
                           DateTime::local(2024, 3, 15));
    std::vector<std::string> out;
    for (const EventItem& item : items) out.push_back(row(item));
    return out;
  }

  // As the closing line is added directly, the events must end with their own CRLF.
  static std::string feed(const std::string& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//Feed//EN\r\n" + events +
           "END:VCALENDAR\r\n";
  }

  FakeBackend backend_;
  std::vector<std::string> log_;
  DebugLogSink previousSink_;
};

TEST_F(IcalFeedEventsTest, WhatRealFeedsWrite) {
  struct Case {
    const char* title;
    std::vector<std::string> chunks;
    std::vector<std::string> expected;
  };
  // In the first case folds separate the bytes of single characters, such as E6 97 from A5, and
  // the body's chunk border falls in the same place for "Café". Lines must therefore be joined as
  // bytes before UTF-8 is checked, or both halves would count as malformed. The lone FF byte is
  // replaced by U+FFFD. In the second case the feed's double backslash followed by n yields a
  // backslash and the letter n, not a line break.
  const std::vector<Case> cases = {
      {"a fold splits a character, also across two chunks of the body",
       {"BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:jp\r\n"
        "DTSTART:20240310T090000Z\r\n"
        "SUMMARY:\xE6\x97\r\n \xA5\xE6\x9C\xAC\xE8\xAA\r\n\t\x9E\r\nLOCATION:Caf\xC3",
        "\r\n \xA9\r\nDESCRIPTION:bad \xFF byte\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
       {"jp | \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E | bad \xEF\xBF\xBD byte | Caf\xC3\xA9 | "
        "2024-03-10 10:00 - 2024-03-10 11:00"}},
      {"text escapes in texts only; a URL keeps what it had",
       {feed("BEGIN:VEVENT\r\nUID:esc\r\nDTSTART:20240311T090000Z\r\n"
             "SUMMARY:Plan\\; review\\, A\\\\B\r\n"
             "DESCRIPTION:First\\nSecond\\NThird \\\\n stays\r\n"
             "LOCATION:Room 1\\; floor 2\r\nEND:VEVENT\r\n")},
       {"esc | Plan; review, A\\B | First\nSecond\nThird \\n stays | Room 1; floor 2 | "
        "2024-03-11 10:00 - 2024-03-11 11:00"}},
      {"blank lines before the calendar",
       {"\r\n  \r\n" + feed("BEGIN:VEVENT\r\nUID:late\r\nDTSTART:20240312T090000Z\r\n"
                            "SUMMARY:Late start\r\nEND:VEVENT\r\n")},
       {"late | Late start |  |  | 2024-03-12 10:00 - 2024-03-12 11:00"}},
      {"cancelled in either spelling; an unknown status reads as none",
       {feed("BEGIN:VEVENT\r\nUID:off\r\nDTSTART:20240313T090000Z\r\nSTATUS:CANCELLED\r\n"
             "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:off-us\r\nDTSTART:20240313T090000Z\r\n"
             "STATUS:canceled\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:odd\r\n"
             "DTSTART:20240313T090000Z\r\nSTATUS:POSTPONED\r\nSUMMARY:Odd\r\nEND:VEVENT\r\n")},
       {"odd | Odd |  |  | 2024-03-13 10:00 - 2024-03-13 11:00"}},
  };
  // Events without DTEND come out one hour long, and the two cancelled spellings leave no row, so
  // only "odd" remains of the last case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(rows(c.chunks), c.expected);
  }
  // Checked after all cases together: neither repaired bytes nor cancelled events nor an unknown
  // status may write a log line.
  EXPECT_TRUE(log_.empty());
}

// Four UIDs lose something to bad data and must each give one log line, while cancelled events and
// events outside the window stay silent. In "gap", 02:30 does not exist on 31 March and reads as
// 03:30, the same as its DTEND. In "budget", the window lies some 212,000 hourly steps after the
// start, and the count would last for centuries, so it is not the count that ends the walk.
TEST_F(IcalFeedEventsTest, DroppedEventsAreLoggedOncePerPassByUid) {
  const std::vector<std::string> shown = rows(
      {feed("BEGIN:VEVENT\r\nUID:never\r\nDTSTART:20240310T090000Z\r\nRRULE:FREQ=DAILY;COUNT=0\r\n"
            "END:VEVENT\r\n"
            // Starts in the gap of the change to summer time: its end is its start.
            "BEGIN:VEVENT\r\nUID:gap\r\nDTSTART;TZID=Europe/Berlin:20240331T023000\r\n"
            "DTEND;TZID=Europe/Berlin:20240331T033000\r\nEND:VEVENT\r\n"
            // Walks from 2000 hour by hour and runs out of steps long before the window.
            "BEGIN:VEVENT\r\nUID:budget\r\nDTSTART:20000101T000000Z\r\n"
            "RRULE:FREQ=HOURLY;COUNT=5000000\r\nEND:VEVENT\r\n"
            // Two broken overrides of one series: one line.
            "BEGIN:VEVENT\r\nUID:moved\r\nDTSTART:20240304T090000Z\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"
            "SUMMARY:Weekly\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:moved\r\nRECURRENCE-ID:20240311T090000Z\r\n"
            "DTSTART:20240311T100000Z\r\nDTEND:20240311T090000Z\r\nEND:VEVENT\r\n"
            "BEGIN:VEVENT\r\nUID:moved\r\nRECURRENCE-ID:20240318T090000Z\r\n"
            "DTSTART:20240318T100000Z\r\nDTEND:20240318T090000Z\r\nEND:VEVENT\r\n"
            // Not dropped: cancelled, or outside the window.
            "BEGIN:VEVENT\r\nUID:off\r\nDTSTART:20240313T090000Z\r\nSTATUS:CANCELLED\r\n"
            "END:VEVENT\r\nBEGIN:VEVENT\r\nUID:past\r\nDTSTART:20240110T090000Z\r\n"
            "RRULE:FREQ=DAILY;COUNT=2\r\nEND:VEVENT\r\n")});
  // The broken overrides of 11 and 18 March end an hour before they start. Their occurrences
  // vanish and do not fall back to the series' own times, so only 4 March is shown.
  EXPECT_EQ(shown, std::vector<std::string>{"moved|2024-03-04T09:00:00.000Z | Weekly |  |  | "
                                            "2024-03-04 10:00 - 2024-03-04 11:00"});
  // Counts lines that contain the text, so a line with two matches counts once.
  const auto linesWith = [this](const std::string& text) {
    return std::count_if(log_.begin(), log_.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  };
  for (const char* uid : {"never", "gap", "budget", "moved"}) {
    SCOPED_TRACE(uid);
    // The quotes are part of the search text, so a UID that merely contains this one would not
    // match.
    EXPECT_EQ(linesWith(std::string("UID \"") + uid + "\""), 1);
  }
  // Together with one line for each of the four UIDs, this total rules out any other line in the
  // pass.
  EXPECT_EQ(log_.size(), 4U);
  EXPECT_EQ(linesWith("Quorvel: "), 4);
  // The log must not reveal where the feed lives: neither its path nor the server's port may
  // appear.
  EXPECT_EQ(linesWith("team.ics"), 0);
  EXPECT_EQ(linesWith(std::to_string(backend_.port())), 0);
  EXPECT_EQ(linesWith("off"), 0);
  EXPECT_EQ(linesWith("past"), 0);

  // Another pass logs them again.
  log_.clear();
  rows(
      {feed("BEGIN:VEVENT\r\nUID:never\r\nDTSTART:20240310T090000Z\r\n"
            "RRULE:FREQ=DAILY;COUNT=0\r\nEND:VEVENT\r\n")});
  // Which UIDs were already logged is remembered within a pass only; otherwise this second pass
  // would stay silent.
  EXPECT_EQ(log_.size(), 1U);
}

// One day, a weekend and a Sunday series whose occurrences fall on days of 23 and 25 hours:
// Berlin changes to summer time on 31 March, Sydney back to standard time on 7 April.
TEST_F(IcalFeedEventsTest, AllDayOccurrencesEndOnCalendarDaysInEitherHemisphere) {
  const std::string text = feed(
      "BEGIN:VEVENT\r\nUID:sunday\r\nDTSTART;VALUE=DATE:20240324\r\nDTEND;VALUE=DATE:20240325\r\n"
      "RRULE:FREQ=WEEKLY;COUNT=4\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:weekend\r\nDTSTART;VALUE=DATE:20240323\r\nDTEND;VALUE=DATE:20240325\r\n"
      "RRULE:FREQ=WEEKLY;COUNT=4\r\nEND:VEVENT\r\n"
      "BEGIN:VEVENT\r\nUID:long\r\nDTSTART;VALUE=DATE:20240406\r\nDURATION:P2D\r\n"
      "RRULE:FREQ=WEEKLY;COUNT=2\r\nEND:VEVENT\r\n");
  // The ends must come from calendar dates. For the Sunday event, adding 24 hours would end at
  // 01:00 on 1 April in Berlin, where 31 March has 23 hours, and at 23:00 on 7 April in Sydney,
  // where that day has 25. "Team" is the calendar's name, standing in for the absent SUMMARY.
  const std::vector<std::string> expected = {
      "sunday|2024-03-24 | Team |  |  | 2024-03-24 00:00 - 2024-03-25 00:00 all-day",
      "sunday|2024-03-31 | Team |  |  | 2024-03-31 00:00 - 2024-04-01 00:00 all-day",
      "sunday|2024-04-07 | Team |  |  | 2024-04-07 00:00 - 2024-04-08 00:00 all-day",
      "sunday|2024-04-14 | Team |  |  | 2024-04-14 00:00 - 2024-04-15 00:00 all-day",
      "weekend|2024-03-23 | Team |  |  | 2024-03-23 00:00 - 2024-03-25 00:00 all-day",
      "weekend|2024-03-30 | Team |  |  | 2024-03-30 00:00 - 2024-04-01 00:00 all-day",
      "weekend|2024-04-06 | Team |  |  | 2024-04-06 00:00 - 2024-04-08 00:00 all-day",
      "weekend|2024-04-13 | Team |  |  | 2024-04-13 00:00 - 2024-04-15 00:00 all-day",
      "long|2024-04-06 | Team |  |  | 2024-04-06 00:00 - 2024-04-08 00:00 all-day",
      "long|2024-04-13 | Team |  |  | 2024-04-13 00:00 - 2024-04-15 00:00 all-day",
  };
  // One expected list serves both zones, because an all-day date means that date on the device's
  // own calendar and is not shifted between zones.
  for (const char* zone : {"Europe/Berlin", "Australia/Sydney"}) {
    SCOPED_TRACE(zone);
    // Replaces the Berlin zone from SetUp; it has to come before rows(), which builds its window
    // in the current zone.
    ASSERT_TRUE(setDeviceTimeZoneForTesting(zone));
    EXPECT_EQ(rows({text}), expected);
  }
}

}  // namespace
}  // namespace quorvel
