/*
 * Builds and sends Google Calendar requests and converts events in both directions between
 * Google's JSON and the program's own types. A read starts in readCalendar, which picks an
 * incremental or a full fetchEvents; that walks the pages through uri and send, maps each item to
 * a record and, in an incremental read, gathers cancellations as well. calendarWithSyncState then
 * turns those changes and the read window into a calendar that carries the cursor for the next
 * read. GoogleCalendarApi keeps just a client and a base address, and its methods change neither.
 */
#include "app/services/calendar/google/google_calendar_api.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "app/common/text/byte_text.h"
#include "app/common/text/unicode_text.h"
#include "app/services/calendar/google/google_errors.h"
#include "app/services/calendar/ical_event_mapping.h"
#include "app/services/http/http_client.h"

namespace quorvel {

namespace {

// A page of 2,500 events is a few megabytes; more is not a calendar page.
constexpr size_t kMaxAnswerBytes = size_t{64} << 20;

}  // namespace

std::string googlePercentEncoded(std::string_view text) { return percentEncoded(text, "-_.~"); }

namespace {

// A non-object, a missing key, a value that is not a string and a blank string all come back as
// empty text, so callers have one case to test and may pass unchecked JSON.
std::string trimmedText(const OrderedJson& object, const char* key) {
  if (!object.is_object()) return {};
  const auto value = object.find(key);
  if (value == object.end() || !value->is_string()) return {};
  return std::string(trimUnicode(value->get<std::string>()));
}

bool isCancelled(const OrderedJson& event) {
  return toLowerCase(trimmedText(event, "status")) == "cancelled";
}

// Prefers "dateTime" and falls back to "date", so one parser serves timed and all-day events. The
// result is in local time; absent or unparsable text gives none.
std::optional<DateTime> parseGoogleDateTime(const OrderedJson& part) {
  std::string text = trimmedText(part, "dateTime");
  if (text.empty()) text = trimmedText(part, "date");
  if (text.empty()) return std::nullopt;
  std::optional<DateTime> parsed = DateTime::tryParse(text);
  if (!parsed) return std::nullopt;
  return parsed->toLocal();
}

// Drops the time of day, so that all-day bounds are compared as local calendar days.
DateTime localMidnightOf(const DateTime& value) {
  const DateTimeFields f = value.toLocal().fields();
  return DateTime::local(f.year, f.month, f.day);
}

// Google's all-day end is exclusive; an end on or before the start day means one day.
DateTime normalizeAllDayEnd(const DateTime& start, const DateTime& parsedEnd) {
  const DateTime end = localMidnightOf(parsedEnd);
  if (end.isAfter(start)) return end;
  return start.add(std::chrono::hours(24));
}

}  // namespace

GoogleCalendarApi::GoogleCalendarApi(std::shared_ptr<HttpClient> client, std::string baseUrl)
    : client_(std::move(client)), baseUrl_(std::move(baseUrl)) {
  // uri appends "calendar/v3" directly, so the base must end in a slash or the host and the path
  // would run together.
  if (baseUrl_.empty() || baseUrl_.back() != '/') baseUrl_ += '/';
}

std::string GoogleCalendarApi::uri(
    const std::vector<std::string>& segments,
    const std::vector<std::pair<std::string, std::string>>& query) const {
  std::string url = baseUrl_ + "calendar/v3";
  // Encoding each segment separately keeps reserved characters of a calendar id inside its
  // segment: "a#b" becomes "a%23b", where a bare "#" would cut the rest off as a fragment.
  for (const std::string& segment : segments) url += '/' + googlePercentEncoded(segment);
  char separator = '?';
  for (const auto& [name, value] : query) {
    // The first pair is led by "?" and later ones by "&": (a, 1) and (b, "x y") give
    // "?a=1&b=x%20y". An empty query adds nothing.
    url += separator + googlePercentEncoded(name) + '=' + googlePercentEncoded(value);
    separator = '&';
  }
  return url;
}

Task<GoogleAnswer> GoogleCalendarApi::send(std::string method, std::string url,
                                           std::string accessToken,
                                           std::optional<std::string> body) const {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  // Decided by the configured base address, not by the url argument, so plain HTTP is asked for
  // only when the object was built with a loopback base.
  request.allowLoopbackHttp = isLoopbackHttpUrl(baseUrl_);
  request.headers = {{"Authorization", "Bearer " + accessToken},
                     {"Content-Type", "application/json"}};
  request.body = std::move(body);
  request.totalTimeout = kRequestTimeout;
  // The call holds its own shared reference to the client, which keeps it alive until the body has
  // been read. An HTTP error status does not throw here; fetchEvents checks it, and other callers
  // must do so themselves.
  co_return co_await sendForGoogleAnswer(client_, std::move(request), kMaxAnswerBytes);
}

// Collects all pages before returning, so an exception on a later page discards what earlier pages
// gave. The account and calendar are held by reference across suspensions, and both must outlive
// the task, as must this object.
Task<GoogleCalendarChanges> GoogleCalendarApi::fetchEvents(const LinkedCalendarAccount& account,
                                                           const LinkedCalendar& calendar,
                                                           DateTime rangeStart, DateTime rangeEnd,
                                                           std::string syncToken) const {
  GoogleCalendarChanges changes;
  // An empty token is what selects a full read. The flag steers the query, the meaning of 410 and
  // the handling of cancellations below, and later tells calendarWithSyncState which window
  // applies.
  changes.isFullRead = syncToken.empty();
  std::string pageToken;
  while (true) {
    // The query is rebuilt for each page with the same parameters, and only the page token
    // differs. With full pages, 6,000 events take three requests: 2,500, 2,500 and 1,000. Because
    // of singleEvents, Google expands a recurring event into its occurrences.
    std::vector<std::pair<std::string, std::string>> query = {
        {"singleEvents", "true"},
        {"showDeleted", "true"},
        {"maxResults", std::to_string(kPageSize)}};
    // Google does not accept a time range together with a sync token, so an incremental read
    // ignores rangeStart and rangeEnd.
    if (!changes.isFullRead) {
      query.emplace_back("syncToken", syncToken);
    } else {
      query.emplace_back("timeMin", formatGoogleInstant(rangeStart));
      query.emplace_back("timeMax", formatGoogleInstant(rangeEnd));
    }
    if (!pageToken.empty()) query.emplace_back("pageToken", pageToken);
    std::string url = uri({"calendars", calendar.id, "events"}, query);
    const GoogleAnswer answer = co_await send("GET", std::move(url), account.accessToken);
    // Must come before the general status check: readCalendar catches only this type, and a
    // GoogleRequestException would end the read instead of restarting it. A 410 to a full read has
    // no cursor to drop and is reported as an ordinary error.
    if (answer.status == 410 && !changes.isFullRead) throw GoogleExpiredSyncTokenException();
    if (answer.status == 401) throw GoogleUnauthorizedException();
    if (answer.status < 200 || answer.status > 299) {
      throw GoogleRequestException(answer.status,
                                   describeGoogleErrorBody(answer.body, answer.status));
    }
    const std::optional<OrderedJson> page = tryParseJson(answer.body);
    if (!page || !page->is_object()) {
      throw std::runtime_error("Google Calendar returned an invalid events response.");
    }
    // A missing or null list counts as an empty page, and its tokens are still read. A list of
    // another type, or an item that is not an object, fails the whole read.
    if (const auto items = page->find("items"); items != page->end() && !items->is_null()) {
      if (!items->is_array()) throw std::runtime_error("Google Calendar events are not a list.");
      for (const OrderedJson& item : *items) {
        if (!item.is_object())
          throw std::runtime_error("A Google Calendar event is not an object.");
        // No record means either a cancelled event or one that cannot be converted. A full read
        // leaves both out; an incremental read asks the two helpers below, which answer only for
        // cancelled events.
        if (auto record = mapGoogleEvent(calendar, item, account.id)) {
          changes.records.push_back(std::move(*record));
        } else if (!changes.isFullRead) {
          if (auto id = googleCancelledEventId(calendar, item, account.id)) {
            changes.deletedIds.insert(std::move(*id));
          }
          // Independent of the lookup above: a cancelled event with the plain id "abc" lands in
          // both sets, while a cancelled occurrence such as "abc_20240501" lands only in
          // deletedIds.
          if (auto series = googleCancelledSeriesId(item)) {
            changes.cancelledSeriesKeys.insert(account.id + "|" + calendar.id + "|" + *series);
          }
        }
      }
    }
    std::string next = trimmedText(*page, "nextSyncToken");
    // Overwritten on every page, so the value of the last page is the one that counts; Google
    // sends the sync token there.
    changes.nextSyncToken = next.empty() ? std::nullopt : std::optional(std::move(next));
    pageToken = trimmedText(*page, "nextPageToken");
    if (pageToken.empty()) break;
  }
  co_return changes;
}

Task<GoogleCalendarChanges> GoogleCalendarApi::readCalendar(const LinkedCalendarAccount& account,
                                                            const LinkedCalendar& calendar,
                                                            DateTime innerStart, DateTime innerEnd,
                                                            DateTime readStart,
                                                            DateTime readEnd) const {
  if (calendar.canSyncIncrementally(innerStart, innerEnd)) {
    try {
      // Only the expired cursor is caught. A 401 or another failure passes through to the caller
      // without a second read.
      co_return co_await fetchEvents(account, calendar, readStart, readEnd, calendar.syncToken);
    } catch (const GoogleExpiredSyncTokenException&) {
      // Read in full below.
    }
  }
  // Placed after the handler because C++ does not allow co_await inside a catch block. The empty
  // token makes this a full read over the read window, not the inner one.
  co_return co_await fetchEvents(account, calendar, readStart, readEnd, std::string());
}

// Makes one request and returns the raw answer. An empty pageToken asks for the first page;
// checking the status and going on to the next page is up to the caller.
Task<GoogleAnswer> GoogleCalendarApi::calendarListPage(const std::string& accessToken,
                                                       const std::string& pageToken) const {
  std::vector<std::pair<std::string, std::string>> query;
  if (!pageToken.empty()) query.emplace_back("pageToken", pageToken);
  std::string url = uri({"users", "me", "calendarList"}, query);
  co_return co_await send("GET", std::move(url), accessToken);
}

std::optional<ImportedCalendarEventRecord> mapGoogleEvent(const LinkedCalendar& calendar,
                                                          const OrderedJson& event,
                                                          const std::string& accountId) {
  if (!event.is_object() || isCancelled(event)) return std::nullopt;
  const std::string eventId = trimmedText(event, "id");
  if (eventId.empty()) return std::nullopt;
  const auto startPart = event.find("start");
  const auto endPart = event.find("end");
  if (startPart == event.end() || endPart == event.end() || !startPart->is_object() ||
      !endPart->is_object()) {
    return std::nullopt;
  }
  // The start alone decides whether the event is all-day; the end is then read the same way.
  const bool isAllDay = !trimmedText(*startPart, "date").empty();
  const std::optional<DateTime> parsedStart = parseGoogleDateTime(*startPart);
  const std::optional<DateTime> parsedEnd = parseGoogleDateTime(*endPart);
  if (!parsedStart || !parsedEnd) return std::nullopt;

  ImportedCalendarEventRecord record;
  try {
    if (isAllDay) {
      record.startAt = localMidnightOf(*parsedStart);
      record.endAt = normalizeAllDayEnd(record.startAt, *parsedEnd);
    } else {
      record.startAt = *parsedStart;
      record.endAt = *parsedEnd;
    }
  } catch (const std::range_error&) {
    return std::nullopt;
  }
  // Matters for timed events, since normalizeAllDayEnd already yields a later end: a meeting from
  // 10:00 to 10:00 gives no record.
  if (!record.endAt.isAfter(record.startAt)) return std::nullopt;
  record.isAllDay = isAllDay;

  if (const auto reminders = event.find("reminders");
      reminders != event.end() && reminders->is_object()) {
    if (const auto overrides = reminders->find("overrides");
        overrides != reminders->end() && overrides->is_array()) {
      for (const OrderedJson& item : *overrides) {
        if (!item.is_object()) continue;
        const auto minutes = item.find("minutes");
        if (minutes == item.end() || !minutes->is_number()) continue;
        const double value = minutes->get<double>();
        // The negated comparison rejects NaN along with negative numbers, and the upper limit
        // keeps llround well inside int64_t. A value of 10.5 is stored as 11.
        if (!(value >= 0) || value > 1e12) continue;
        record.reminderMinutes.push_back(static_cast<int64_t>(std::llround(value)));
      }
      std::sort(record.reminderMinutes.begin(), record.reminderMinutes.end());
    }
  }
  if (const auto attendees = event.find("attendees");
      attendees != event.end() && attendees->is_array()) {
    for (const OrderedJson& attendee : *attendees) {
      std::string email = toLowerCase(trimmedText(attendee, "email"));
      if (!email.empty()) record.participantEmails.push_back(std::move(email));
    }
    // std::unique removes only adjacent repeats, so the list must be sorted first. Lower-casing
    // above makes addresses that differ only in case count as one.
    std::sort(record.participantEmails.begin(), record.participantEmails.end());
    record.participantEmails.erase(
        std::unique(record.participantEmails.begin(), record.participantEmails.end()),
        record.participantEmails.end());
  }
  // The names cross over: Google's "summary" is the record's name, and Google's "location" is the
  // record's summary. buildGoogleEventPayload applies the reverse, so the two must change
  // together.
  record.name = trimmedText(event, "summary");
  if (record.name.empty()) record.name = calendar.name;
  record.summary = trimmedText(event, "location");
  record.description = trimmedText(event, "description");
  record.meetingUrl = googleMeetingUrl(event);
  // Built from the same three parts as in googleCancelledEventId, so a later cancellation yields
  // the id stored here.
  record.externalId = calendarExternalEventId(accountId, calendar.id, eventId);
  record.accountId = accountId;
  record.calendarId = calendar.id;
  record.sourceEventId = eventId;
  return record;
}

// The first non-empty link wins: hangoutLink, then source.url, then the first conference entry
// with a uri. buildGoogleEventPayload writes the meeting link to source.url, so it is read back
// from there when there is no hangoutLink.
std::string googleMeetingUrl(const OrderedJson& event) {
  if (std::string link = trimmedText(event, "hangoutLink"); !link.empty()) return link;
  if (const auto source = event.find("source"); source != event.end()) {
    if (std::string url = trimmedText(*source, "url"); !url.empty()) return url;
  }
  if (const auto conference = event.find("conferenceData");
      conference != event.end() && conference->is_object()) {
    if (const auto entries = conference->find("entryPoints");
        entries != conference->end() && entries->is_array()) {
      for (const OrderedJson& entry : *entries) {
        if (std::string uri = trimmedText(entry, "uri"); !uri.empty()) return uri;
      }
    }
  }
  return {};
}

std::optional<std::string> googleCancelledEventId(const LinkedCalendar& calendar,
                                                  const OrderedJson& event,
                                                  const std::string& accountId) {
  if (!isCancelled(event)) return std::nullopt;
  const std::string id = trimmedText(event, "id");
  if (id.empty()) return std::nullopt;
  return calendarExternalEventId(accountId, calendar.id, id);
}

// Tells the end of a whole series from the loss of one occurrence. A non-empty recurrence list
// marks the series itself. Without one, the id counts only if there is no recurringEventId and no
// underscore: "abc" is returned, "abc_20240501T090000Z" is not.
std::optional<std::string> googleCancelledSeriesId(const OrderedJson& event) {
  if (!isCancelled(event)) return std::nullopt;
  const std::string id = trimmedText(event, "id");
  if (id.empty()) return std::nullopt;
  const auto recurrence = event.find("recurrence");
  if (recurrence != event.end() && recurrence->is_array() && !recurrence->empty()) return id;
  if (trimmedText(event, "recurringEventId").empty() && id.find('_') == std::string::npos) {
    return id;
  }
  return std::nullopt;
}

std::string formatGoogleAllDayDate(const DateTime& value) {
  // The local date can differ from the UTC one: 22:30 UTC on 1 May is written as 2 May in a zone
  // two hours ahead.
  const DateTimeFields f = value.toLocal().fields();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", f.year, f.month, f.day);
  return text;
}

std::string formatGoogleInstant(const DateTime& value) {
  return DateTime::fromMillisecondsSinceEpoch(value.millisecondsSinceEpoch(), true)
      .toIso8601String();
}

// In a patch, Google leaves a missing key as it is stored and clears a null one. Every field the
// user may have emptied must therefore be sent explicitly when forPatch is set.
OrderedJson buildGoogleEventPayload(const GoogleEventFields& event, bool forPatch) {
  OrderedJson body = OrderedJson::object();
  body["summary"] = std::string(trimUnicode(event.name));
  auto optionalText = [&](const char* key, std::string_view value) {
    const std::string_view text = trimUnicode(value);
    if (!text.empty()) {
      body[key] = std::string(text);
    } else if (forPatch) {
      body[key] = nullptr;
    }
  };
  optionalText("location", event.summary);
  optionalText("description", event.description);
  auto when = [&](const DateTime& value) {
    OrderedJson part = OrderedJson::object();
    if (event.isAllDay) {
      part["date"] = formatGoogleAllDayDate(value);
      // Nulling the other key lets a patch switch an event between timed and all-day; otherwise
      // the stored "dateTime" would remain beside the new "date", or the reverse.
      if (forPatch) part["dateTime"] = nullptr;
    } else {
      part["dateTime"] = formatGoogleInstant(value);
      if (forPatch) part["date"] = nullptr;
    }
    return part;
  };
  body["start"] = when(event.startAt);
  body["end"] = when(event.endAt);
  OrderedJson reminders = OrderedJson::object();
  reminders["useDefault"] = false;
  // A patch sends even an empty list, which removes reminders set earlier. With useDefault false,
  // the calendar's default reminders do not apply either.
  if (!event.reminderMinutes.empty() || forPatch) {
    OrderedJson overrides = OrderedJson::array();
    for (int64_t minutes : event.reminderMinutes) {
      OrderedJson item = OrderedJson::object();
      item["method"] = "popup";
      item["minutes"] = minutes;
      overrides.push_back(std::move(item));
    }
    reminders["overrides"] = std::move(overrides);
  }
  body["reminders"] = std::move(reminders);
  if (!event.participantEmails.empty()) {
    OrderedJson attendees = OrderedJson::array();
    for (const std::string& email : event.participantEmails) {
      OrderedJson item = OrderedJson::object();
      item["email"] = std::string(trimUnicode(email));
      attendees.push_back(std::move(item));
    }
    body["attendees"] = std::move(attendees);
  } else if (forPatch) {
    body["attendees"] = nullptr;
  }
  if (const std::string_view url = trimUnicode(event.meetingUrl); !url.empty()) {
    OrderedJson source = OrderedJson::object();
    source["title"] = "Quorvel";
    source["url"] = std::string(url);
    body["source"] = std::move(source);
  } else if (forPatch) {
    body["source"] = nullptr;
  }
  return body;
}

LinkedCalendar calendarWithSyncState(const LinkedCalendar& calendar,
                                     const GoogleCalendarChanges& changes,
                                     const DateTime& readStart, const DateTime& readEnd) {
  const std::string token(trimUnicode(changes.nextSyncToken.value_or("")));
  // Without a new cursor the old one must not survive. A calendar that had none is returned as it
  // is.
  if (token.empty()) {
    if (calendar.syncToken.empty()) return calendar;
    return calendar.copyWith({.clearSyncState = true});
  }
  // A full read ties the cursor to the window just read. An incremental read continues the earlier
  // cursor, so the window stays the one of the last full read, even if readStart and readEnd have
  // since moved on.
  const std::optional<DateTime> start = changes.isFullRead ? readStart : calendar.syncWindowStart;
  const std::optional<DateTime> end = changes.isFullRead ? readEnd : calendar.syncWindowEnd;
  const auto same = [](const std::optional<DateTime>& a, const std::optional<DateTime>& b) {
    // Two absent bounds are equal, and one absent bound differs from a present one. The first test
    // ensures that b has a value whenever a is dereferenced.
    return a.has_value() == b.has_value() && (!a || a->isAtSameMomentAs(*b));
  };
  if (token == calendar.syncToken && same(start, calendar.syncWindowStart) &&
      same(end, calendar.syncWindowEnd)) {
    return calendar;
  }
  LinkedCalendar next = calendar;
  next.syncToken = token;
  next.syncWindowStart = start;
  next.syncWindowEnd = end;
  return next;
}

}  // namespace quorvel
