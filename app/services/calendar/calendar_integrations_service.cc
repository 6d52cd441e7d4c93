#include "app/services/calendar/calendar_integrations_service.h"

#include <set>
#include <utility>

#include "app/common/text/unicode_text.h"
#include "app/repositories/events/events_repository.h"
#include "app/services/calendar/ical_event_mapping.h"
#include "app/services/calendar/ical_feed_subscription.h"
#include "app/services/http/http_client.h"

namespace quorvel {

namespace {

ImportedCalendarEventRecord recordOf(EventItem&& event) {
  ImportedCalendarEventRecord record;
  record.externalId = std::move(event.id);
  record.name = std::move(event.name);
  record.summary = std::move(event.summary);
  record.description = std::move(event.description);
  record.startAt = event.startAt;
  record.endAt = event.endAt;
  record.isAllDay = event.isAllDay;
  record.reminderMinutes = std::move(event.reminderMinutes);
  record.participantEmails = std::move(event.participantEmails);
  record.meetingUrl = std::move(event.meetingUrl);
  record.accountId = std::move(event.sourceProvider);
  record.calendarId = std::move(event.sourceCalendarId);
  record.sourceEventId = std::move(event.sourceEventId);
  return record;
}

}  // namespace

CalendarIntegrationsService::CalendarIntegrationsService(std::shared_ptr<HttpClient> client,
                                                         IcalFeedReadOptions feedOptions)
    : client_(std::move(client)), feedOptions_(std::move(feedOptions)) {}

std::shared_ptr<HttpClient> CalendarIntegrationsService::client() const {
  return client_ ? client_ : createHttpClient();
}

Task<LinkedCalendarSyncResult> CalendarIntegrationsService::syncLinkedCalendars(
    CalendarAccountList accounts, EventsRepository& repository) {
  const DateTime now = DateTime::now();
  const auto [readStart, readEnd] = linkedCalendarReadWindow(now);
  const DateTime local = now.toLocal();
  const DateTime day = DateTime::local(local.year(), local.month(), local.day());

  LinkedCalendarSyncResult result;
  std::vector<ImportedCalendarEventRecord> records;
  std::set<std::string> scopes;
  size_t selected = 0;
  size_t read = 0;
  for (const auto& account : accounts) {
    if (!account || !account->hasLocalCredentials()) continue;
    for (const LinkedCalendar& calendar : account->calendars) {
      if (!calendar.isSelected) continue;
      ++selected;
      if (account->providerKind != kCalendarProviderIcal) continue;
      try {
        const std::string text =
            co_await readIcalFeed(client(), std::string(trimUnicode(account->iCalendarUrl)),
                                  readStart, readEnd, feedOptions_);
        const IcalCalendar parsed = parseICalendar(text);
        std::vector<EventItem> mapped = mapICalendarEvents(
            parsed, {account->id, calendar.id, calendar.name}, readStart, readEnd, day);
        for (EventItem& event : mapped) records.push_back(recordOf(std::move(event)));
        scopes.insert(EventsRepository::buildImportedCalendarScopeKey(account->id, calendar.id));
        ++read;
      } catch (...) {
        // A failing feed never stops the others; only the last failure is reported.
        result.failure = CalendarFailure::of(std::current_exception(), account->displayName);
      }
    }
  }
  if (selected == 0) co_return LinkedCalendarSyncResult{};
  if (read == 0 && result.failure) {
    result.status = LinkedCalendarSyncStatus::failed;
    co_return result;
  }
  const ImportedCalendarMergeResult merged =
      repository.mergeImportedCalendarSnapshot(records, scopes, readStart, readEnd, now);
  result.status = LinkedCalendarSyncStatus::success;
  result.created = merged.created;
  result.updated = merged.updated;
  result.deleted = merged.deleted;
  co_return result;
}

Task<CalendarLinkResult> CalendarIntegrationsService::addICalendarFeed(CalendarAccountList accounts,
                                                                       std::string name,
                                                                       std::string url) {
  CalendarLinkResult result;
  try {
    result.account =
        co_await quorvel::addICalendarFeed(client(), std::move(accounts), std::move(name),
                                           std::move(url), DateTime::now(), feedOptions_);
    result.status = CalendarLinkStatus::success;
  } catch (...) {
    result.status = CalendarLinkStatus::failed;
    result.failure = CalendarFailure::of(std::current_exception());
  }
  co_return result;
}

}  // namespace quorvel
