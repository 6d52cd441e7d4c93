// The linked calendars of the events holder: their accounts, the passes that read them (one at a
// time, within a time limit) and the writes of their settings.
#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "app/common/async/delay.h"
#include "app/common/async/spawn.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/events/events_provider.h"

namespace quorvel {

// One forced pass that waits for the running one, shared by all callers that asked for it
// meanwhile. The result is written before done is set, so a caller that wakes on done can read it.
struct EventsProvider::QueuedPass {
  SyncSignal done;
  LinkedCalendarSyncResult result;
};

// The pointer is borrowed from linkedAccounts_ and does not keep the account alive. replaceAccount
// and the erasing methods drop the entry behind it, so read what is needed before a co_await that
// may change the list.
const LinkedCalendarAccount* EventsProvider::accountById(const std::string& id) const {
  for (const auto& account : linkedAccounts_) {
    if (account->id == id) return account.get();
  }
  return nullptr;
}

// An account alone is not enough: it needs local credentials and at least one selected calendar.
bool EventsProvider::hasLinkedCalendars() const { return !importableScopeKeys().empty(); }

bool EventsProvider::hasCalendarsAwaitingAuthorization() const {
  return std::any_of(
      linkedAccounts_.begin(), linkedAccounts_.end(),
      [](const StoredCalendarAccount& account) { return account->needsLocalAuthorization(); });
}

// One key for each selected calendar of an account with local credentials. Callers take the set
// before and after a change and compare the two to see which calendars were gained or lost.
std::set<std::string> EventsProvider::importableScopeKeys() const {
  std::set<std::string> keys;
  for (const auto& account : linkedAccounts_) {
    if (!account->hasLocalCredentials()) continue;
    for (const LinkedCalendar& calendar : account->calendars) {
      if (calendar.isSelected) {
        keys.insert(ImportedEventsStore::scopeKey(account->id, calendar.id));
      }
    }
  }
  return keys;
}

// Builds the set of scopes to keep and hands it to the repository, so whatever is not added here
// is discarded. linkedAccounts_ must be up to date before the call.
void EventsProvider::discardUnreadableImportedEvents() {
  std::set<std::string> kept = importableScopeKeys();
  // Tokens that the keystore could not hand over at start may come back: keep their events.
  const std::set<std::string>& awaiting = accounts_->accountIdsAwaitingKeystore();
  for (const auto& account : linkedAccounts_) {
    if (!awaiting.contains(account->id)) continue;
    for (const LinkedCalendar& calendar : account->calendars) {
      if (calendar.isSelected) {
        kept.insert(ImportedEventsStore::scopeKey(account->id, calendar.id));
      }
    }
  }
  repository_->discardImportedEventsOutside(kept);
}

// The internal calendar comes first, then the selected, writable calendars of accounts readable
// here. Calendar "c2" of account "a1" gets the id "calendar::a1::c2"; this id is what the default
// target stores, so changing its form would orphan stored defaults.
std::vector<EventTarget> EventsProvider::availableEventTargets() const {
  std::vector<EventTarget> linked;
  for (const auto& account : linkedAccounts_) {
    if (!canReadLinkedAccountHere(*account)) continue;
    for (const LinkedCalendar& calendar : account->calendars) {
      if (!calendar.isSelected || !calendar.supportsWrite) continue;
      EventTarget target;
      target.id = "calendar::" + account->id + "::" + calendar.id;
      target.label = calendar.name;
      target.accountLabel = account->accountLabel;
      target.accountId = account->id;
      target.calendarId = calendar.id;
      linked.push_back(std::move(target));
    }
  }
  // Sorts by account label, then by calendar label, ignoring case. Calendars equal in both keep
  // the order of their accounts.
  std::stable_sort(linked.begin(), linked.end(), [](const EventTarget& a, const EventTarget& b) {
    const std::string accountA = toLowerCase(a.accountLabel);
    const std::string accountB = toLowerCase(b.accountLabel);
    if (accountA != accountB) return accountA < accountB;
    return toLowerCase(a.label) < toLowerCase(b.label);
  });
  EventTarget internal;
  internal.id = kInternalEventTarget;
  internal.label = "Quorvel";
  internal.isInternal = true;
  std::vector<EventTarget> targets{internal};
  targets.insert(targets.end(), linked.begin(), linked.end());
  return targets;
}

std::vector<std::string> EventsProvider::availableTargetIds() const {
  std::vector<std::string> ids;
  for (EventTarget& target : availableEventTargets()) ids.push_back(std::move(target.id));
  return ids;
}

// Events of other sources can be edited at once. A calendar event needs its account to be readable
// here and its own calendar to accept writes; whether that calendar is selected plays no part.
bool EventsProvider::canEditEvent(const EventItem& event) const {
  if (event.sourceType != kEventSourceCalendar) return true;
  const LinkedCalendarAccount* account = accountById(event.sourceProvider);
  if (account == nullptr || !canReadLinkedAccountHere(*account)) return false;
  return std::any_of(account->calendars.begin(), account->calendars.end(),
                     [&](const LinkedCalendar& calendar) {
                       return calendar.id == event.sourceCalendarId && calendar.supportsWrite;
                     });
}

// Returns copies, so the caller can move them into an awaited call while linkedAccounts_ changes
// underneath. Empty when the account is gone or the calendar is read-only.
std::optional<std::pair<LinkedCalendarAccount, LinkedCalendar>> EventsProvider::writableCalendarOf(
    const EventItem& event) const {
  const LinkedCalendarAccount* account = accountById(event.sourceProvider);
  if (account == nullptr) return std::nullopt;
  for (const LinkedCalendar& calendar : account->calendars) {
    if (calendar.id == event.sourceCalendarId && calendar.supportsWrite) {
      return std::pair(*account, calendar);
    }
  }
  return std::nullopt;
}

// Falls back to the internal calendar while the remembered target is not on offer, without
// changing defaultTargetId_ itself.
std::string EventsProvider::defaultEventTargetId() const {
  const std::vector<std::string> ids = availableTargetIds();
  return std::find(ids.begin(), ids.end(), defaultTargetId_) != ids.end() ? defaultTargetId_
                                                                          : kInternalEventTarget;
}

// An id that is not on offer is stored as the internal target, so the written preference names a
// target that existed at this moment.
void EventsProvider::setDefaultEventTargetId(std::string_view targetId) {
  const std::vector<std::string> ids = availableTargetIds();
  defaultTargetId_ = std::find(ids.begin(), ids.end(), targetId) != ids.end()
                         ? std::string(targetId)
                         : std::string(kInternalEventTarget);
  accounts_->writeDefaultTargetId(defaultTargetId_);
}

// Called after the account list changes. It writes only when the remembered target has gone;
// otherwise the two ids are equal and nothing is stored.
void EventsProvider::checkDefaultTarget() {
  if (defaultEventTargetId() != defaultTargetId_) setDefaultEventTargetId(kInternalEventTarget);
}

// Swaps in the new pointer in place of an entry with the same id, or adds it, and restores the
// order by display name. The old object is not altered, so snapshots of the list taken earlier
// still show the earlier state. The account must not be null.
void EventsProvider::replaceAccount(StoredCalendarAccount account) {
  std::erase_if(linkedAccounts_,
                [&](const StoredCalendarAccount& held) { return held->id == account->id; });
  linkedAccounts_.push_back(std::move(account));
  std::stable_sort(linkedAccounts_.begin(), linkedAccounts_.end(),
                   [](const StoredCalendarAccount& a, const StoredCalendarAccount& b) {
                     return toLowerCase(a->displayName) < toLowerCase(b->displayName);
                   });
}

// When saveAccount returns nothing, the held list stays as it was; the default target is checked
// either way, since a calendar may have lost its place among the targets.
Task<void> EventsProvider::upsertAccount(LinkedCalendarAccount account) {
  StoredCalendarAccount stored = co_await accounts_->saveAccount(std::move(account));
  if (stored) replaceAccount(std::move(stored));
  checkDefaultTarget();
}

// Stores accounts that came back changed from a calendar call. Each is paired with the same
// account as it stood when the call began, and saveDeviceState receives both. An account that was
// not in the starting list is skipped.
Task<void> EventsProvider::applyDeviceState(std::vector<LinkedCalendarAccount> changed,
                                            std::vector<StoredCalendarAccount> remembered) {
  for (LinkedCalendarAccount& ended : changed) {
    auto started = std::find_if(remembered.begin(), remembered.end(),
                                [&](const StoredCalendarAccount& a) { return a->id == ended.id; });
    if (started == remembered.end()) continue;
    StoredCalendarAccount stored = co_await accounts_->saveDeviceState(std::move(ended), **started);
    if (stored) replaceAccount(std::move(stored));
  }
  checkDefaultTarget();
}

// Runs a pass at once when none is running. During a running pass an unforced call returns an
// empty result, while forced calls share one follow-up: three forced calls made during a pass lead
// to one more pass, and all three receive its result.
Task<LinkedCalendarSyncResult> EventsProvider::syncLinkedCalendars(bool force,
                                                                   bool notifyListenersAtEnd) {
  if (!linkedPassDone_) co_return co_await runLinkedPass(force, notifyListenersAtEnd);
  if (!force) co_return LinkedCalendarSyncResult{};
  if (!queuedPass_) {
    queuedPass_ = std::make_shared<QueuedPass>();
    spawn(runQueuedPass(queuedPass_), "reading linked calendars");
  }
  // A local reference is needed because runQueuedPass clears queuedPass_ before its pass starts,
  // while the result is still to be read from here.
  std::shared_ptr<QueuedPass> queued = queuedPass_;
  SyncSignal done = queued->done;
  co_await done;
  co_return queued->result;
}

Task<void> EventsProvider::runQueuedPass(std::shared_ptr<QueuedPass> queued) {
  // A loop, because another pass may have started between the end of the awaited one and this
  // coroutine's resumption. The signal is copied first, as the finishing pass clears the member.
  while (linkedPassDone_) {
    SyncSignal running = *linkedPassDone_;
    co_await running;
  }
  // Cleared before reading starts: a forced call that arrives during this pass then queues a new
  // one and does not join a pass that may already have read its calendar.
  if (queuedPass_ == queued) queuedPass_.reset();
  queued->result = co_await runLinkedPass(true, true);
  queued->done.set();
}

namespace {

// The end of a pass or of its time limit, whichever comes first.
struct LinkedPassRace {
  // Whoever finishes first fills result or error and then sets done; a later finisher checks done
  // and leaves both alone. The waiter therefore finds exactly one outcome.
  SyncSignal done;
  std::optional<LinkedCalendarSyncResult> result;
  std::exception_ptr error;
  CancellationToken stopTimer;
  // Set at the limit: the pass stops reading and never merges what it read late.
  CancellationToken stopPass;
};

// Owns a share of the race, since the pass may go on after the limit has ended the wait. Failures
// are carried over as an exception_ptr because nobody awaits this spawned coroutine directly.
Task<void> runPassInto(std::shared_ptr<LinkedPassRace> race, Task<LinkedCalendarSyncResult> pass) {
  try {
    LinkedCalendarSyncResult result = co_await std::move(pass);
    if (!race->done.isSet()) race->result = std::move(result);
  } catch (...) {
    if (!race->done.isSet()) race->error = std::current_exception();
  }
  race->stopTimer.cancel();
  race->done.set();
}

// A pass that has already set done ends this without an error. Otherwise the limit asks the pass
// to stop and makes the waiter fail as unreachable.
Task<void> timeLimitInto(std::shared_ptr<LinkedPassRace> race) {
  co_await delay(EventsProvider::kLinkedPassTimeLimit, race->stopTimer);
  if (race->done.isSet()) co_return;
  race->stopPass.cancel();
  race->error = std::make_exception_ptr(
      CalendarFailure(CalendarFailureKind::unreachable, "The linked calendars did not answer."));
  race->done.set();
}

}  // namespace

// The single place where a pass runs; callers must have seen linkedPassDone_ empty. Failures do
// not leave it as exceptions from the reading: they are turned into a result with status failed.
Task<LinkedCalendarSyncResult> EventsProvider::runLinkedPass(bool force,
                                                             bool notifyListenersAtEnd) {
  if (!hasLinkedCalendars()) co_return LinkedCalendarSyncResult{};
  const DateTime now = DateTime::now();
  // Only an unforced call is held back. A failed pass does not move lastLinkedSyncAt_, so it does
  // not delay the next attempt.
  if (!force && lastLinkedSyncAt_ &&
      now.difference(*lastLinkedSyncAt_) <
          std::chrono::duration_cast<std::chrono::microseconds>(kLinkedPassInterval)) {
    co_return LinkedCalendarSyncResult{};
  }
  SyncSignal own;
  // Both are set before the first suspension, so a call that arrives while this one waits sees a
  // running pass.
  isSyncingLinkedCalendars_ = true;
  linkedPassDone_ = own;
  notifyListeners();

  LinkedCalendarSyncResult result;
  try {
    // A snapshot of the pointers as the pass begins. applyDeviceState needs this starting state
    // after the list may have been edited during the wait.
    const std::vector<StoredCalendarAccount> remembered = linkedAccounts_;
    const std::set<std::string> importable = importableScopeKeys();
    auto race = std::make_shared<LinkedPassRace>();
    spawn(runPassInto(race,
                      calendars_->syncLinkedCalendars(remembered, *repository_, race->stopPass)),
          "reading linked calendars");
    spawn(timeLimitInto(race), "waiting for linked calendars");
    co_await race->done;
    if (race->error) std::rethrow_exception(race->error);
    result = std::move(*race->result);
    co_await applyDeviceState(result.changedAccounts, remembered);
    if (result.status == LinkedCalendarSyncStatus::success) {
      // Compares scopes in one direction, looking for losses only. With {a, b} before and {a} now
      // the events of b are discarded; with {a, b, c} now nothing is.
      const std::set<std::string> still = importableScopeKeys();
      if (std::any_of(importable.begin(), importable.end(),
                      [&](const std::string& key) { return !still.contains(key); })) {
        discardUnreadableImportedEvents();
      }
      repository_->pruneImportedCalendarTombstones(now);
      // The time is the one taken at the start, so the interval counts from the beginning of a
      // pass, however long it took.
      lastLinkedSyncAt_ = now;
      accounts_->writeLastSyncAt(now);
    }
    RecordChanges changes = reload();
    if (notifyListenersAtEnd) notifyListeners(changes);
  } catch (...) {
    // Starts from a fresh result, so nothing gathered before the failure is returned with it.
    result = LinkedCalendarSyncResult{};
    result.status = LinkedCalendarSyncStatus::failed;
    result.failure = CalendarFailure::of(std::current_exception());
    if (notifyListenersAtEnd) notifyListeners();
  }
  // clearLocalData may have dropped the signal during the wait, and a newer pass may have put its
  // own there. Only the pass that still owns the member clears the flag.
  if (linkedPassDone_ && linkedPassDone_->sameAs(own)) {
    isSyncingLinkedCalendars_ = false;
    linkedPassDone_.reset();
  }
  // Set after the member is cleared, so a queued pass resumed by it does not take this one for
  // still running. The notification that follows lets listeners see the syncing flag go down.
  own.set();
  if (notifyListenersAtEnd) notifyListeners();
  co_return result;
}

Task<DateTime> EventsProvider::synchronizeCalendarLinks(std::string token, std::string tokenType,
                                                        std::optional<DateTime> cursor,
                                                        bool fullResync,
                                                        SyncCancellationTest isCancelled) {
  // Must be taken before the exchange, which changes the accounts. Only scopes that are new
  // afterwards start a forced pass, and the reload at the end then shows its events.
  const std::set<std::string> before = importableScopeKeys();
  DateTime next = co_await accounts_->synchronize(std::move(token), std::move(tokenType), cursor,
                                                  fullResync, std::move(isCancelled));
  linkedAccounts_ = accounts_->getAccounts();
  discardUnreadableImportedEvents();
  checkDefaultTarget();
  const std::set<std::string> after = importableScopeKeys();
  if (std::any_of(after.begin(), after.end(),
                  [&](const std::string& key) { return !before.contains(key); })) {
    co_await syncLinkedCalendars(true, false);
  }
  reloadAndNotify();
  co_return next;
}

Task<void> EventsProvider::keepLinkResult(CalendarLinkResult result) {
  // Kept even when no account came of it, so a failed link can still be picked up through
  // takePendingCalendarLinkResult.
  pendingLinkResult_ = result;
  if (result.account) {
    co_await upsertAccount(*result.account);
    co_await syncLinkedCalendars(true, false);
  }
}

Task<CalendarLinkResult> EventsProvider::addICalendarFeed(std::string name, std::string url) {
  CalendarLinkResult result =
      co_await calendars_->addICalendarFeed(linkedAccounts_, std::move(name), std::move(url));
  co_await keepLinkResult(result);
  reloadAndNotify();
  co_return result;
}

Task<CalendarLinkResult> EventsProvider::linkGoogleCalendar() {
  CalendarLinkResult result = co_await calendars_->linkGoogleAccount(linkedAccounts_);
  co_await keepLinkResult(result);
  reloadAndNotify();
  co_return result;
}

Task<void> EventsProvider::completePendingStartupLink() {
  std::optional<CalendarLinkResult> result =
      co_await calendars_->completePendingGoogleLinkIfPresent(linkedAccounts_);
  if (result) co_await keepLinkResult(std::move(*result));
  reloadAndNotify();
}

// Hands the result out once and leaves the slot empty.
std::optional<CalendarLinkResult> EventsProvider::takePendingCalendarLinkResult() {
  return std::exchange(pendingLinkResult_, std::nullopt);
}

Task<void> EventsProvider::unlinkCalendarAccount(std::string accountId) {
  const LinkedCalendarAccount* account = accountById(accountId);
  if (account == nullptr) co_return;
  // Takes the calendars of the account whether selected or not, so events left from a deselected
  // calendar are marked too. This has to happen while the account is still held.
  std::set<std::string> scopes;
  for (const LinkedCalendar& calendar : account->calendars) {
    scopes.insert(ImportedEventsStore::scopeKey(account->id, calendar.id));
  }
  repository_->markImportedEventsDeletedForScopes(scopes);
  co_await accounts_->deleteAccount(accountId);
  std::erase_if(linkedAccounts_,
                [&](const StoredCalendarAccount& held) { return held->id == accountId; });
  checkDefaultTarget();
  reloadAndNotify();
}

// No colour key removes the calendar's own colour. Colours are looked up in the account when asked
// for, so listeners are notified without reloading the events.
Task<void> EventsProvider::setLinkedCalendarColor(std::string accountId, std::string calendarId,
                                                  std::optional<int64_t> colorKey) {
  const LinkedCalendarAccount* account = accountById(accountId);
  if (account == nullptr) co_return;
  std::vector<LinkedCalendar> calendars = account->calendars;
  for (LinkedCalendar& calendar : calendars) {
    if (calendar.id == calendarId) calendar.colorKey = colorKey;
  }
  auto edited =
      account->copyWith({.calendars = std::move(calendars), .updatedAt = DateTime::now()});
  co_await upsertAccount(std::move(*edited));
  notifyListeners();
}

Task<void> EventsProvider::setLinkedCalendarSelected(std::string accountId, std::string calendarId,
                                                     bool selected) {
  const LinkedCalendarAccount* account = accountById(accountId);
  if (account == nullptr) co_return;
  std::vector<LinkedCalendar> calendars = account->calendars;
  for (LinkedCalendar& calendar : calendars) {
    if (calendar.id == calendarId) calendar.isSelected = selected;
  }
  // Read before the await, because upsertAccount may release the object that account points to.
  const bool readable = account->hasLocalCredentials();
  auto edited =
      account->copyWith({.calendars = std::move(calendars), .updatedAt = DateTime::now()});
  co_await upsertAccount(std::move(*edited));
  // Selecting reads the calendar at once if the account has credentials here; without them only
  // the choice is saved. Deselecting marks the imported events of that one calendar as deleted.
  if (selected && readable) {
    co_await syncLinkedCalendars(true, false);
  } else if (!selected) {
    repository_->markImportedEventsDeletedForScopes(
        {ImportedEventsStore::scopeKey(accountId, calendarId)});
  }
  reloadAndNotify();
}

}  // namespace quorvel
