/*
 * Turns a parsed iCalendar feed into the event records that overlap a reading window. Mapper::run
 * groups the components by UID into a master and its overrides; mapSeries expands each master into
 * occurrences, removes the excluded ones and puts overrides in their place. Overrides without a
 * master are mapped on their own. All paths end in emit, which applies the window and builds the
 * record. The text from occurrenceKey holds it together: it matches occurrences with exclusions
 * and overrides, and it goes into the event ids.
 */
#include "app/services/calendar/ical_event_mapping.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "app/common/debug_log.h"
#include "app/common/ical/ical_recurrence.h"
#include "app/common/ical/ical_text.h"
#include "app/common/ical/ical_time_zones.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"
#include "app/common/time/civil.h"
#include "app/common/time/time_zone.h"
#include "app/services/calendar/calendar_digest.h"

namespace quorvel {
namespace {

constexpr int64_t kDay = 86'400;
// Keeps the cast to int and the day sum in localMidnight within range: 200,000,000 + 31 is far
// below 2,147,483,647.
constexpr int64_t kMaxSpanDays = 200'000'000;

DateTime onDeviceClock(int64_t seconds) {
  return DateTime::fromMicrosecondsSinceEpoch(seconds * 1'000'000, false);
}

int64_t secondsOf(const DateTime& time) {
  // Rounds down and not towards zero, so a time one microsecond before 1970 gives second -1 and
  // not 0.
  return civil::floorDiv(time.microsecondsSinceEpoch(), 1'000'000);
}

std::string trimmed(const std::optional<std::string>& text) {
  return text ? std::string(trimUnicode(*text)) : std::string();
}

bool isCancelled(const IcalComponent& component) {
  return component.status && ical::equalsIgnoreCase(*component.status, "CANCELLED");
}

// A value such as "20240310" is a date, while "20240310T090000" has a time after the "T".
bool isAllDay(const IcalComponent& component) {
  return component.dtstart && component.dtstart->text.find('T') == std::string::npos;
}

// The length of an all-day event: whole calendar days from its start's date to its end's date,
// and what the end lies past the local midnight of its date (nothing when DTEND is a date).
struct DaySpan {
  int64_t days = 0;
  std::chrono::microseconds rest{0};
};

// The local midnight `days` calendar days after the date of `time`.
std::optional<DateTime> localMidnight(const DateTime& time, int64_t days) {
  if (days < -kMaxSpanDays || days > kMaxSpanDays) return std::nullopt;
  const DateTimeFields date = time.toLocal().fields();
  DateTimeFields midnight;
  midnight.year = date.year;
  midnight.month = date.month;
  // The day may run past the end of the month: 30 January plus 3 days is passed on as day 33 of
  // January.
  midnight.day = date.day + static_cast<int>(days);
  return DateTime::tryFromFields(midnight, false);
}

// Turns an out-of-range date into an empty value, so mapSeries can keep the bound it already has.
std::optional<DateTime> tryAddCalendarDays(const DateTime& time, int64_t days) {
  try {
    return time.addCalendarDays(days);
  } catch (const std::range_error&) {
    return std::nullopt;
  }
}

// Counts dates and not hours: from 10 March to 12 March is 2 days, even when a clock change makes
// one of them 23 hours long.
std::optional<DaySpan> daySpan(const DateTime& start, const DateTime& end) {
  const DateTimeFields s = start.toLocal().fields();
  const DateTimeFields e = end.toLocal().fields();
  const int64_t days =
      civil::daysFromCivil(e.year, e.month, e.day) - civil::daysFromCivil(s.year, s.month, s.day);
  const auto endMidnight = localMidnight(end, 0);
  if (!endMidnight) return std::nullopt;
  return DaySpan{days, end.difference(*endMidnight)};
}

std::optional<DateTime> endAfterDays(const DateTime& start, const DaySpan& span) {
  const auto midnight = localMidnight(start, span.days);
  if (!midnight) return std::nullopt;
  return midnight->add(span.rest);
}

// An all-day occurrence is known by its local date, a timed one by its UTC instant, so the same
// moment written in two time zones gives one key. The text becomes part of the event ids, so
// another format would change the ids of recurring events.
std::string occurrenceKey(const DateTime& time, bool allDay) {
  return allDay ? time.toLocal().toDayString() : time.toUtc().toIso8601String();
}

// "P1W", "PT1H30M", "-P2D": nominal days and weeks, exact hours, minutes and seconds.
std::optional<std::pair<int64_t, int64_t>> parseDuration(std::string_view text) {
  // Returns the signed days and seconds apart, because days follow the calendar and seconds do
  // not. "PT1H30M" gives 0 and 3600 + 1800 = 5400; "-P2D" gives -2 and 0.
  text = ical::trimAscii(text);
  int sign = 1;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    sign = text.front() == '-' ? -1 : 1;
    text.remove_prefix(1);
  }
  if (text.empty() || (text.front() != 'P' && text.front() != 'p')) return std::nullopt;
  text.remove_prefix(1);
  int64_t days = 0;
  int64_t seconds = 0;
  bool time = false;
  bool any = false;
  // -1 means that no digits are waiting for their unit, which sets "PD" apart from "P0D".
  int64_t number = -1;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      number = (number < 0 ? 0 : number) * 10 + (c - '0');
      // Stops long digit runs early, so the products with 7, 60 and 3600 below stay far inside
      // int64_t.
      if (number > 100'000'000) return std::nullopt;
      continue;
    }
    const char unit = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // "T" is accepted once and never straight after digits. It switches the meaning of the
    // letters: "M" is minutes after it, and "P1M" is refused, since months have no fixed length.
    if (unit == 'T' && number < 0 && !time) {
      time = true;
      continue;
    }
    if (number < 0) return std::nullopt;
    if (!time && unit == 'W') {
      days += number * 7;
    } else if (!time && unit == 'D') {
      days += number;
    } else if (time && unit == 'H') {
      seconds += number * 3600;
    } else if (time && unit == 'M') {
      seconds += number * 60;
    } else if (time && unit == 'S') {
      seconds += number;
    } else {
      return std::nullopt;
    }
    any = true;
    number = -1;
  }
  // Refuses "P" and "PT", which hold no amount, and "P5", whose number has no unit.
  if (!any || number >= 0) return std::nullopt;
  return std::pair{sign * days, sign * seconds};
}

// Does one pass over one feed. It keeps references to the calendar and the target, and run
// collects pointers into the calendar's components, so both must stay alive and unchanged until
// run returns. run moves the records out, so each object serves for a single call.
class Mapper {
 public:
  Mapper(const IcalCalendar& calendar, const IcalFeedTarget& target, const DateTime& readStart,
         const DateTime& readEnd, const DateTime& day)
      : calendar_(calendar),
        target_(target),
        readStart_(readStart),
        readEnd_(readEnd),
        day_(day),
        zones_(IcalFeedZones::from(calendar.components)) {}

  std::vector<EventItem> run() {
    struct Series {
      const IcalComponent* master = nullptr;
      std::vector<const IcalComponent*> overrides;
    };
    std::vector<std::string> order;
    std::unordered_map<std::string, Series> series;
    int withoutUid = 0;
    for (const IcalComponent& component : calendar_.components) {
      if (ical::upperAscii(ical::trimAscii(component.type)) != "VEVENT") continue;
      const std::string uid = trimmed(component.uid);
      if (uid.empty()) {
        ++withoutUid;
        continue;
      }
      if (!component.dtstart) {
        dropped(uid, "it has no start");
        continue;
      }
      auto [it, added] = series.try_emplace(uid);
      if (component.recurrenceId) {
        it->second.overrides.push_back(&component);
      } else {
        // A UID enters the order once, at its first master, while a later master with the same UID
        // replaces the earlier one.
        if (it->second.master == nullptr) order.push_back(uid);
        it->second.master = &component;
      }
      // Remembers a UID whose first component is an override. Its master may still follow in the
      // feed, so the loop over orphanOrder_ skips those that have gained one.
      if (added && component.recurrenceId) orphanOrder_.push_back(uid);
    }
    if (withoutUid > 0) {
      debugLog("iCalendar events left out: " + std::to_string(withoutUid) + " without a UID");
    }
    for (const std::string& uid : order) {
      Series& s = series[uid];
      mapSeries(uid, *s.master, s.overrides);
    }
    for (const std::string& uid : orphanOrder_) {
      const Series& s = series[uid];
      if (s.master != nullptr) continue;
      for (const IcalComponent* override : s.overrides) {
        const auto id = dateTime(*override->recurrenceId);
        if (!id) {
          dropped(uid, "the occurrence a change replaces cannot be read");
          continue;
        }
        // With no master to go by, the override itself decides whether the key is a date or an
        // instant.
        emitOverride(*override, uid + "|" + occurrenceKey(*id, isAllDay(*override)), uid);
      }
    }
    return std::move(records_);
  }

 private:
  const IcalZone* zoneFor(const std::string& tzid) {
    if (tzid.empty()) return nullptr;
    // A failed lookup is stored as null too, so an unknown zone name is searched for once per pass
    // and not for each value that uses it.
    auto [it, added] = zoneCache_.try_emplace(tzid, nullptr);
    if (added) it->second = IcalTimeZones::locationFor(tzid, zones_);
    return it->second;
  }

  // Reads the text as if it were UTC and then corrects it in one of three ways: by its own offset,
  // by the feed's zone, or by the device clock. The kind and zone are kept because expand receives
  // the start in this form.
  std::optional<IcalTime> instant(const IcalDateTimeValue& value) {
    const auto fields = ical::parseIcalDateText(ical::trimAscii(value.text));
    if (!fields) return std::nullopt;
    const int64_t days = civil::daysFromCivil(fields->year, fields->month, fields->day);
    const int64_t local = days * kDay + fields->hour * 3600 + fields->minute * 60 + fields->second;
    if (fields->isUtc) {
      // 12:00 with an offset of +2 hours is 43,200 - 7,200 = 36,000 seconds into the day, so 10:00
      // UTC.
      return IcalTime{local - fields->offsetSeconds, IcalTime::Kind::kUtc, nullptr};
    }
    if (fields->hasTime) {
      if (const IcalZone* zone = zoneFor(value.tzid)) {
        return IcalTime{zone->utcFromLocal(local), IcalTime::Kind::kZoned, zone};
      }
    }
    // Reached by a date without a time, even one that names a zone, and by a time whose zone is
    // missing or unknown.
    return IcalTime{localToUtcSeconds(local), IcalTime::Kind::kFloating, nullptr};
  }

  std::optional<DateTime> dateTime(const IcalDateTimeValue& value) {
    const auto time = instant(value);
    if (!time) return std::nullopt;
    return onDeviceClock(time->seconds);
  }

  // A readable DTEND wins, and DURATION counts only when DTEND is absent. If neither gives an end,
  // a timed event gets 3,600 seconds and an all-day one 86,400. Empty means that a given length
  // leads outside the range of dates.
  std::optional<DateTime> endOf(const IcalComponent& component, const DateTime& start,
                                bool allDay) {
    if (component.dtend) {
      if (const auto end = dateTime(*component.dtend)) return end;
    }
    // An event may give its length instead of its end.
    if (!component.dtend && component.duration) {
      if (const auto duration = parseDuration(*component.duration)) {
        try {
          // Days are added on the calendar first and the seconds after that, so "P1D" keeps the
          // time of day across a clock change.
          return start.addCalendarDays(duration->first).add(std::chrono::seconds(duration->second));
        } catch (const std::range_error&) {
          return std::nullopt;
        }
      }
    }
    return start.add(std::chrono::seconds(allDay ? kDay : 3600));
  }

  // Gathers the start times from the rule and RDATE, reduces them to one per key, and then gives
  // each to its override or to the master. Both the start and a positive length must be known
  // first, because the length sets how far back the search has to go.
  void mapSeries(const std::string& uid, const IcalComponent& master,
                 const std::vector<const IcalComponent*>& overrides) {
    // A cancelled master ends the whole series, its overrides included.
    if (isCancelled(master)) return;
    const auto startTime = instant(*master.dtstart);
    if (!startTime) {
      dropped(uid, "its start cannot be read");
      return;
    }
    const DateTime start = onDeviceClock(startTime->seconds);
    const bool allDay = isAllDay(master);
    const auto end = endOf(master, start, allDay);
    if (!end || !end->isAfter(start)) {
      dropped(uid, end ? "it does not end after it starts" : "its end cannot be read");
      return;
    }
    const auto duration = end->difference(start);
    // All-day occurrences last as many calendar days as the master, whatever the length of those
    // days on the device clock.
    const std::optional<DaySpan> days = allDay ? daySpan(start, *end) : std::nullopt;
    // An occurrence may begin before the window and still reach into it. For a three-hour event
    // and a window from midnight, the search begins at 21:00 the evening before.
    DateTime lower = readStart_.subtract(duration);
    // The exact length can differ from the calendar days when a clock change falls between them,
    // so the earlier of the two bounds is used and no occurrence at the edge is missed.
    if (days) {
      if (const auto calendarLower = tryAddCalendarDays(readStart_, -days->days)) {
        const DateTime earlier = calendarLower->subtract(days->rest);
        if (earlier.isBefore(lower)) lower = earlier;
      }
    }

    std::vector<DateTime> candidates;
    bool usableRule = false;
    const std::string rule = trimmed(master.rrule);
    if (!rule.empty()) {
      IcalRecurrence::Outcome outcome;
      const auto times = IcalRecurrence::expand(rule, *startTime, secondsOf(lower),
                                                secondsOf(readEnd_), secondsOf(day_), &outcome);
      if (times) {
        usableRule = true;
        for (const IcalTime& time : *times) candidates.push_back(onDeviceClock(time.seconds));
        if (outcome.neverOccurs) {
          dropped(uid, "its recurrence rule gives no occurrence");
        } else if (outcome.stepsRanOut) {
          dropped(uid,
                  "its recurrence needs more steps than allowed; later occurrences are missing");
        }
      }
    }
    // Without a rule that can be read, the master stands for its own start. A readable rule with
    // no occurrences in the range does not come here, so it adds none.
    if (!usableRule) candidates.push_back(start);
    bool hasRdate = false;
    for (const IcalDateTimeValue& value : master.rdate) {
      const auto date = dateTime(value);
      if (!date) continue;
      // Set before the window test, so whether the series counts as recurring, and with it the
      // form of its ids, does not depend on the window being read.
      hasRdate = true;
      if (!date->isBefore(lower) && date->isBefore(readEnd_)) candidates.push_back(*date);
    }
    const bool recurring = usableRule || hasRdate;

    std::map<std::string, DateTime> byKey;
    for (const DateTime& candidate : candidates) {
      // A date given by both the rule and RDATE has one key and so yields one event.
      byKey.try_emplace(occurrenceKey(candidate, allDay), candidate);
    }
    std::vector<std::pair<DateTime, std::string>> sorted;
    sorted.reserve(byKey.size());
    for (const auto& [key, time] : byKey) sorted.emplace_back(time, key);
    // The map is ordered by the text of its keys, so the times are put in order explicitly.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first.isBefore(b.first); });

    std::vector<std::string> excluded;
    for (const IcalDateTimeValue& value : master.exdate) {
      // The key follows the master: for an all-day series an EXDATE with a time still excludes the
      // occurrence on its local date.
      if (const auto date = dateTime(value)) excluded.push_back(occurrenceKey(*date, allDay));
    }
    // binary_search below needs this order.
    std::sort(excluded.begin(), excluded.end());
    std::vector<std::pair<std::string, const IcalComponent*>> table;
    for (const IcalComponent* override : overrides) {
      const auto id = dateTime(*override->recurrenceId);
      if (!id) {
        dropped(uid, "the occurrence a change replaces cannot be read");
        continue;
      }
      const std::string key = occurrenceKey(*id, allDay);
      auto same = std::find_if(table.begin(), table.end(),
                               [&](const auto& entry) { return entry.first == key; });
      // When several overrides name the same occurrence, the last one in the feed counts.
      if (same != table.end()) {
        same->second = override;
      } else {
        table.emplace_back(key, override);
      }
    }
    for (const auto& entry : sorted) {
      const DateTime& time = entry.first;
      const std::string& key = entry.second;
      if (std::binary_search(excluded.begin(), excluded.end(), key)) continue;
      // A single event uses the bare UID, so its id stays the same when it is moved. Occurrences
      // of a series need their key to tell them apart.
      const std::string eventKey = recurring ? uid + "|" + key : uid;
      auto override = std::find_if(table.begin(), table.end(),
                                   [&](const auto& row) { return row.first == key; });
      if (override != table.end()) {
        const IcalComponent* component = override->second;
        // Taken out so that the loop after this one does not emit it again. A cancelled override
        // is taken out as well and emits nothing, which is how one occurrence of a series
        // disappears.
        table.erase(override);
        emitOverride(*component, eventKey, uid);
      } else {
        const auto occurrenceEnd = days ? endAfterDays(time, *days) : time.add(duration);
        if (occurrenceEnd) emit(master, eventKey, time, *occurrenceEnd, allDay);
      }
    }
    // Overrides that matched no occurrence, such as one whose original date lies outside the
    // searched range, may have been moved into the window. emit decides that by their new times.
    for (const auto& [key, component] : table) emitOverride(*component, uid + "|" + key, uid);
  }

  // Start, end and all-day form come from the override itself, so a timed occurrence can replace
  // an all-day one. run has already made sure that DTSTART is there.
  void emitOverride(const IcalComponent& component, const std::string& eventKey,
                    const std::string& uid) {
    if (isCancelled(component)) return;
    const auto start = dateTime(*component.dtstart);
    if (!start) {
      dropped(uid, "a changed occurrence has a start that cannot be read");
      return;
    }
    const bool allDay = isAllDay(component);
    const auto end = endOf(component, *start, allDay);
    if (!end || !end->isAfter(*start)) {
      dropped(uid, "a changed occurrence does not end after it starts");
      return;
    }
    emit(component, eventKey, *start, *end, allDay);
  }

  // Once per UID and pass; the feed's address, which may hold a secret, is never logged.
  void dropped(const std::string& uid, std::string_view why) {
    if (!droppedUids_.insert(uid).second) return;
    // The UID comes from the feed, so it is cut to 120 UTF-16 units, and control characters become
    // "?" to keep a line break from splitting the log entry.
    std::string shown(utf16Prefix(uid, 120));
    for (char& c : shown) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    debugLog("iCalendar event left out, UID \"" + shown + "\": " + std::string(why));
  }

  void emit(const IcalComponent& component, const std::string& eventKey, const DateTime& start,
            const DateTime& end, bool allDay) {
    // Both intervals leave out their end: an event that ends exactly when the window opens, or
    // starts exactly when it closes, is not included.
    if (!end.isAfter(start) || !start.isBefore(readEnd_) || !end.isAfter(readStart_)) return;
    EventItem item;
    item.id = calendarExternalEventId(target_.accountId, target_.calendarId, eventKey);
    item.name = trimmed(component.summary);
    // An untitled event shows the name of its calendar. The title is held in name, which leaves
    // summary for the location.
    if (item.name.empty()) item.name = target_.calendarName;
    item.summary = trimmed(component.location);
    item.description = trimmed(component.description);
    item.startAt = start;
    item.endAt = end;
    item.isAllDay = allDay;
    for (const std::string& attendee : component.attendees) {
      std::string mail = toLowerCase(trimUnicode(attendee));
      if (!mail.empty()) item.participantEmails.push_back(std::move(mail));
    }
    // unique removes equal neighbours only, so the addresses are sorted first. They are already in
    // lower case, so spellings that differ in case count as one.
    std::sort(item.participantEmails.begin(), item.participantEmails.end());
    item.participantEmails.erase(
        std::unique(item.participantEmails.begin(), item.participantEmails.end()),
        item.participantEmails.end());
    item.meetingUrl = trimmed(component.url);
    item.sourceType = kEventSourceCalendar;
    item.sourceProvider = target_.accountId;
    item.sourceCalendarId = target_.calendarId;
    item.sourceEventId = eventKey;
    records_.push_back(std::move(item));
  }

  const IcalCalendar& calendar_;
  const IcalFeedTarget& target_;
  DateTime readStart_;
  DateTime readEnd_;
  DateTime day_;
  IcalFeedZones zones_;
  std::unordered_map<std::string, const IcalZone*> zoneCache_;
  std::vector<std::string> orphanOrder_;
  std::unordered_set<std::string> droppedUids_;
  std::vector<EventItem> records_;
};

}  // namespace

// Depends on nothing but its three inputs, so reading the feed again gives the same event the same
// id. A change to the separators or their order would change every id.
std::string calendarExternalEventId(const std::string& accountId, const std::string& calendarId,
                                    const std::string& eventKey) {
  return "calendar_" + calendarSha1Hex(accountId + "|" + calendarId + "|" + eventKey);
}

std::vector<EventItem> mapICalendarEvents(const IcalCalendar& calendar,
                                          const IcalFeedTarget& target, const DateTime& readStart,
                                          const DateTime& readEnd, const DateTime& day) {
  // The Mapper lives for this one call, so the references it holds to the arguments cannot outlast
  // them.
  return Mapper(calendar, target, readStart, readEnd, day).run();
}

}  // namespace quorvel
