/*
 * Builds the account record for a linked iCalendar feed, once a trial download and parse have
 * succeeded. The record's id is derived from the address, so adding a known address again yields
 * an updated record that keeps the earlier choices. Nothing is stored here: the caller receives
 * the record, and the accounts passed in stay unchanged.
 */
#include "app/services/calendar/ical_feed_subscription.h"

#include <chrono>

#include "app/common/text/unicode_text.h"
#include "app/services/calendar/calendar_digest.h"

namespace quorvel {

// Counting from local midnight gives every read on the same local day the same bounds: 210 days
// back and 395 ahead.
std::pair<DateTime, DateTime> linkedCalendarReadWindow(const DateTime& now) {
  const DateTime local = now.toLocal();
  const DateTime midnight = DateTime::local(local.year(), local.month(), local.day());
  return {midnight.subtract(std::chrono::hours(24 * 210)),
          midnight.add(std::chrono::hours(24 * 395))};
}

Task<LinkedCalendarAccount> addICalendarFeed(
    std::shared_ptr<HttpClient> client,
    std::vector<std::shared_ptr<const LinkedCalendarAccount>> accounts, std::string name,
    std::string url, DateTime now, IcalFeedReadOptions options) {
  const IcalFeedAddress address = checkIcalFeedUrl(url, options.allowLoopbackHttp);
  const auto [readStart, readEnd] = linkedCalendarReadWindow(now);
  // The parse only proves that the address serves a calendar.
  parseICalendar(co_await readIcalFeed(client, address.url, readStart, readEnd, options));

  // Lower-casing applies to the id alone, so addresses differing only in letter case share one
  // account, while the request and iCalendarUrl keep the case as typed.
  const std::string id = "ical:" + calendarSha1Hex(toLowerCase(address.url));
  const LinkedCalendarAccount* existing = nullptr;
  for (const auto& account : accounts) {
    if (account && account->id == id) existing = account.get();
  }
  // Null when the account is new or has no calendars; the defaults below then apply.
  const LinkedCalendar* existingCalendar =
      existing != nullptr && !existing->calendars.empty() ? &existing->calendars.front() : nullptr;

  std::string displayName(trimUnicode(name));
  // The typed name wins, then the earlier one, then the last path segment, and finally the host.
  if (displayName.empty() && existing != nullptr) displayName = existing->displayName;
  if (displayName.empty()) displayName = address.lastPathSegment;
  if (displayName.empty()) displayName = address.host;

  LinkedCalendarAccount account;
  account.id = id;
  account.providerKind = kCalendarProviderIcal;
  account.displayName = displayName;
  account.accountLabel = address.host;
  account.iCalendarUrl = address.url;
  LinkedCalendar calendar;
  calendar.id = "feed";
  calendar.name = displayName;
  calendar.isSelected = existingCalendar != nullptr ? existingCalendar->isSelected : true;
  calendar.supportsWrite = false;
  // An earlier calendar without a colour also gets the default derived from the id.
  calendar.colorKey = existingCalendar != nullptr && existingCalendar->colorKey
                          ? existingCalendar->colorKey
                          : std::optional<int64_t>(calendarDefaultColorKey(id));
  calendar.isPrimary = true;
  account.calendars = {calendar};
  account.createdAt = existing != nullptr ? existing->createdAt : now;
  account.updatedAt = now;
  co_return account;
}

}  // namespace quorvel
