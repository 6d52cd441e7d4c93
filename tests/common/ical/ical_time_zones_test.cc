/*
 * Tests how the time zone names found in calendar feeds lead to a zone, and how zones are built
 * from a feed's own rules. IcalFeedZones::from reads a flat list of components, and locationFor
 * then looks up a name together with that result. The order of the list matters: rules wait until
 * a VTIMEZONE follows and belong to that one. Where the database knows the name or the stated
 * location, it wins over the feed's rules.
 */
#include "app/common/ical/ical_time_zones.h"

#include <gtest/gtest.h>

#include "tests/common/ical/ical_test_support.h"

namespace quorvel {
namespace {

using testing_ical::wallSeconds;

// Gives "(none)" for an unresolved name, so failures print readable text. By default the feed
// defines no zones, and the name has to resolve by itself.
std::string resolved(std::string_view tzid, const IcalFeedZones& feed = IcalFeedZones()) {
  const IcalZone* zone = IcalTimeZones::locationFor(tzid, feed);
  return zone == nullptr ? "(none)" : zone->name();
}

TEST(IcalTimeZonesTest, ResolvesTheNamesFeedsUse) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Europe/Berlin", "Europe/Berlin"},
      {"W. Europe Standard Time", "Europe/Berlin"},
      {"\"Europe/Berlin\"", "Europe/Berlin"},
      {"  Europe/Berlin ", "Europe/Berlin"},
      {"/mozilla.org/20050126_1/America/New_York", "America/New_York"},
      {"(UTC-05:00) Eastern Time (US & Canada)", "America/New_York"},
      {"(UTC) Coordinated Universal Time", "Etc/UTC"},
      {"(UTC+05:30) Chennai, Kolkata, Mumbai, New Delhi", "Asia/Kolkata"},
      // Quoted ":" and ";" come masked from the parser's preparation.
      {"\"(UTC+09\xEE\x80\x80"
       "00) Osaka\xEE\x80\x81 Sapporo, Tokyo\"",
       "Asia/Tokyo"},
      {"(UTC+05:00) Springfield", "(none)"},
      {"Mars/Olympus_Mons", "(none)"},
      {"/Europe/Berlin", "(none)"},
      {"", "(none)"},
      {"\"\"", "(none)"},
  };
  // Each name is resolved without feed rules. An offset with an unknown city gives no zone: the
  // offset alone is not enough.
  for (const auto& [tzid, zone] : cases) {
    SCOPED_TRACE(tzid);
    EXPECT_EQ(resolved(tzid), zone);
  }
  // The first city of the list whose standard offset matches.
  const std::string amsterdam =
      resolved("(UTC+01:00) Amsterdam, Berlin, Bern, Rome, Stockholm, Vienna");
  // Time zone databases may treat Amsterdam as an alias of Brussels, so either name is right.
  EXPECT_TRUE(amsterdam == "Europe/Amsterdam" || amsterdam == "Europe/Brussels") << amsterdam;
}

TEST(IcalTimeZonesTest, ParsesUtcOffsets) {
  // 5 * 3600 + 30 * 60 = 19,800. Seconds are optional and add 45 below; a missing sign or a colon
  // gives no value.
  EXPECT_EQ(IcalFeedZones::parseUtcOffset("+0530"), 19'800);
  EXPECT_EQ(IcalFeedZones::parseUtcOffset("-0800"), -28'800);
  EXPECT_EQ(IcalFeedZones::parseUtcOffset(" +053045 "), 19'845);
  EXPECT_EQ(IcalFeedZones::parseUtcOffset("0530"), std::nullopt);
  EXPECT_EQ(IcalFeedZones::parseUtcOffset("+05:30"), std::nullopt);
  EXPECT_EQ(IcalFeedZones::parseUtcOffset(""), std::nullopt);
}

IcalComponent rule(const char* type, const char* from, const char* to, const char* start,
                   const char* rrule) {
  IcalComponent c;
  c.type = type;
  c.tzoffsetfrom = from;
  c.tzoffsetto = to;
  c.dtstart = IcalDateTimeValue{"", start};
  c.rrule = rrule;
  return c;
}

IcalComponent zone(const char* tzid) {
  IcalComponent c;
  c.type = "VTIMEZONE";
  c.tzid = tzid;
  return c;
}

TEST(IcalTimeZonesTest, BuildsZonesFromFeedRules) {
  // Both rules come before their zone because from() hands the waiting rules to the next
  // VTIMEZONE.
  std::vector<IcalComponent> components = {
      rule("STANDARD", "+0200", "+0100", "16010101T030000", "FREQ=YEARLY;BYDAY=-1SU;BYMONTH=10"),
      rule("DAYLIGHT", "+0100", "+0200", "16010101T020000", "FREQ=YEARLY;BYDAY=-1SU;BYMONTH=3"),
      zone("Customized Time Zone"),
  };
  const IcalFeedZones feed = IcalFeedZones::from(components);
  const IcalZone* custom = IcalTimeZones::locationFor("Customized Time Zone", feed);
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->name(), "VTIMEZONE:Customized Time Zone");
  // A cast to a reference throws std::bad_cast if the zone is of another type, so the test fails
  // here.
  const auto& transitions = dynamic_cast<const IcalRuleZone&>(*custom).transitions();
  // Two changes a year from 1970 to 2099, although the rules start in 1601.
  ASSERT_EQ(transitions.size(), 2U * 130);
  // Each start is read with the offset before the change: 03:00 at +2 and 02:00 at +1 are both
  // 01:00 UTC.
  for (const IcalZoneTransition& t : transitions) EXPECT_EQ(t.atSeconds % 86'400, 3600);
  EXPECT_EQ(transitions.front().atSeconds, wallSeconds(1970, 3, 29, 1));
  EXPECT_EQ(transitions.back().atSeconds, wallSeconds(2099, 10, 25, 1));
  // Summer and winter offsets; a wall clock in the spring gap moves forward.
  EXPECT_EQ(custom->offsetAt(wallSeconds(2024, 7, 1)), 7200);
  EXPECT_EQ(custom->offsetAt(wallSeconds(2024, 1, 1)), 3600);
  // 02:30 does not exist that night. Read with the winter offset it is 01:30 UTC, which the clock
  // shows as 03:30.
  EXPECT_EQ(custom->utcFromLocal(wallSeconds(2024, 3, 31, 2, 30)), wallSeconds(2024, 3, 31, 1, 30));
  // Occurs twice: the earlier instant.
  EXPECT_EQ(custom->utcFromLocal(wallSeconds(2024, 10, 27, 2, 30)),
            wallSeconds(2024, 10, 27, 0, 30));
}

TEST(IcalTimeZonesTest, FeedZonesYieldToTheDatabaseAndLocations) {
  // The rule before this zone says +3 hours, so a result of Europe/Berlin proves that the location
  // went first.
  IcalComponent located = zone("Berlin local");
  located.xLicLocation = "Europe/Berlin";
  std::vector<IcalComponent> components = {
      rule("STANDARD", "+0000", "+0300", "19700101T000000", ""),
      located,
      rule("STANDARD", "+0000", "+0300", "19700101T000000", ""),
      zone("Europe/Paris"),
      zone("Rules consumed"),  // the pending rules went to the zones before
      rule("STANDARD", "+0000", "+0300", "19700101T000000", "FREQ=YEARLY;UNTIL=19751231"),
      zone("  Fixed  "),
  };
  const IcalFeedZones feed = IcalFeedZones::from(components);
  EXPECT_EQ(resolved("Berlin local", feed), "Europe/Berlin");
  EXPECT_EQ(resolved("Europe/Paris", feed), "Europe/Paris");
  EXPECT_EQ(resolved("Rules consumed", feed), "(none)");
  // The spaces around the TZID in the feed are not part of the name.
  EXPECT_EQ(resolved("Fixed", feed), "VTIMEZONE:Fixed");
  const auto& fixed = dynamic_cast<const IcalRuleZone&>(*IcalTimeZones::locationFor("Fixed", feed));
  EXPECT_EQ(fixed.transitions().size(), 6U);  // 1970 and the yearly repeats to 1975
}

}  // namespace
}  // namespace quorvel
