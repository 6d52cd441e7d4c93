// A 10 MB feed of 20,000 events inside the read window: filtered, parsed and mapped to event
// records here, against a widely used C iCalendar library parsing the same text and reading each
// event's start, end and summary. Also: one RRULE expansion of 2,000 occurrences.
#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <string>

#include "app/common/ical/ical_feed_window.h"
#include "app/common/ical/ical_recurrence.h"
#include "app/common/ical/ical_time_zones.h"
#include "app/common/time/civil.h"
#include "app/common/time/time_zone.h"
#include "app/services/calendar/ical_event_mapping.h"
#include "app/services/calendar/ical_feed_reader.h"

namespace quorvel {
namespace {

constexpr int kEvents = 20'000;

// 210 days before 1 January 2024 is 5 June 2023, and the end below falls on 30 January 2025. The
// feed's days run from 1 July 2023 to 10 January 2025, so they lie inside with room on both sides.
const DateTime& readStart() {
  static const DateTime value = DateTime::utc(2024, 1, 1).subtract(std::chrono::hours(24 * 210));
  return value;
}
const DateTime& readEnd() {
  static const DateTime value = DateTime::utc(2024, 1, 1).add(std::chrono::hours(24 * 395));
  return value;
}

// Built on the first call and kept. Both feed benchmarks fetch it before their timed loops, so
// building it is not measured and both read the same bytes.
const std::string& feedText() {
  static const std::string text = [] {
    std::string out =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Feed//EN\r\n"
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
        "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
        "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
        "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
        "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
        "END:VTIMEZONE\r\n";
    const std::string description(230, 'd');
    const int64_t firstDay = civil::daysFromCivil(2023, 7, 1);
    // snprintf cuts off what does not fit; the longest text written here, the start and end lines
    // together, stays well below 256 characters.
    char line[256];
    for (int i = 0; i < kEvents; ++i) {
      // Going through day numbers carries over months and years: i = 184 gives 1 January 2024, and
      // i = 560 starts again at 1 July 2023.
      const civil::Date date = civil::civilFromDays(firstDay + i % 560);
      // Hours 8 to 17 keep clear of the clock changes at 2 and 3 in the morning, so each local
      // time exists exactly once.
      const int hour = 8 + i % 10;
      out += "BEGIN:VEVENT\r\n";
      std::snprintf(line, sizeof line, "UID:event-%d@bench.example\r\n", i);
      out += line;
      out += "DTSTAMP:20231201T120000Z\r\n";
      // Starts on the hour and ends at half past the same hour, so each event lasts 30 minutes.
      std::snprintf(line, sizeof line,
                    "DTSTART;TZID=Europe/Berlin:%04lld%02d%02dT%02d0000\r\n"
                    "DTEND;TZID=Europe/Berlin:%04lld%02d%02dT%02d3000\r\n",
                    static_cast<long long>(date.year), date.month, date.day, hour,
                    static_cast<long long>(date.year), date.month, date.day, hour);
      out += line;
      // The feed gets a backslash before the comma, as iCalendar text values require.
      std::snprintf(line, sizeof line, "SUMMARY:Planning meeting number %d\\, room B\r\n", i);
      out += line;
      out += "LOCATION:Building 4\\, floor 2\r\n";
      out += "DESCRIPTION:" + description + "\r\n";
      out += "ATTENDEE;CN=Ann;ROLE=REQ-PARTICIPANT:mailto:ann@bench.example\r\n";
      out += "STATUS:CONFIRMED\r\nTRANSP:OPAQUE\r\nEND:VEVENT\r\n";
    }
    out += "END:VCALENDAR\r\n";
    return out;
  }();
  return text;
}

void BM_FeedFilterParseMap(benchmark::State& state) {
  // Fixes the device zone so that the run does not depend on the machine's own setting.
  setDeviceTimeZoneForTesting("Europe/Berlin");
  const std::string& text = feedText();
  size_t events = 0;
  for (auto _ : state) {
    // A new window for each pass: it takes the feed line by line, and what close() returns is what
    // gets parsed.
    IcalFeedWindow window(readStart(), readEnd());
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      // Drops the carriage return: for "END:VEVENT\r\n" at 0, `end` is 11, `stop` becomes 10 and
      // the next line starts at 12. The check against `at` keeps an empty line from looking at the
      // character before it.
      size_t stop = end;
      if (stop > at && text[stop - 1] == '\r') --stop;
      window.add(std::string_view(text).substr(at, stop - at));
      at = end + 1;
    }
    const IcalCalendar calendar = parseICalendar(window.close());
    const auto items = mapICalendarEvents(calendar, IcalFeedTarget{"ical:bench", "feed", "Bench"},
                                          readStart(), readEnd(), DateTime::utc(2024, 1, 1));
    events = items.size();
    benchmark::DoNotOptimize(items.data());
  }
  // An event lost in filtering, parsing or mapping would make the pass look faster, so a wrong
  // count from the last pass marks the run as failed.
  if (events != kEvents) state.SkipWithError("not every event was mapped");
  state.counters["events"] = static_cast<double>(events);
  // Counts the bytes of the whole feed, before filtering, so the rate compares with the reference
  // below.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FeedFilterParseMap)->Unit(benchmark::kMillisecond);

void BM_FeedReferenceLibrary(benchmark::State& state) {
  const std::string& text = feedText();
  size_t events = 0;
  for (auto _ : state) {
    icalcomponent* root = icalparser_parse_string(text.c_str());
    // Reset for each pass; otherwise the count would add up over the iterations and fail the check
    // below.
    events = 0;
    icaltimezone* utc = icaltimezone_get_utc_timezone();
    for (icalcomponent* event = icalcomponent_get_first_component(root, ICAL_VEVENT_COMPONENT);
         event != nullptr; event = icalcomponent_get_next_component(root, ICAL_VEVENT_COMPONENT)) {
      const icaltimetype start = icalcomponent_get_dtstart(event);
      const icaltimetype end = icalcomponent_get_dtend(event);
      const time_t startSeconds = icaltime_as_timet_with_zone(
          start, start.zone != nullptr ? const_cast<icaltimezone*>(start.zone) : utc);
      const time_t endSeconds = icaltime_as_timet_with_zone(
          end, end.zone != nullptr ? const_cast<icaltimezone*>(end.zone) : utc);
      const char* summary = icalcomponent_get_summary(event);
      benchmark::DoNotOptimize(summary);
      // Holds for each generated event, as the end is 30 minutes after the start, and it makes use
      // of both converted times.
      if (endSeconds > startSeconds) ++events;
    }
    // The summary pointers point into this tree, so it is freed only after the events have been
    // read.
    icalcomponent_free(root);
  }
  if (events != kEvents) state.SkipWithError("not every event was read");
  state.counters["events"] = static_cast<double>(events);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FeedReferenceLibrary)->Unit(benchmark::kMillisecond);

void BM_Rrule2000Occurrences(benchmark::State& state) {
  const IcalZone* zone = IcalTimeZones::databaseLocation("Europe/Berlin");
  // 9:00 in Berlin on Monday, 6 January 2020, turned into UTC seconds.
  const int64_t start = zone->utcFromLocal(civil::daysFromCivil(2020, 1, 6) * 86'400 + 9 * 3600);
  const IcalTime dtstart{start, IcalTime::Kind::kZoned, zone};
  size_t count = 0;
  for (auto _ : state) {
    // The rule steps by day and keeps only weekdays. The range of 7,320 days holds over 5,000 of
    // them, so the limit on occurrences ends the expansion, not the end of the range.
    const auto result = IcalRecurrence::expand("FREQ=DAILY;BYDAY=MO,TU,WE,TH,FR", dtstart, start,
                                               start + 20LL * 366 * 86'400);
    // A failed expansion counts as 0 and so is reported by the check after the loop.
    count = result ? result->size() : 0;
    benchmark::DoNotOptimize(result);
  }
  if (count != IcalRecurrence::kMaxOccurrences) state.SkipWithError("expected 2,000 occurrences");
}
BENCHMARK(BM_Rrule2000Occurrences)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quorvel
