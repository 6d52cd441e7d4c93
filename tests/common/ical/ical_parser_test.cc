/*
 * Tests reading iCalendar text into a calendar with a flat list of components. The text takes two
 * steps in a fixed order: prepareIcalText works on the raw text, then parseIcal reads the result,
 * and parse joins both. A nested component stands before its parent in the list, and the index
 * checks rely on that. feed wraps a body in the header and end lines without which the text would
 * be refused.
 */
#include "app/common/ical/ical_parser.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

IcalCalendar parse(const std::string& text) { return parseIcal(prepareIcalText(text)); }

// Splits the body at \n and ends each line with eol, by default the CRLF that the format
// prescribes. An empty body adds no lines.
std::string feed(const std::string& body, const std::string& eol = "\r\n") {
  std::string text = "BEGIN:VCALENDAR" + eol + "VERSION:2.0" + eol + "PRODID:-//Test//EN" + eol;
  size_t at = 0;
  while (at < body.size()) {
    size_t end = body.find('\n', at);
    // The last line may lack a newline. It then runs to the end of the body, and the next start
    // lies past the size, which ends the loop.
    if (end == std::string::npos) end = body.size();
    text += body.substr(at, end - at) + eol;
    at = end + 1;
  }
  return text + "END:VCALENDAR" + eol;
}

TEST(IcalParserTest, ReadsEventsWithTheirProperties) {
  const IcalCalendar calendar =
      parse(feed("BEGIN:VEVENT\n"
                 "UID:  a-1 \n"
                 "SUMMARY:Lunch\\, then a walk\\nand tea \\x\\\n"
                 "URL:https://example.org/a\\;b\\,c\\n\n"
                 "DTSTART;TZID=Europe/Berlin:20240102T120000\n"
                 "DTEND;VALUE=DATE-TIME;TZID=Europe/Berlin:20240102T130000\n"
                 "EXDATE;TZID=Europe/Berlin:20240109T120000,20240116T120000\n"
                 "EXDATE:20240123T110000Z\n"
                 "RDATE;VALUE=PERIOD:20240201T100000Z/PT1H, ,20240202T100000Z\n"
                 "RECURRENCE-ID;TZID=Europe/Berlin:20240130T120000\n"
                 "ATTENDEE;CN=Ann:MAILTO: ann@example.org\n"
                 "ATTENDEE:mailto:bob@example.org\n"
                 "STATUS:cancelled\n"
                 "TRANSP:transparent\n"
                 "GEO:48.1;11.5\n"
                 "X-UNKNOWN;A=B:ignored\n"
                 "BEGIN:VALARM\n"
                 "TRIGGER:-PT15M\n"
                 "DESCRIPTION:Reminder\n"
                 "END:VALARM\n"
                 "END:VEVENT"));
  EXPECT_EQ(calendar.properties.version, "2.0");
  // Ends the test on a wrong count, since the indexes below could otherwise read past the vector.
  ASSERT_EQ(calendar.components.size(), 2U);
  EXPECT_EQ(calendar.components[0].type, "VALARM");
  EXPECT_EQ(calendar.components[0].description, "Reminder");
  const IcalComponent& event = calendar.components[1];
  EXPECT_EQ(event.type, "VEVENT");
  EXPECT_EQ(event.uid, "  a-1 ");
  // Text escapes are read in TEXT values only; an unknown escape and a lone backslash stay.
  EXPECT_EQ(event.summary, "Lunch, then a walk\nand tea \\x\\");
  // A URL is not a TEXT value: of its three escapes only the comma is read, while \; and \n stay
  // as written.
  EXPECT_EQ(event.url, "https://example.org/a\\;b,c\\n");
  EXPECT_EQ(event.dtstart->tzid, "Europe/Berlin");
  EXPECT_EQ(event.dtstart->text, "20240102T120000");
  EXPECT_EQ(event.dtend->text, "20240102T130000");
  // The lines add up: two dates from the first EXDATE and one from the second. Each date takes the
  // zone of its own line, so the UTC one has an empty tzid.
  ASSERT_EQ(event.exdate.size(), 3U);
  EXPECT_EQ(event.exdate[1].text, "20240116T120000");
  EXPECT_EQ(event.exdate[1].tzid, "Europe/Berlin");
  EXPECT_EQ(event.exdate[2].tzid, "");
  // Three items are listed, but the blank one is skipped. Of the period only the start before the
  // slash is kept.
  ASSERT_EQ(event.rdate.size(), 2U);
  EXPECT_EQ(event.rdate[0].text, "20240201T100000Z");
  EXPECT_EQ(event.recurrenceId->text, "20240130T120000");
  EXPECT_EQ(event.attendees,
            (std::vector<std::string>{"ann@example.org", "mailto:bob@example.org"}));
  EXPECT_EQ(event.status, "CANCELLED");
  EXPECT_EQ(event.transp, "TRANSPARENT");
}

TEST(IcalParserTest, ToleratesRealWorldLineHandling) {
  // A fold that splits a multibyte character, LF line ends, blank lines and a text value broken
  // over lines without folding.
  const std::string folded =
      "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\n\nBEGIN:VEVENT\nUID:1\n"
      "SUMMARY:Caf\xC3\n \xA9 \xE2\x82\n\t\xAC\nDESCRIPTION:first line\nsecond line\nNote: third\n"
      "LOCATION:Room\r\n  12\nEND:VEVENT\nEND:VCALENDAR\n\n";
  const IcalCalendar calendar = parse(folded);
  ASSERT_EQ(calendar.components.size(), 1U);
  // Unfolding removes the line break and the one blank or tab after it, so the bytes C3 and A9
  // meet again as one character.
  EXPECT_EQ(calendar.components[0].summary, "Caf\xC3\xA9 \xE2\x82\xAC");
  // Lines that are not read as properties are joined to the value before them with a newline, even
  // Note: third with its colon.
  EXPECT_EQ(calendar.components[0].description, "first line\nsecond line\nNote: third");
  // Only the first of the two blanks belongs to the fold; the second is the space in the value.
  EXPECT_EQ(calendar.components[0].location, "Room 12");
  // The same feed with CRLF parses to the same values.
  EXPECT_EQ(
      parse(feed("BEGIN:VEVENT\nUID:1\nSUMMARY:Caf\xC3\n \xA9\nEND:VEVENT")).components[0].summary,
      "Caf\xC3\xA9");
}

TEST(IcalParserTest, QuotedParametersKeepTheirColonsAndSemicolons) {
  const std::string prepared = prepareIcalText(
      "DTSTART;TZID=\"(UTC+01:00) Amsterdam; Berlin\":20240102T120000\nSUMMARY:a \"b:c\"");
  // In a quoted parameter, colons and semicolons are swapped for placeholder characters, so that
  // splitting at these signs finds only the real separators. The quoted b:c in SUMMARY is part of
  // the value and stays. The literals are split because the digits 00 would be read as part of the
  // hex escape.
  EXPECT_EQ(prepared,
            "DTSTART;TZID=\"(UTC+01\xEE\x80\x80"
            "00) Amsterdam\xEE\x80\x81 Berlin\":20240102T120000\n"
            "SUMMARY:a \"b:c\"");
  const IcalCalendar calendar = parse(
      feed("BEGIN:VEVENT\nDTSTART;TZID=\"(UTC+01:00) Amsterdam; Berlin\";X=1:20240102T120000\n"
           "END:VEVENT"));
  // The quotes and placeholders are still there in the parsed tzid, so code that compares this
  // name has to expect them.
  EXPECT_EQ(calendar.components[0].dtstart->tzid,
            "\"(UTC+01\xEE\x80\x80"
            "00) Amsterdam\xEE\x80\x81 Berlin\"");
  EXPECT_EQ(calendar.components[0].dtstart->text, "20240102T120000");
}

TEST(IcalParserTest, RefusesWhatIsNotACalendar) {
  // A calendar without its END line counts as cut off and is refused as a whole, instead of giving
  // the events read so far. A bad TRANSP or GEO in one event also refuses the whole text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"html page", "<!DOCTYPE html>\n<html></html>"},
      {"empty", ""},
      {"missing END:VCALENDAR (cut off)",
       "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:x\nBEGIN:VEVENT\nUID:1\n"},
      {"no VERSION", "BEGIN:VCALENDAR\nPRODID:x\nEND:VCALENDAR\n"},
      {"no PRODID", "BEGIN:VCALENDAR\nVERSION:2.0\nEND:VCALENDAR\n"},
      {"bad TRANSP", feed("BEGIN:VEVENT\nTRANSP:SOMETIMES\nEND:VEVENT")},
      {"bad GEO", feed("BEGIN:VEVENT\nGEO:north;west\nEND:VEVENT")},
  };
  for (const auto& [title, text] : cases) {
    SCOPED_TRACE(title);
    EXPECT_THROW(parse(text), IcalParseError);
  }
  // A byte order mark, blank lines around the calendar and an unknown STATUS are fine.
  EXPECT_NO_THROW(parse("\xEF\xBB\xBF" + feed("") + "\r\n\r\n"));
  EXPECT_NO_THROW(parse("\xEF\xBB\xBF\r\n \t\n" + feed("")));
  const IcalCalendar statuses = parse(
      feed("BEGIN:VEVENT\nSTATUS:MAYBE\nEND:VEVENT\nBEGIN:VEVENT\nSTATUS:Canceled\nEND:VEVENT"));
  // An unknown status is left empty, while the spelling with one l is turned into the standard
  // CANCELLED.
  EXPECT_FALSE(statuses.components[0].status);
  EXPECT_EQ(statuses.components[1].status, "CANCELLED");
}

TEST(IcalParserTest, ZoneRulesComeBeforeTheirZone) {
  const IcalCalendar calendar =
      parse(feed("BEGIN:VTIMEZONE\nTZID:Custom\nX-LIC-LOCATION:Europe/Berlin\n"
                 "BEGIN:STANDARD\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nTZNAME:CET\n"
                 "DTSTART:16010101T030000\nRRULE:FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10\n"
                 "RDATE:19961027T030000\nEND:STANDARD\nEND:VTIMEZONE"));
  ASSERT_EQ(calendar.components.size(), 2U);
  // The rule block ends before the VTIMEZONE around it, so its offset and rule are at index 0 and
  // the zone's name follows at index 1.
  EXPECT_EQ(calendar.components[0].type, "STANDARD");
  EXPECT_EQ(calendar.components[0].tzoffsetto, "+0100");
  EXPECT_EQ(calendar.components[0].rrule, "FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10");
  EXPECT_EQ(calendar.components[0].rdate.size(), 1U);
  EXPECT_EQ(calendar.components[1].tzid, "Custom");
  EXPECT_EQ(calendar.components[1].xLicLocation, "Europe/Berlin");
}

}  // namespace
}  // namespace quorvel
