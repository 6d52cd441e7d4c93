/*
 * Runs short iCalendar texts through text preparation, the parser and the event mapping, and
 * checks the event records that come out. The fixture pins the device time zone before a test and
 * supplies one read window, one "today" and one feed target, so a test only writes the events
 * themselves. Expectations then cover the stable keys, how overrides and exclusions change a
 * series, and how zones, durations and window edges decide what is kept.
 */
#include "app/services/calendar/ical_event_mapping.h"

#include <gtest/gtest.h>

#include "app/common/time/time_zone.h"

namespace quorvel {
namespace {

class IcalEventMappingTest : public ::testing::Test {
 protected:
  // Local times are read in the device zone, so without this pin the expected hours would depend
  // on the machine running the test.
  void SetUp() override { ASSERT_TRUE(setDeviceTimeZoneForTesting("Europe/Berlin")); }
  void TearDown() override { setDeviceTimeZoneForTesting(""); }

  // Read window 2024-03-01 .. 2024-05-01 (device clock), today 2024-03-15.
  std::vector<EventItem> map(const std::string& events) {
    // The closing line is appended directly, so the events passed in must end with a line break of
    // their own.
    const std::string text =
        "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:t\n" + events + "END:VCALENDAR\n";
    return mapICalendarEvents(parseIcal(prepareIcalText(text)), target_,
                              DateTime::local(2024, 3, 1), DateTime::local(2024, 5, 1),
                              DateTime::local(2024, 3, 15));
  }

  // Keeps the order of the records, so comparing with a list checks the order as well as the set
  // of keys.
  static std::vector<std::string> keys(const std::vector<EventItem>& items) {
    std::vector<std::string> out;
    for (const EventItem& item : items) out.push_back(item.sourceEventId);
    return out;
  }

  // The first two values reappear as sourceProvider and sourceCalendarId and also feed the record
  // id. The third is the name given to events without a SUMMARY.
  IcalFeedTarget target_{"ical:abc", "feed", "Team feed"};
};

TEST_F(IcalEventMappingTest, SingleEventBecomesOneStableRecord) {
  const auto items =
      map("BEGIN:VEVENT\nUID: u1 \nDTSTART:20240310T090000Z\nDTEND:20240310T100000Z\n"
          "SUMMARY: Standup \nLOCATION:Room 1\nDESCRIPTION:Notes\\, more\nURL: https://meet/x \n"
          "ATTENDEE:MAILTO:Bob@Example.org\nATTENDEE:mailto:ann@example.org\n"
          "ATTENDEE:MAILTO:bob@example.org\nBEGIN:VALARM\nTRIGGER:-PT5M\nEND:VALARM\nEND:VEVENT\n"
          "BEGIN:VEVENT\nUID:u2\nDTSTART:20240311T090000Z\nEND:VEVENT\n");
  ASSERT_EQ(items.size(), 2U);
  const EventItem& item = items[0];
  EXPECT_EQ(item.sourceEventId, "u1");
  EXPECT_EQ(item.id, calendarExternalEventId("ical:abc", "feed", "u1"));
  EXPECT_EQ(item.id.rfind("calendar_", 0), 0U);
  // The prefix "calendar_" takes 9 characters, which leaves exactly 40 for the rest of the id.
  EXPECT_EQ(item.id.size(), 9U + 40);
  EXPECT_EQ(item.name, "Standup");
  EXPECT_EQ(item.summary, "Room 1");
  EXPECT_EQ(item.description, "Notes, more");
  EXPECT_EQ(item.meetingUrl, "https://meet/x");
  EXPECT_EQ(item.participantEmails,
            (std::vector<std::string>{"bob@example.org", "mailto:ann@example.org"}));
  // The VALARM inside the event is not turned into a reminder.
  EXPECT_TRUE(item.reminderMinutes.empty());
  EXPECT_EQ(item.sourceType, kEventSourceCalendar);
  EXPECT_EQ(item.sourceProvider, "ical:abc");
  EXPECT_EQ(item.sourceCalendarId, "feed");
  // 09:00 UTC is 10:00 in Berlin before the change to summer time; the record must hold the local
  // form, not the UTC one.
  EXPECT_EQ(item.startAt, DateTime::local(2024, 3, 10, 10));
  EXPECT_FALSE(item.startAt.isUtc());
  // No SUMMARY: the calendar's name; no DTEND: one hour.
  EXPECT_EQ(items[1].name, "Team feed");
  EXPECT_EQ(items[1].endAt.difference(items[1].startAt), std::chrono::hours(1));
}

// The weekly rule gives 4, 11, 18 and 25 March and 1 April. EXDATE takes out 11 and 25 March, the
// override brings 25 March back, and the cancelled override removes 1 April. That one names its
// occurrence as 08:00 UTC, which is 10:00 in Berlin summer time, so matching has to compare
// instants and not the written text.
TEST_F(IcalEventMappingTest, SeriesWithExclusionsAndOverrides) {
  const auto items =
      map("BEGIN:VEVENT\nUID:w\nDTSTART;TZID=Europe/Berlin:20240304T100000\n"
          "DTEND;TZID=Europe/Berlin:20240304T110000\nRRULE:FREQ=WEEKLY;COUNT=5\n"
          "EXDATE;TZID=Europe/Berlin:20240311T100000,20240325T100000\nSUMMARY:Weekly\nEND:VEVENT\n"
          // Moved occurrence.
          "BEGIN:VEVENT\nUID:w\nRECURRENCE-ID;TZID=Europe/Berlin:20240318T100000\n"
          "DTSTART;TZID=Europe/Berlin:20240319T150000\nDTEND;TZID=Europe/Berlin:20240319T160000\n"
          "SUMMARY:Moved\nEND:VEVENT\n"
          // An override of an excluded occurrence is still emitted.
          "BEGIN:VEVENT\nUID:w\nRECURRENCE-ID;TZID=Europe/Berlin:20240325T100000\n"
          "DTSTART;TZID=Europe/Berlin:20240326T100000\nSUMMARY:Back\nEND:VEVENT\n"
          // A cancelled override removes its occurrence.
          "BEGIN:VEVENT\nUID:w\nRECURRENCE-ID:20240401T080000Z\nDTSTART:20240401T080000Z\n"
          "STATUS:CANCELLED\nEND:VEVENT\n");
  // A key carries the original start in UTC, not the new one: the occurrence moved to 19 March
  // keeps 2024-03-18T09:00, so its record stays the same when it is moved.
  EXPECT_EQ(keys(items),
            (std::vector<std::string>{"w|2024-03-04T09:00:00.000Z", "w|2024-03-18T09:00:00.000Z",
                                      "w|2024-03-25T09:00:00.000Z"}));
  EXPECT_EQ(items[1].name, "Moved");
  EXPECT_EQ(items[1].startAt, DateTime::local(2024, 3, 19, 15));
  EXPECT_EQ(items[2].name, "Back");
}

// A cancelled master takes its overrides with it, so "gone" leaves nothing although its override
// is not cancelled itself. An override without a master still becomes a record, and of two masters
// with the same UID the later one wins.
TEST_F(IcalEventMappingTest, CancelledMastersOrphansAndDuplicates) {
  const auto items =
      map("BEGIN:VEVENT\nUID:gone\nDTSTART:20240310T090000Z\nRRULE:FREQ=DAILY\n"
          "STATUS:CANCELLED\nEND:VEVENT\n"
          "BEGIN:VEVENT\nUID:gone\nRECURRENCE-ID:20240311T090000Z\nDTSTART:20240311T120000Z\n"
          "END:VEVENT\n"
          "BEGIN:VEVENT\nUID:orphan\nRECURRENCE-ID;VALUE=DATE:20240312\n"
          "DTSTART;VALUE=DATE:20240313\nEND:VEVENT\n"
          "BEGIN:VEVENT\nUID:twice\nDTSTART:20240310T090000Z\nSUMMARY:first\nEND:VEVENT\n"
          "BEGIN:VEVENT\nUID:twice\nDTSTART:20240311T090000Z\nSUMMARY:second\nEND:VEVENT\n");
  // The orphan's key uses its RECURRENCE-ID, 12 March, and not its start on 13 March. For a date
  // value the key holds no time.
  ASSERT_EQ(keys(items), (std::vector<std::string>{"twice", "orphan|2024-03-12"}));
  EXPECT_EQ(items[0].name, "second");
  EXPECT_TRUE(items[1].isAllDay);
}

// An all-day event without an end lasts one day, while a timed event whose end equals its start is
// dropped, which is why "empty" is absent below.
TEST_F(IcalEventMappingTest, EndsAndDurations) {
  const auto items =
      map("BEGIN:VEVENT\nUID:day\nDTSTART;VALUE=DATE:20240330\nEND:VEVENT\n"
          "BEGIN:VEVENT\nUID:empty\nDTSTART:20240310T090000Z\nDTEND:20240310T090000Z\nEND:VEVENT\n"
          "BEGIN:VEVENT\nUID:dur\nDTSTART:20240310T090000Z\nDURATION:PT1H30M\nEND:VEVENT\n"
          "BEGIN:VEVENT\nUID:days\nDTSTART;VALUE=DATE:20240330\nDURATION:P2D\nEND:VEVENT\n");
  ASSERT_EQ(keys(items), (std::vector<std::string>{"day", "dur", "days"}));
  // All-day events run from local midnight to local midnight, also across the DST change.
  EXPECT_EQ(items[0].startAt, DateTime::local(2024, 3, 30));
  EXPECT_EQ(items[0].endAt, DateTime::local(2024, 3, 31));
  EXPECT_EQ(items[1].endAt.difference(items[1].startAt), std::chrono::minutes(90));
  // Two calendar days from 30 March end at midnight on 1 April. 31 March has only 23 hours in
  // Berlin, so adding 48 hours would end at 01:00 instead.
  EXPECT_EQ(items[2].endAt, DateTime::local(2024, 4, 1));
}

// RDATE alone is enough to give the records series keys with a start time. The date in 2020 lies
// outside the read window, and the repeated DTSTART adds no second record.
TEST_F(IcalEventMappingTest, ExtraDatesMakeASeries) {
  const auto items =
      map("BEGIN:VEVENT\nUID:r\nDTSTART:20240305T090000Z\n"
          "RDATE:20240306T090000Z,20200101T090000Z,20240305T090000Z\nEND:VEVENT\n");
  EXPECT_EQ(keys(items),
            (std::vector<std::string>{"r|2024-03-05T09:00:00.000Z", "r|2024-03-06T09:00:00.000Z"}));
}

TEST_F(IcalEventMappingTest, ZonesFollowTheirOwnWallClock) {
  // New York keeps 09:00 across its DST change (10 March); on the Berlin clock the event moves
  // from 15:00 to 14:00 until Europe changes on 31 March. A time without zone is device time.
  const auto items =
      map("BEGIN:VEVENT\nUID:ny\nDTSTART;TZID=America/New_York:20240307T090000\n"
          "RRULE:FREQ=WEEKLY;COUNT=5\nEND:VEVENT\n"
          "BEGIN:VEVENT\nUID:float\nDTSTART;TZID=Nowhere/City:20240307T090000\nEND:VEVENT\n");
  // Indexes 0 to 4 are the New York occurrences of 7, 14, 21 and 28 March and 4 April; index 5 is
  // the event whose zone is unknown.
  ASSERT_EQ(items.size(), 6U);
  EXPECT_EQ(items[0].startAt.hour(), 15);
  EXPECT_EQ(items[1].startAt.hour(), 14);
  EXPECT_EQ(items[4].startAt.hour(), 15);
  EXPECT_EQ(items[5].startAt, DateTime::local(2024, 3, 7, 9));
}

// An event belongs to the window if it overlaps it. "into" runs past midnight on 1 March and is
// kept, while "touching" ends exactly at that midnight and is dropped.
TEST_F(IcalEventMappingTest, WindowEdges) {
  const auto items =
      map("BEGIN:VEVENT\nUID:into\nDTSTART;TZID=Europe/Berlin:20240229T230000\n"
          "DTEND;TZID=Europe/Berlin:20240301T010000\nEND:VEVENT\n"
          "BEGIN:VEVENT\nUID:touching\nDTSTART;TZID=Europe/Berlin:20240229T230000\n"
          "DTEND;TZID=Europe/Berlin:20240301T000000\nEND:VEVENT\n"
          "BEGIN:VEVENT\nUID:series\nDTSTART;TZID=Europe/Berlin:20240101T233000\n"
          "DTEND;TZID=Europe/Berlin:20240102T003000\nRRULE:FREQ=DAILY\nEND:VEVENT\n");
  // Must be fatal, since the lines below index the first two records.
  ASSERT_GE(items.size(), 2U);
  EXPECT_EQ(items[0].sourceEventId, "into");
  // The series' occurrence of 29 February lasts into the window.
  EXPECT_EQ(items[1].startAt, DateTime::local(2024, 2, 29, 23, 30));
  // The last occurrence starts before the window ends and is kept although it runs on into 1 May.
  EXPECT_EQ(items.back().startAt, DateTime::local(2024, 4, 30, 23, 30));
  // One record for "into" plus the series' starts: 1 in February, 31 in March and 30 in April.
  EXPECT_EQ(items.size(), 1U + 62);
}

}  // namespace
}  // namespace quorvel
