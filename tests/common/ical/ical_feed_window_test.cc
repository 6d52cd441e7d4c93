/*
 * Tests a line filter that drops calendar events lying outside a read window and passes the other
 * lines on. Lines go in one at a time through add, and close returns the text that is left, so the
 * tests judge that final text. When an event's properties do not settle the matter, it is kept.
 */
#include "app/common/ical/ical_feed_window.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Read window 2024-03-10 .. 2024-06-20: events may touch 2024-03-08 .. 2024-06-22.
std::string filter(const std::vector<std::string>& lines) {
  IcalFeedWindow window(DateTime::local(2024, 3, 10, 8), DateTime::local(2024, 6, 20, 8));
  for (const std::string& line : lines) window.add(line);
  return window.close();
}

bool kept(const std::vector<std::string>& eventLines) {
  std::vector<std::string> lines{"BEGIN:VEVENT"};
  lines.insert(lines.end(), eventLines.begin(), eventLines.end());
  lines.push_back("END:VEVENT");
  // The input holds nothing but this event, so output of any kind means it was kept.
  return !filter(lines).empty();
}

TEST(IcalFeedWindowTest, KeepsWhatMayTouchTheWindow) {
  struct Case {
    const char* title;
    std::vector<std::string> lines;
    bool keeps;
  };
  // A recurrence rule, an override, a duration or extra dates may bring an old event into the
  // window, so these are kept even with a start in 2014. An end before the start is ignored, which
  // leaves 1 March, and that is too early. Properties inside an alarm belong to the alarm, not to
  // the event around it.
  const std::vector<Case> cases = {
      {"ends three days before",
       {"DTSTART;VALUE=DATE:20240306", "DTEND;VALUE=DATE:20240307"},
       true},
      {"ends four days before",
       {"DTSTART;VALUE=DATE:20240305", "DTEND;VALUE=DATE:20240306"},
       false},
      {"starts two days after", {"DTSTART:20240622T100000Z"}, true},
      {"starts three days after", {"DTSTART:20240623T100000Z"}, false},
      {"old but recurring", {"DTSTART:20140101T100000Z", "RRULE:FREQ=YEARLY"}, true},
      {"old override", {"DTSTART:20140101T100000Z", "RECURRENCE-ID:20140101T100000Z"}, true},
      {"old with a duration", {"DTSTART:20140101T100000Z", "DURATION:PT1H"}, true},
      {"old with extra dates", {"DTSTART:20140101T100000Z", "RDATE:20240401T100000Z"}, true},
      {"zoned start", {"DTSTART;TZID=Europe/Berlin:20240101T100000"}, false},
      {"folded start", {"DTSTART;TZID=Europe/Berlin:2024", " 0401T100000"}, true},
      {"end before start is ignored",
       {"DTSTART:20240301T100000Z", "DTEND:20230101T100000Z"},
       false},
      {"long event reaching in", {"DTSTART:20230101T100000Z", "DTEND:20240401T100000Z"}, true},
      {"alarm properties do not count",
       {"DTSTART:20140101T100000Z", "BEGIN:VALARM", "DURATION:PT1H", "DTSTART:20240401T100000Z",
        "END:VALARM"},
       false},
      {"no start", {"SUMMARY:x"}, true},
      {"unreadable start", {"DTSTART:2024010"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(kept(c.lines), c.keeps);
  }
}

TEST(IcalFeedWindowTest, PassesEverythingElseInOrder) {
  // The event to be dropped has its BEGIN and END in lower case, so these lines must match in
  // either case. Its SUMMARY goes with it.
  const std::string out =
      filter({"BEGIN:VCALENDAR", "VERSION:2.0", "BEGIN:VTIMEZONE", "TZID:X", "END:VTIMEZONE",
              "begin:vevent", "DTSTART:20000101T000000Z", "SUMMARY:gone", "end:vevent",
              "BEGIN:VEVENT", "DTSTART:20240401T000000Z", "END:VEVENT", "END:VCALENDAR"});
  EXPECT_EQ(out,
            "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VTIMEZONE\nTZID:X\nEND:VTIMEZONE\n"
            "BEGIN:VEVENT\nDTSTART:20240401T000000Z\nEND:VEVENT\nEND:VCALENDAR\n");
}

TEST(IcalFeedWindowTest, UnterminatedEventsAreKept) {
  // Closed events with a start in 2000 would be dropped. Here the second BEGIN comes before an END
  // and then the input stops, so neither event is complete and both pass through.
  EXPECT_EQ(filter({"BEGIN:VEVENT", "DTSTART:20000101T000000Z", "BEGIN:VEVENT",
                    "DTSTART:20000101T000000Z"}),
            "BEGIN:VEVENT\nDTSTART:20000101T000000Z\nBEGIN:VEVENT\nDTSTART:20000101T000000Z\n");
}

}  // namespace
}  // namespace quorvel
