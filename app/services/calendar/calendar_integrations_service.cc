/*
 * Runs the calendar work that needs the network: sync passes, linking Google accounts, adding
 * feeds and writing events to Google. A sync pass reads the accounts one by one into a
 * PassAccumulator and touches the store only at the end, after a last cancellation check. Linking
 * goes from a sign-in through the paged calendar list to a fresh account value, while event writes
 * share a single request path. Accounts are handled as copies, so refreshed tokens, new sync state
 * and lost authorization reach the caller only through the returned results, and the caller has to
 * store them.
 */
#include "app/services/calendar/calendar_integrations_service.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <utility>

#include "app/common/text/unicode_text.h"
#include "app/services/calendar/calendar_digest.h"
#include "app/services/calendar/google/google_errors.h"
#include "app/services/calendar/ical_event_mapping.h"
#include "app/services/calendar/ical_feed_subscription.h"
#include "app/services/http/http_client.h"

namespace quorvel {

namespace {

// Takes over an event mapped from a feed. The event's id becomes the record's externalId and its
// sourceProvider the accountId; the strings are moved out, so the caller must not read the event
// afterwards.
ImportedCalendarEventRecord recordOf(EventItem&& event) {
  ImportedCalendarEventRecord record;
  record.externalId = std::move(event.id);
  copyEventContent(event, record);
  record.accountId = std::move(event.sourceProvider);
  record.calendarId = std::move(event.sourceCalendarId);
  record.sourceEventId = std::move(event.sourceEventId);
  return record;
}

}  // namespace

namespace {

// Wraps the relay in sign-in options as one expression, which the constructor's initializer list
// needs.
DesktopGoogleAuthOptions desktopSignIn(std::shared_ptr<GoogleTokenRelay> relay) {
  DesktopGoogleAuthOptions options;
  options.relay = std::move(relay);
  return options;
}

}  // namespace

// The initializers build on each other: the default relay uses client_, and the default sign-in
// uses relay_. Members are initialized in the order the class declares them, so moving those
// fields there would hand over empty pointers. They read the members, not the parameters, because
// the parameters have been moved from by then.
CalendarIntegrationsService::CalendarIntegrationsService(std::shared_ptr<HttpClient> client,
                                                         IcalFeedReadOptions feedOptions,
                                                         GoogleCalendarSettings google)
    : client_(std::move(client)),
      feedOptions_(std::move(feedOptions)),
      relay_(google.relay ? std::move(google.relay) : std::make_shared<GoogleTokenRelay>(client_)),
      auth_(google.auth ? std::move(google.auth)
                        : std::shared_ptr<GoogleCalendarAuthService>(
                              createGoogleCalendarAuthService(desktopSignIn(relay_)))),
      google_(client_, std::move(google.apiBaseUrl)) {}

// The fallback client is fetched again at each call and not kept. Feed reads and new subscriptions
// come through here, while the relay and the Google API were given client_ as it is.
std::shared_ptr<HttpClient> CalendarIntegrationsService::client() const {
  return client_ ? client_ : createHttpClient();
}

namespace {

// Tells whether a refresh really changed anything. Expiry times are compared as moments, so the
// same instant in another time zone counts as equal, and two missing expiries match while one
// missing does not.
bool sameCredentials(const LinkedCalendarAccount& a, const LinkedCalendarAccount& b) {
  const bool sameExpiry =
      a.accessTokenExpiresAt.has_value() == b.accessTokenExpiresAt.has_value() &&
      (!a.accessTokenExpiresAt ||
       a.accessTokenExpiresAt->isAtSameMomentAs(*b.accessTokenExpiresAt));
  return a.accessToken == b.accessToken && a.refreshToken == b.refreshToken && sameExpiry;
}

// What one pass gathers before it merges.
struct PassAccumulator {
  // Calendars read whole go into the full pair, incremental answers into the other three fields,
  // because the store merges the two in different ways.
  std::vector<ImportedCalendarEventRecord> fullRecords;
  // A scope names one calendar of one account. It is entered even when the calendar gave no
  // records, which sets an empty calendar apart from one that was not read.
  std::set<std::string> fullScopes;
  std::vector<ImportedCalendarEventRecord> changeRecords;
  std::set<std::string> deletedIds;
  std::set<std::string> cancelledSeriesKeys;
};

}  // namespace

// One failing calendar does not fail the pass: errors are kept in result.failure, the last one
// winning, and the status is settled only after all accounts were tried. Cancellation is the
// exception and leaves the pass at once.
Task<LinkedCalendarSyncResult> CalendarIntegrationsService::syncLinkedCalendars(
    CalendarAccountList accounts, ImportedEventsStore& store, CancellationToken cancel) {
  const DateTime now = DateTime::now();
  const auto [readStart, readEnd] = linkedCalendarReadWindow(now);
  // The inner window is the read window less 30 days at either end: 1 January to 31 December gives
  // 31 January to 1 December. Google reads get both windows, feeds only the outer one.
  const std::chrono::hours widening(24 * 30);
  const DateTime innerStart = readStart.add(widening);
  const DateTime innerEnd = readEnd.subtract(widening);
  const DateTime local = now.toLocal();
  // Midnight at the start of today in local time, so near midnight the day can differ from the UTC
  // one.
  const DateTime day = DateTime::local(local.year(), local.month(), local.day());

  LinkedCalendarSyncResult result;
  PassAccumulator gathered;
  size_t selected = 0;
  size_t read = 0;
  for (const auto& account : accounts) {
    // Accounts without credentials on this device are passed over before their calendars are
    // counted, so a list of nothing else ends as skipped, not as failed.
    if (!account || !account->hasLocalCredentials()) continue;
    std::vector<LinkedCalendar> due;
    for (const LinkedCalendar& calendar : account->calendars) {
      if (calendar.isSelected) due.push_back(calendar);
    }
    if (due.empty()) continue;
    selected += due.size();
    cancel.throwIfCancelled();
    if (account->providerKind == kCalendarProviderGoogle) {
      // The caller's account is const and shared, so tokens and sync state change in this copy. It
      // is reported only if something did change.
      LinkedCalendarAccount working = *account;
      bool changed = false;
      std::optional<std::string> lost;
      // This try spans all calendars of the account: the first error that gets out ends the
      // account's remaining reads, while records gathered from its earlier calendars stay in the
      // pass.
      try {
        working = co_await relay_->ensureFreshAccessToken(working);
        changed = !sameCredentials(working, *account);
        for (const LinkedCalendar& calendar : due) {
          cancel.throwIfCancelled();
          GoogleCalendarChanges changes;
          // C++ does not allow co_await inside a catch handler, so the handler only sets this flag
          // and the second read happens after it.
          bool unauthorized = false;
          try {
            changes = co_await google_.readCalendar(working, calendar, innerStart, innerEnd,
                                                    readStart, readEnd);
          } catch (const GoogleUnauthorizedException&) {
            unauthorized = true;
          }
          if (unauthorized) {
            // The token may have been revoked before its time: one forced refresh, one more read.
            working.accessTokenExpiresAt.reset();
            working = co_await relay_->ensureFreshAccessToken(working);
            changed = true;
            cancel.throwIfCancelled();
            // A second unauthorized answer is not caught here; it goes to the handlers around the
            // whole account, so there is no endless retry.
            changes = co_await google_.readCalendar(working, calendar, innerStart, innerEnd,
                                                    readStart, readEnd);
          }
          // A full read stands for everything in its scope. An incremental one holds only
          // differences and must not enter fullScopes, or its few records would pass for the whole
          // calendar.
          if (changes.isFullRead) {
            gathered.fullScopes.insert(ImportedEventsStore::scopeKey(account->id, calendar.id));
            for (auto& record : changes.records) gathered.fullRecords.push_back(std::move(record));
          } else {
            for (auto& record : changes.records) {
              gathered.changeRecords.push_back(std::move(record));
            }
            gathered.deletedIds.insert(changes.deletedIds.begin(), changes.deletedIds.end());
            gathered.cancelledSeriesKeys.insert(changes.cancelledSeriesKeys.begin(),
                                                changes.cancelledSeriesKeys.end());
          }
          const LinkedCalendar next = calendarWithSyncState(calendar, changes, readStart, readEnd);
          // Unchanged sync state leaves the account out of changedAccounts and spares the caller a
          // needless store. The loop runs over due, a separate copy, so writing into
          // working.calendars does not disturb it.
          if (!(next == calendar)) {
            for (LinkedCalendar& held : working.calendars) {
              if (held.id == next.id) held = next;
            }
            working.updatedAt = now;
            changed = true;
          }
          ++read;
        }
        if (changed) result.changedAccounts.push_back(working);
      } catch (const GoogleAuthorizationLostException& error) {
        lost = error.message();
      } catch (const OperationCancelled&) {
        throw;
      } catch (...) {
        result.failure = CalendarFailure::of(std::current_exception(), account->displayName);
      }
      // Authorization is gone for good, so the tokens are emptied and the moment is noted. The
      // copy starts from working and so keeps the sync state of calendars read before the loss.
      // The throw skipped the push above, so the account is reported once.
      if (lost) {
        LinkedCalendarAccount blank = working;
        blank.accessToken.clear();
        blank.refreshToken.clear();
        blank.accessTokenExpiresAt.reset();
        blank.authorizationLostAt = now;
        result.changedAccounts.push_back(std::move(blank));
        result.failure =
            CalendarFailure(CalendarFailureKind::authorizationLost, *lost, std::nullopt,
                            std::nullopt, std::nullopt, account->displayName);
      }
      continue;
    }
    if (account->providerKind != kCalendarProviderIcal) continue;
    // The pass's cancellation token goes into a copy, because feedOptions_ is shared by all calls
    // on this service.
    IcalFeedReadOptions feedOptions = feedOptions_;
    feedOptions.cancellation = cancel;
    for (const LinkedCalendar& calendar : due) {
      try {
        const std::string text =
            co_await readIcalFeed(client(), std::string(trimUnicode(account->iCalendarUrl)),
                                  readStart, readEnd, feedOptions);
        const IcalCalendar parsed = parseICalendar(text);
        std::vector<EventItem> mapped = mapICalendarEvents(
            parsed, {account->id, calendar.id, calendar.name}, readStart, readEnd, day);
        for (EventItem& event : mapped) gathered.fullRecords.push_back(recordOf(std::move(event)));
        // Entered only once reading, parsing and mapping have all worked. Entered earlier, a
        // broken feed would count as read whole with no events.
        gathered.fullScopes.insert(ImportedEventsStore::scopeKey(account->id, calendar.id));
        ++read;
      } catch (const OperationCancelled&) {
        throw;
      } catch (...) {
        // A failing feed never stops the others; only the last failure is reported.
        result.failure = CalendarFailure::of(std::current_exception(), account->displayName);
      }
    }
  }
  // A late answer of a pass nobody waits for any more must not overwrite a newer pass's events.
  cancel.throwIfCancelled();
  // Nothing was due: the default result has the status skipped and zero counts.
  if (selected == 0) co_return LinkedCalendarSyncResult{};
  // Failed means that nothing at all could be read. With three calendars read and a fourth
  // failing, the pass goes on to merge and returns success with the failure attached.
  if (read == 0 && result.failure) {
    result.status = LinkedCalendarSyncStatus::failed;
    co_return result;
  }
  // No co_await stands between the cancellation check and the end, so this coroutine does not
  // suspend between the two store updates. The counts of both are added up: 4 created by the full
  // merge and 1 by the changes give 5.
  const ImportedCalendarMergeResult merged = store.mergeImportedCalendarSnapshot(
      gathered.fullRecords, gathered.fullScopes, readStart, readEnd, now);
  const ImportedCalendarMergeResult changed = store.applyImportedCalendarChanges(
      gathered.changeRecords, gathered.deletedIds, gathered.cancelledSeriesKeys, now);
  result.status = LinkedCalendarSyncStatus::success;
  result.created = merged.created + changed.created;
  result.updated = merged.updated + changed.updated;
  result.deleted = merged.deleted + changed.deleted;
  co_return result;
}

CalendarLinkResult calendarLinkResultOf(const GoogleOAuthResult& signIn) {
  CalendarLinkResult result;
  switch (signIn.status) {
    case GoogleOAuthStatus::redirected:
      result.status = CalendarLinkStatus::redirected;
      break;
    case GoogleOAuthStatus::cancelled:
      result.status = CalendarLinkStatus::cancelled;
      break;
    case GoogleOAuthStatus::configurationMissing:
      result.status = CalendarLinkStatus::configurationMissing;
      break;
    case GoogleOAuthStatus::accountRequired:
      result.status = CalendarLinkStatus::accountRequired;
      break;
    // Both callers handle a success with tokens themselves, so a success that gets here came
    // without tokens and is treated as failed.
    case GoogleOAuthStatus::success:
    case GoogleOAuthStatus::failed:
      result.status = CalendarLinkStatus::failed;
      result.failure = CalendarFailure(
          CalendarFailureKind::refused,
          signIn.error && !signIn.error->empty() ? *signIn.error : "Google sign-in failed.",
          CalendarFailureReason::googleSignInFailed);
      break;
  }
  return result;
}

Task<CalendarLinkResult> CalendarIntegrationsService::linkGoogleAccount(
    CalendarAccountList accounts) {
  GoogleOAuthResult signIn;
  try {
    signIn = co_await auth_->authenticate();
  } catch (const std::exception& error) {
    // A thrown error takes the same way as a reported one: its text ends up as the message of a
    // googleSignInFailed failure.
    signIn = {GoogleOAuthStatus::failed, std::nullopt, error.what()};
  }
  if (signIn.status == GoogleOAuthStatus::success && signIn.tokens) {
    co_return co_await buildGoogleAccount(std::move(*signIn.tokens), std::move(accounts));
  }
  co_return calendarLinkResultOf(signIn);
}

Task<std::optional<CalendarLinkResult>>
CalendarIntegrationsService::completePendingGoogleLinkIfPresent(CalendarAccountList accounts) {
  std::optional<GoogleOAuthResult> signIn =
      co_await auth_->completePendingAuthenticationIfPresent();
  // An empty answer means that no sign-in was waiting, which is not a failure; the caller gets
  // nullopt and no result to show.
  if (!signIn) co_return std::nullopt;
  if (signIn->status == GoogleOAuthStatus::success && signIn->tokens) {
    co_return co_await buildGoogleAccount(std::move(*signIn->tokens), std::move(accounts));
  }
  co_return calendarLinkResultOf(*signIn);
}

namespace {

// A calendar list is a few pages at most; a server that never stops paging is not followed.
constexpr int kMaxCalendarListPages = 100;

// The user's own title for a calendar wins over the shared one. A value that is not a string is
// passed over, and with neither the title is empty.
std::string titleOf(const OrderedJson& item) {
  for (const char* key : {"summaryOverride", "summary"}) {
    const auto value = item.find(key);
    if (value != item.end() && value->is_string()) return value->get<std::string>();
  }
  return {};
}

// Only a JSON boolean true counts; a missing key or the string "true" does not.
bool isPrimary(const OrderedJson& item) {
  const auto value = item.find("primary");
  return value != item.end() && value->is_boolean() && value->get<bool>();
}

std::string trimmedId(const OrderedJson& item) {
  const auto value = item.find("id");
  if (value == item.end() || !value->is_string()) return {};
  return std::string(trimUnicode(value->get<std::string>()));
}

// The status is not set because a CalendarLinkResult starts as failed.
CalendarLinkResult linkFailure(std::string message, CalendarFailureReason reason) {
  CalendarLinkResult result;
  result.failure = CalendarFailure(CalendarFailureKind::refused, std::move(message), reason);
  return result;
}

}  // namespace

// Gathers the complete calendar list before building anything, so an error on a later page gives a
// failed result and not an account with half its calendars. An account already in the list under
// the same id hands on its creation time and the user's choices.
Task<CalendarLinkResult> CalendarIntegrationsService::buildGoogleAccount(
    GoogleOAuthTokens tokens, CalendarAccountList accounts) {
  try {
    std::vector<OrderedJson> items;
    // Empty asks for the first page; after that it holds the token of the next one.
    std::string pageToken;
    for (int page = 0; page < kMaxCalendarListPages; ++page) {
      const GoogleAnswer answer = co_await google_.calendarListPage(tokens.accessToken, pageToken);
      if (answer.status < 200 || answer.status > 299) {
        CalendarLinkResult refused;
        refused.failure = googleRefusal(answer.status, answer.body);
        co_return refused;
      }
      const std::optional<OrderedJson> json = tryParseJson(answer.body);
      if (!json || !json->is_object()) {
        co_return linkFailure("Google Calendar returned an invalid response.",
                              CalendarFailureReason::googleInvalidResponse);
      }
      // A page with no items, or with null, counts as empty and paging goes on. Any other type
      // throws and becomes a failed result in the handler at the end.
      if (const auto list = json->find("items"); list != json->end() && !list->is_null()) {
        if (!list->is_array()) throw std::runtime_error("The Google calendar list is not a list.");
        for (const OrderedJson& item : *list) {
          if (!item.is_object()) throw std::runtime_error("A Google calendar is not an object.");
          items.push_back(item);
        }
      }
      // A missing, non-string or blank token marks the last page.
      const auto next = json->find("nextPageToken");
      pageToken = next != json->end() && next->is_string()
                      ? std::string(trimUnicode(next->get<std::string>()))
                      : std::string();
      if (pageToken.empty()) break;
    }
    if (items.empty()) {
      co_return linkFailure("No Google calendars were found for this account.",
                            CalendarFailureReason::googleNoCalendars);
    }
    // Puts the primary calendar first and the others by title without regard to case. This is the
    // order of the account's calendars, and its first entry names the account if none is primary.
    // Equal titles keep Google's order.
    std::stable_sort(items.begin(), items.end(), [](const OrderedJson& a, const OrderedJson& b) {
      if (isPrimary(a) != isPrimary(b)) return isPrimary(a);
      return toLowerCase(titleOf(a)) < toLowerCase(titleOf(b));
    });
    const auto primary = std::find_if(items.begin(), items.end(), isPrimary);
    // The account id comes from the primary calendar's id, in lower case so that a new sign-in
    // with other capitals finds the same account: "Team" gives "google:team".
    const std::string key = toLowerCase(trimmedId(primary != items.end() ? *primary : items[0]));
    if (key.empty()) {
      co_return linkFailure("Google Calendar did not return an account identifier.",
                            CalendarFailureReason::googleInvalidResponse);
    }
    const std::string accountId = "google:" + key;
    const LinkedCalendarAccount* existing = nullptr;
    for (const auto& account : accounts) {
      if (account && account->id == accountId) {
        existing = account.get();
        break;
      }
    }
    bool anySelected = false;
    if (existing) {
      for (const LinkedCalendar& calendar : existing->calendars) {
        anySelected = anySelected || calendar.isSelected;
      }
    }
    const DateTime now = DateTime::now();
    LinkedCalendarAccount account;
    account.id = accountId;
    account.providerKind = kCalendarProviderGoogle;
    account.displayName = key;
    account.accountLabel = key;
    account.oauthClientId = tokens.clientId;
    account.accessToken = tokens.accessToken;
    account.refreshToken = tokens.refreshToken;
    account.accessTokenExpiresAt = tokens.accessTokenExpiresAt;
    // Linking again renews the account: it keeps its first creation time, while the tokens come
    // from the new sign-in.
    account.createdAt = existing ? existing->createdAt : now;
    account.updatedAt = now;
    account.version = 1;
    for (const OrderedJson& item : items) {
      LinkedCalendar calendar;
      calendar.id = trimmedId(item);
      calendar.name = std::string(trimUnicode(titleOf(item)));
      if (calendar.name.empty()) calendar.name = calendar.id;
      calendar.isPrimary = isPrimary(item);
      const auto role = item.find("accessRole");
      const std::string access = role != item.end() && role->is_string()
                                     ? toLowerCase(trimUnicode(role->get<std::string>()))
                                     : std::string();
      // Other roles, or none, leave the calendar read-only, and writeEvent then turns down writes
      // without sending a request.
      calendar.supportsWrite = access == "owner" || access == "writer" || access == "editor";
      // Of a calendar already known only the selection and the colour are carried over; everything
      // else is built anew from Google's answer.
      const LinkedCalendar* known = nullptr;
      if (existing) {
        for (const LinkedCalendar& held : existing->calendars) {
          if (held.id == calendar.id) known = &held;
        }
      }
      // A known calendar keeps its choice, selected or not. A new one starts selected only if it
      // is primary and the account had no selected calendar before, so a first link selects just
      // the primary one.
      calendar.isSelected = known ? known->isSelected : (!anySelected && calendar.isPrimary);
      calendar.colorKey =
          known && known->colorKey
              ? known->colorKey
              : std::optional(calendarDefaultColorKey(accountId + ":" + calendar.id));
      account.calendars.push_back(std::move(calendar));
    }
    CalendarLinkResult result;
    result.status = CalendarLinkStatus::success;
    result.account = std::move(account);
    co_return result;
  } catch (...) {
    CalendarLinkResult failed;
    failed.failure = CalendarFailure::of(std::current_exception());
    co_return failed;
  }
}

// The shared path of create, update and delete. A calendar that cannot be written returns as
// unsupported, the default status, before any request. The parameters are taken by value because
// the coroutine may still run after the caller's own variables are gone.
Task<ExternalCalendarMutationResult> CalendarIntegrationsService::writeEvent(
    LinkedCalendarAccount account, LinkedCalendar calendar, std::string method,
    std::vector<std::string> segments, std::optional<OrderedJson> body) {
  ExternalCalendarMutationResult result;
  if (account.providerKind != kCalendarProviderGoogle || !calendar.supportsWrite) co_return result;
  // Copied now because account is moved into the refresh below, and both failure paths need the
  // name.
  const std::string accountName = account.displayName;
  try {
    LinkedCalendarAccount fresh = co_await relay_->ensureFreshAccessToken(std::move(account));
    // Named first: a conditional inside the awaited call's arguments is destroyed twice by GCC 12.
    std::optional<std::string> text;
    if (body) text = dumpJson(*body);
    std::string url = google_.uri(segments);
    const GoogleAnswer answer =
        co_await google_.send(method, std::move(url), fresh.accessToken, std::move(text));
    // A delete has to answer exactly 204, so even a 200 counts as refused; the other methods
    // accept 200 to 299.
    const bool accepted =
        method == "DELETE" ? answer.status == 204 : answer.status >= 200 && answer.status <= 299;
    if (!accepted) {
      result.status = ExternalCalendarMutationStatus::failed;
      result.failure = googleRefusal(answer.status, answer.body, accountName);
      co_return result;
    }
    if (method != "DELETE") {
      const std::optional<OrderedJson> json = tryParseJson(answer.body);
      if (!json || !json->is_object()) {
        throw std::runtime_error("Google Calendar returned an invalid event.");
      }
      result.record = mapGoogleEvent(calendar, *json, fresh.id);
    }
    result.status = ExternalCalendarMutationStatus::success;
    // Goes back even if only the token is new, so that the caller can store the refreshed
    // credentials.
    result.account = std::move(fresh);
  } catch (...) {
    // Starts from a blank result so that nothing set before the throw goes out with the failure.
    result = ExternalCalendarMutationResult{};
    result.status = ExternalCalendarMutationStatus::failed;
    result.failure = CalendarFailure::of(std::current_exception(), accountName);
  }
  co_return result;
}

Task<ExternalCalendarMutationResult> CalendarIntegrationsService::createExternalEvent(
    LinkedCalendarAccount account, LinkedCalendar calendar, GoogleEventFields event) {
  // Built in its own statement because it copies calendar.id. Inside the call below, calendar
  // could be moved away first, as C++ does not fix the order of arguments.
  std::vector<std::string> segments = {"calendars", calendar.id, "events"};
  co_return co_await writeEvent(std::move(account), std::move(calendar), "POST",
                                std::move(segments), buildGoogleEventPayload(event, false));
}

namespace {

GoogleEventFields fieldsOf(const EventItem& event) {
  GoogleEventFields fields;
  copyEventContent(event, fields);
  return fields;
}

}  // namespace

Task<ExternalCalendarMutationResult> CalendarIntegrationsService::updateExternalEvent(
    LinkedCalendarAccount account, LinkedCalendar calendar, EventItem event) {
  // The event is addressed by sourceEventId, its id at Google, not by the item's own id.
  std::vector<std::string> segments = {"calendars", calendar.id, "events", event.sourceEventId};
  co_return co_await writeEvent(std::move(account), std::move(calendar), "PATCH",
                                std::move(segments),
                                buildGoogleEventPayload(fieldsOf(event), true));
}

Task<ExternalCalendarMutationResult> CalendarIntegrationsService::deleteExternalEvent(
    LinkedCalendarAccount account, LinkedCalendar calendar, EventItem event) {
  std::vector<std::string> segments = {"calendars", calendar.id, "events", event.sourceEventId};
  // A delete sends no body, and its success carries no record.
  co_return co_await writeEvent(std::move(account), std::move(calendar), "DELETE",
                                std::move(segments), std::nullopt);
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
    // The account is assigned only when the subscription returns, so a failed result has none.
    result.status = CalendarLinkStatus::failed;
    result.failure = CalendarFailure::of(std::current_exception());
  }
  co_return result;
}

}  // namespace quorvel
