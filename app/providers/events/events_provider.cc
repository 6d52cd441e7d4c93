#include "app/providers/events/events_provider.h"

#include <algorithm>
#include <array>

#include "app/common/async/delay.h"
#include "app/common/async/spawn.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/projects_provider.h"
#include "app/services/backend_api_service.h"
#include "app/services/preferences/preference_store.h"

namespace quorvel {

namespace {

constexpr std::array kViewModes = {
    EventViewMode::month,        EventViewMode::day,          EventViewMode::week,
    EventViewMode::year,         EventViewMode::upcomingList, EventViewMode::upcomingCards,
    EventViewMode::upcomingGrid,
};

DateTime localMidnight(const DateTime& value) {
  const DateTimeFields f = value.toLocal().fields();
  return DateTime::local(f.year, f.month, f.day);
}

DateTime today() { return localMidnight(DateTime::now()); }

// Calendar steps are made from fields, so midnights stay midnights across a change of time.
DateTime shifted(const DateTime& date, int64_t years, int64_t months, int64_t days) {
  const DateTimeFields f = date.toLocal().fields();
  return DateTime::local(f.year + years, f.month + months, f.day + days);
}

}  // namespace

std::string_view name(EventViewMode mode) {
  switch (mode) {
    case EventViewMode::month:
      return "month";
    case EventViewMode::day:
      return "day";
    case EventViewMode::week:
      return "week";
    case EventViewMode::year:
      return "year";
    case EventViewMode::upcomingList:
      return "upcomingList";
    case EventViewMode::upcomingCards:
      return "upcomingCards";
    case EventViewMode::upcomingGrid:
      return "upcomingGrid";
  }
  return "month";
}

EventsProvider::EventsProvider(std::unique_ptr<EventsRepository> repository,
                               PreferenceStore* preferences,
                               std::unique_ptr<CalendarIntegrationsRepository> accounts,
                               std::unique_ptr<CalendarIntegrationsService> calendars)
    : repository_(repository ? std::move(repository) : std::make_unique<EventsRepository>()),
      preferences_(preferences),
      accounts_(accounts ? std::move(accounts)
                         : std::make_unique<CalendarIntegrationsRepository>(repository_->store(),
                                                                            nullptr, preferences)),
      calendars_(calendars ? std::move(calendars)
                           : std::make_unique<CalendarIntegrationsService>(
                                 nullptr, IcalFeedReadOptions::forBackend(
                                              BackendApiService::configuredApiBaseUrl()))),
      selectedDate_(today()) {}

EventsProvider::~EventsProvider() { projectsConnection_.disconnect(); }

PreferenceStore& EventsProvider::preferences() const {
  return preferences_ != nullptr ? *preferences_ : preferenceStore();
}

Task<void> EventsProvider::init(bool /*completePendingCalendarLink*/) {
  // A link begun before a restart exists only where sign-in returns through the application;
  // on the desktop it finishes in the same run.
  repository_->init();
  co_await accounts_->init();
  initialized_ = true;
  linkedAccounts_ = accounts_->getAccounts();
  discardUnreadableImportedEvents();
  repository_->pruneImportedCalendarTombstones(DateTime::now());
  lastLinkedSyncAt_ = accounts_->readLastSyncAt();
  defaultTargetId_ = accounts_->readDefaultTargetId();
  RecordChanges changes = reload();
  if (auto stored = preferences().getString(kEventsViewModeKey)) {
    for (EventViewMode mode : kViewModes) {
      if (name(mode) != *stored) continue;
      viewMode_ = mode;
      viewModeRestored_ = true;
    }
  }
  notifyListeners(changes);
}

void EventsProvider::bindProjectsProvider(ProjectsProvider* projects) {
  if (projects == projects_) return;
  projectsConnection_.disconnect();
  projects_ = projects;
  if (projects_ != nullptr) {
    projectsConnection_ = projects_->addListener([this] {
      if (initialized_) reloadAndNotify();
    });
  }
  if (initialized_) reloadAndNotify();
}

void EventsProvider::reloadFromRepository() { reloadAndNotify(); }

Task<void> EventsProvider::initLocalData(InitOptions options) {
  co_await init(options.completePendingCalendarLink);
}

Task<void> EventsProvider::clearLocalData() {
  repository_->clearLocalData();
  co_await accounts_->clearLocalData();
  linkedAccounts_.clear();
  isSyncingLinkedCalendars_ = false;
  linkedPassDone_.reset();
  lastLinkedSyncAt_.reset();
  pendingLinkResult_.reset();
  const std::vector<StoredEvent> before = std::move(allEvents_);
  visible_ = EventDayIndex();
  allEvents_.clear();
  tags_.clear();
  tagFilter_.clear();
  viewMode_ = EventViewMode::month;
  quickRange_ = EventsQuickRange::none;
  selectedDate_ = today();
  viewModeRestored_ = false;
  defaultTargetId_ = kInternalEventTarget;
  notifyListeners(diffRecords(before, allEvents_));
}

bool EventsProvider::hasMeaningfulLocalData() const {
  return std::any_of(allEvents_.begin(), allEvents_.end(),
                     [](const StoredEvent& event) { return !isImportedEvent(*event); }) ||
         !tags_.empty();
}

void EventsProvider::applySettings(const AppSettingsProvider& settings) {
  applyDefaultView(settings.eventsDefaultView());
}

void EventsProvider::startSignedInWork() {
  spawn([](EventsProvider& events) -> Task<void> { co_await events.maybeSyncLinkedCalendars(); }(
                                       *this),
        "reading linked calendars");
}

RecordChanges EventsProvider::reload() {
  tags_ = repository_->getTags();
  std::vector<StoredEvent> before = std::move(allEvents_);
  allEvents_ = repository_->getAllEvents();
  std::vector<StoredEvent> visible;
  if (auto project = selectedProjectId()) {
    visible = repository_->getEventsForProject(*project);
  } else if (tagFilter_.empty()) {
    visible = allEvents_;
  } else {
    for (const auto& event : allEvents_) {
      const bool tagged =
          std::any_of(event->tagIds.begin(), event->tagIds.end(), [&](const std::string& id) {
            return std::find(tagFilter_.begin(), tagFilter_.end(), id) != tagFilter_.end();
          });
      if (tagged) visible.push_back(event);
    }
  }
  visible_ = EventDayIndex(std::move(visible));
  return diffRecords(before, allEvents_);
}

void EventsProvider::reloadAndNotify() { notifyListeners(reload()); }

DateTime EventsProvider::activeDate() const {
  return quickRange_ == EventsQuickRange::none ? selectedDate_ : today();
}

std::optional<std::string> EventsProvider::selectedProjectId() const {
  return projects_ != nullptr ? projects_->selectedProjectId() : std::nullopt;
}

void EventsProvider::setViewMode(EventViewMode mode) {
  if (mode == viewMode_ && quickRange_ == EventsQuickRange::none) return;
  viewMode_ = mode;
  quickRange_ = EventsQuickRange::none;
  preferences().setString(kEventsViewModeKey, std::string(name(mode)));
  notifyListeners();
}

void EventsProvider::applyDefaultView(EventsDefaultView view, bool force) {
  if (!force && viewModeRestored_) return;
  const EventViewMode target = view == EventsDefaultView::month  ? EventViewMode::month
                               : view == EventsDefaultView::week ? EventViewMode::week
                                                                 : EventViewMode::day;
  const bool calendarView = viewMode_ == EventViewMode::day || viewMode_ == EventViewMode::week ||
                            viewMode_ == EventViewMode::month;
  if (!force && !calendarView) return;
  if (target == viewMode_ && quickRange_ == EventsQuickRange::none) return;
  viewMode_ = target;
  quickRange_ = EventsQuickRange::none;
  notifyListeners();
}

void EventsProvider::setSelectedDate(const DateTime& date) {
  const DateTime midnight = localMidnight(date);
  if (midnight == selectedDate_ && quickRange_ == EventsQuickRange::none) return;
  selectedDate_ = midnight;
  quickRange_ = EventsQuickRange::none;
  notifyListeners();
}

void EventsProvider::goToToday() { setSelectedDate(today()); }

void EventsProvider::showTodayShortcut() {
  const DateTime now = today();
  if (viewMode_ == EventViewMode::day && selectedDate_ == now &&
      quickRange_ == EventsQuickRange::today) {
    return;
  }
  viewMode_ = EventViewMode::day;
  selectedDate_ = now;
  quickRange_ = EventsQuickRange::today;
  notifyListeners();
}

void EventsProvider::showThisWeekShortcut() {
  const DateTime now = today();
  if (viewMode_ == EventViewMode::week && selectedDate_ == now &&
      quickRange_ == EventsQuickRange::thisWeek) {
    return;
  }
  viewMode_ = EventViewMode::week;
  selectedDate_ = now;
  quickRange_ = EventsQuickRange::thisWeek;
  notifyListeners();
}

void EventsProvider::moveTo(const DateTime& date) {
  selectedDate_ = localMidnight(date);
  quickRange_ = EventsQuickRange::none;
  notifyListeners();
}

void EventsProvider::nextPeriod() {
  const DateTime from = activeDate();
  switch (viewMode_) {
    case EventViewMode::month:
      return moveTo(DateTime::local(from.year(), from.month() + 1, 1));
    case EventViewMode::day:
      return moveTo(shifted(from, 0, 0, 1));
    case EventViewMode::week:
      return moveTo(shifted(from, 0, 0, 7));
    case EventViewMode::year:
      return moveTo(shifted(from, 1, 0, 0));
    default:
      return moveTo(shifted(from, 0, 0, 30));
  }
}

void EventsProvider::previousPeriod() {
  const DateTime from = activeDate();
  switch (viewMode_) {
    case EventViewMode::month:
      return moveTo(DateTime::local(from.year(), from.month() - 1, 1));
    case EventViewMode::day:
      return moveTo(shifted(from, 0, 0, -1));
    case EventViewMode::week:
      return moveTo(shifted(from, 0, 0, -7));
    case EventViewMode::year:
      return moveTo(shifted(from, -1, 0, 0));
    default:
      return moveTo(shifted(from, 0, 0, -30));
  }
}

void EventsProvider::selectTagFilter(const std::vector<std::string>& tagIds) {
  tagFilter_ = tagIds;
  quickRange_ = EventsQuickRange::none;
  if (projects_ != nullptr && projects_->selectedProjectId()) {
    // Its notification reloads and notifies here.
    projects_->clearSelectedProject();
    return;
  }
  reloadAndNotify();
}

void EventsProvider::clearTagFilter() {
  if (tagFilter_.empty()) return;
  tagFilter_.clear();
  reloadAndNotify();
}

std::vector<StoredEvent> EventsProvider::eventsInRange(const DateTime& start,
                                                       const DateTime& end) const {
  return visible_.overlapping(start, end);
}

std::vector<StoredEvent> EventsProvider::eventsForDay(const DateTime& date) const {
  const DateTime midnight = localMidnight(date);
  auto found = visible_.overlapping(midnight, shifted(midnight, 0, 0, 1));
  std::stable_partition(found.begin(), found.end(),
                        [](const StoredEvent& event) { return event->isAllDay; });
  return found;
}

std::vector<StoredEvent> EventsProvider::upcomingEvents() const {
  const DateTime from = localMidnight(activeDate());
  return visible_.overlapping(from, shifted(from, 0, 0, 30));
}

std::pair<DateTime, DateTime> EventsProvider::weekContaining(const DateTime& date) {
  const DateTimeFields f = date.toLocal().fields();
  const DateTime monday = DateTime::local(f.year, f.month, f.day - (f.weekday - 1));
  return {monday, shifted(monday, 0, 0, 7)};
}

int64_t EventsProvider::resolvedColorKeyForEvent(const EventItem& event) const {
  if (!isImportedEvent(event)) return event.backgroundColorKey.value_or(kDefaultEventColorKey);
  if (const LinkedCalendarAccount* account = accountById(event.sourceProvider)) {
    for (const LinkedCalendar& calendar : account->calendars) {
      if (calendar.id == event.sourceCalendarId && calendar.colorKey) return *calendar.colorKey;
    }
  }
  return kDefaultEventColorKey;
}

std::string EventsProvider::calendarNameForEvent(const EventItem& event) const {
  if (!isImportedEvent(event)) return "Quorvel";
  if (const LinkedCalendarAccount* account = accountById(event.sourceProvider)) {
    for (const LinkedCalendar& calendar : account->calendars) {
      if (calendar.id == event.sourceCalendarId) return calendar.name;
    }
  }
  return event.sourceCalendarId;
}

std::string EventsProvider::providerKindForEvent(const EventItem& event) const {
  if (!isImportedEvent(event)) return "app";
  if (const LinkedCalendarAccount* account = accountById(event.sourceProvider)) {
    return account->providerKind;
  }
  if (event.sourceProvider.starts_with("google:")) return kCalendarProviderGoogle;
  if (event.sourceProvider.starts_with("ical:")) return kCalendarProviderIcal;
  return event.sourceProvider;
}

StoredTag EventsProvider::createTag(int64_t colorValue, const std::string& name) {
  auto tag = repository_->createTag(colorValue, name);
  reloadAndNotify();
  return tag;
}

void EventsProvider::updateTag(const TaskTag& tag) {
  repository_->updateTag(tag);
  reloadAndNotify();
}

void EventsProvider::deleteTag(const std::string& id) {
  repository_->deleteTag(id);
  reloadAndNotify();
}

StoredEvent EventsProvider::createEvent(NewEvent fields) {
  if (!fields.projectId) fields.projectId = selectedProjectId();
  auto event = repository_->createEvent(fields);
  setDefaultEventTargetId(kInternalEventTarget);
  reloadAndNotify();
  return event;
}

void EventsProvider::updateEvent(const StoredEvent& event) {
  repository_->updateEvent(event);
  reloadAndNotify();
}

void EventsProvider::deleteEvent(const std::string& id) {
  const bool live = std::any_of(allEvents_.begin(), allEvents_.end(),
                                [&](const StoredEvent& event) { return event->id == id; });
  if (!live) return;
  repository_->deleteEvent(id);
  reloadAndNotify();
}

namespace {

CalendarFailure failureOf(const ExternalCalendarMutationResult& result) {
  return result.failure ? *result.failure : CalendarFailure(CalendarFailureKind::writeFailed);
}

}  // namespace

std::optional<std::pair<LinkedCalendarAccount, LinkedCalendar>> EventsProvider::targetCalendar(
    const std::string& targetId) const {
  const std::vector<EventTarget> targets = availableEventTargets();
  const auto target = std::find_if(targets.begin(), targets.end(),
                                   [&](const EventTarget& t) { return t.id == targetId; });
  // A target that went away in the meantime: the event goes to the internal calendar.
  if (targetId == kInternalEventTarget || target == targets.end()) return std::nullopt;
  if (target->isInternal) throw CalendarFailure(CalendarFailureKind::targetUnavailable);
  const LinkedCalendarAccount* held = accountById(target->accountId);
  if (held != nullptr) {
    for (const LinkedCalendar& candidate : held->calendars) {
      if (candidate.id == target->calendarId && candidate.supportsWrite) {
        return std::pair(*held, candidate);
      }
    }
  }
  throw CalendarFailure(CalendarFailureKind::readOnly);
}

Task<StoredEvent> EventsProvider::createEventInTarget(NewEvent fields, std::string targetId) {
  auto found = targetCalendar(targetId);
  if (!found) co_return createEvent(fields);
  LinkedCalendarAccount account = std::move(found->first);
  LinkedCalendar writable = std::move(found->second);
  const std::optional<std::string> projectId =
      fields.projectId ? fields.projectId : selectedProjectId();
  const std::vector<StoredCalendarAccount> remembered = linkedAccounts_;
  GoogleEventFields sent;
  sent.name = fields.name;
  sent.summary = fields.summary;
  sent.description = fields.description;
  sent.startAt = fields.startAt;
  sent.endAt = fields.endAt;
  sent.isAllDay = fields.isAllDay;
  sent.reminderMinutes = fields.reminderMinutes;
  sent.participantEmails = fields.participantEmails;
  sent.meetingUrl = fields.meetingUrl;
  ExternalCalendarMutationResult result = co_await calendars_->createExternalEvent(
      std::move(account), std::move(writable), std::move(sent));
  if (result.status != ExternalCalendarMutationStatus::success || !result.record) {
    throw failureOf(result);
  }
  if (result.account) {
    std::vector<LinkedCalendarAccount> refreshed;
    refreshed.push_back(*result.account);
    co_await applyDeviceState(std::move(refreshed), remembered);
  }
  StoredEvent stored = repository_->saveExternalCalendarEvent(projectId, *result.record,
                                                              DateTime::now(), fields.tagIds);
  setDefaultEventTargetId(targetId);
  reloadAndNotify();
  co_return stored;
}

Task<void> EventsProvider::updateEventInCalendar(StoredEvent event) {
  if (event->sourceType != kEventSourceCalendar) {
    updateEvent(event);
    co_return;
  }
  auto writable = writableCalendarOf(*event);
  if (!writable) {
    updateEvent(event);
    co_return;
  }
  const std::vector<StoredCalendarAccount> remembered = linkedAccounts_;
  ExternalCalendarMutationResult result = co_await calendars_->updateExternalEvent(
      std::move(writable->first), std::move(writable->second), *event);
  if (result.status != ExternalCalendarMutationStatus::success || !result.record) {
    throw failureOf(result);
  }
  if (result.account) {
    std::vector<LinkedCalendarAccount> refreshed;
    refreshed.push_back(*result.account);
    co_await applyDeviceState(std::move(refreshed), remembered);
  }
  // No project or colour on the edited event means the user removed it.
  repository_->saveExternalCalendarEvent(event->projectId, *result.record, DateTime::now(),
                                         event->tagIds, event->backgroundColorKey,
                                         !event->backgroundColorKey, !event->projectId);
  reloadAndNotify();
}

Task<void> EventsProvider::deleteEventInCalendar(std::string id) {
  const auto live = std::find_if(allEvents_.begin(), allEvents_.end(),
                                 [&](const StoredEvent& event) { return event->id == id; });
  if (live == allEvents_.end()) co_return;
  const StoredEvent event = *live;
  if (event->sourceType != kEventSourceCalendar) {
    deleteEvent(id);
    co_return;
  }
  auto writable = writableCalendarOf(*event);
  if (!writable) throw CalendarFailure(CalendarFailureKind::readOnly);
  const std::vector<StoredCalendarAccount> remembered = linkedAccounts_;
  ExternalCalendarMutationResult result = co_await calendars_->deleteExternalEvent(
      std::move(writable->first), std::move(writable->second), *event);
  if (result.status != ExternalCalendarMutationStatus::success) throw failureOf(result);
  if (result.account) {
    std::vector<LinkedCalendarAccount> refreshed;
    refreshed.push_back(*result.account);
    co_await applyDeviceState(std::move(refreshed), remembered);
  }
  deleteEvent(id);
}

Task<DateTime> EventsProvider::synchronize(std::string token, std::string tokenType,
                                           std::optional<DateTime> cursor, bool fullResync,
                                           SyncCancellationTest isCancelled) {
  DateTime next = co_await repository_->synchronize(std::move(token), std::move(tokenType), cursor,
                                                    fullResync, std::move(isCancelled));
  reloadAndNotify();
  co_return next;
}

Task<void> EventsProvider::pruneDeletedData(DateTime now) {
  repository_->pruneDeletedData(now);
  co_await accounts_->pruneDeletedData(now);
  reloadAndNotify();
}

void EventsProvider::clearProjectReferences(const std::string& projectId) {
  repository_->clearProjectReferences(projectId);
  reloadAndNotify();
}

// Linked calendars.

struct EventsProvider::QueuedPass {
  SyncSignal done;
  LinkedCalendarSyncResult result;
};

const LinkedCalendarAccount* EventsProvider::accountById(const std::string& id) const {
  for (const auto& account : linkedAccounts_) {
    if (account->id == id) return account.get();
  }
  return nullptr;
}

bool EventsProvider::hasLinkedCalendars() const { return !importableScopeKeys().empty(); }

bool EventsProvider::hasCalendarsAwaitingAuthorization() const {
  return std::any_of(
      linkedAccounts_.begin(), linkedAccounts_.end(),
      [](const StoredCalendarAccount& account) { return account->needsLocalAuthorization(); });
}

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

bool EventsProvider::canEditEvent(const EventItem& event) const {
  if (event.sourceType != kEventSourceCalendar) return true;
  const LinkedCalendarAccount* account = accountById(event.sourceProvider);
  if (account == nullptr || !canReadLinkedAccountHere(*account)) return false;
  return std::any_of(account->calendars.begin(), account->calendars.end(),
                     [&](const LinkedCalendar& calendar) {
                       return calendar.id == event.sourceCalendarId && calendar.supportsWrite;
                     });
}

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

std::string EventsProvider::defaultEventTargetId() const {
  const std::vector<std::string> ids = availableTargetIds();
  return std::find(ids.begin(), ids.end(), defaultTargetId_) != ids.end() ? defaultTargetId_
                                                                          : kInternalEventTarget;
}

void EventsProvider::setDefaultEventTargetId(std::string_view targetId) {
  const std::vector<std::string> ids = availableTargetIds();
  defaultTargetId_ = std::find(ids.begin(), ids.end(), targetId) != ids.end()
                         ? std::string(targetId)
                         : std::string(kInternalEventTarget);
  accounts_->writeDefaultTargetId(defaultTargetId_);
}

void EventsProvider::checkDefaultTarget() {
  if (defaultEventTargetId() != defaultTargetId_) setDefaultEventTargetId(kInternalEventTarget);
}

void EventsProvider::replaceAccount(StoredCalendarAccount account) {
  std::erase_if(linkedAccounts_,
                [&](const StoredCalendarAccount& held) { return held->id == account->id; });
  linkedAccounts_.push_back(std::move(account));
  std::stable_sort(linkedAccounts_.begin(), linkedAccounts_.end(),
                   [](const StoredCalendarAccount& a, const StoredCalendarAccount& b) {
                     return toLowerCase(a->displayName) < toLowerCase(b->displayName);
                   });
}

Task<void> EventsProvider::upsertAccount(LinkedCalendarAccount account) {
  StoredCalendarAccount stored = co_await accounts_->saveAccount(std::move(account));
  if (stored) replaceAccount(std::move(stored));
  checkDefaultTarget();
}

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

Task<LinkedCalendarSyncResult> EventsProvider::syncLinkedCalendars(bool force,
                                                                   bool notifyListenersAtEnd) {
  if (!linkedPassDone_) co_return co_await runLinkedPass(force, notifyListenersAtEnd);
  if (!force) co_return LinkedCalendarSyncResult{};
  if (!queuedPass_) {
    queuedPass_ = std::make_shared<QueuedPass>();
    spawn(runQueuedPass(queuedPass_), "reading linked calendars");
  }
  std::shared_ptr<QueuedPass> queued = queuedPass_;
  SyncSignal done = queued->done;
  co_await done;
  co_return queued->result;
}

Task<void> EventsProvider::runQueuedPass(std::shared_ptr<QueuedPass> queued) {
  while (linkedPassDone_) {
    SyncSignal running = *linkedPassDone_;
    co_await running;
  }
  if (queuedPass_ == queued) queuedPass_.reset();
  queued->result = co_await runLinkedPass(true, true);
  queued->done.set();
}

namespace {

// The end of a pass or of its time limit, whichever comes first.
struct LinkedPassRace {
  SyncSignal done;
  std::optional<LinkedCalendarSyncResult> result;
  std::exception_ptr error;
  CancellationToken stopTimer;
  // Set at the limit: the pass stops reading and never merges what it read late.
  CancellationToken stopPass;
};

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

Task<void> timeLimitInto(std::shared_ptr<LinkedPassRace> race) {
  co_await delay(EventsProvider::kLinkedPassTimeLimit, race->stopTimer);
  if (race->done.isSet()) co_return;
  race->stopPass.cancel();
  race->error = std::make_exception_ptr(
      CalendarFailure(CalendarFailureKind::unreachable, "The linked calendars did not answer."));
  race->done.set();
}

}  // namespace

Task<LinkedCalendarSyncResult> EventsProvider::runLinkedPass(bool force,
                                                             bool notifyListenersAtEnd) {
  if (!hasLinkedCalendars()) co_return LinkedCalendarSyncResult{};
  const DateTime now = DateTime::now();
  if (!force && lastLinkedSyncAt_ &&
      now.difference(*lastLinkedSyncAt_) <
          std::chrono::duration_cast<std::chrono::microseconds>(kLinkedPassInterval)) {
    co_return LinkedCalendarSyncResult{};
  }
  SyncSignal own;
  isSyncingLinkedCalendars_ = true;
  linkedPassDone_ = own;
  notifyListeners();

  LinkedCalendarSyncResult result;
  try {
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
      const std::set<std::string> still = importableScopeKeys();
      if (std::any_of(importable.begin(), importable.end(),
                      [&](const std::string& key) { return !still.contains(key); })) {
        discardUnreadableImportedEvents();
      }
      repository_->pruneImportedCalendarTombstones(now);
      lastLinkedSyncAt_ = now;
      accounts_->writeLastSyncAt(now);
    }
    RecordChanges changes = reload();
    if (notifyListenersAtEnd) notifyListeners(changes);
  } catch (...) {
    result = LinkedCalendarSyncResult{};
    result.status = LinkedCalendarSyncStatus::failed;
    result.failure = CalendarFailure::of(std::current_exception());
    if (notifyListenersAtEnd) notifyListeners();
  }
  if (linkedPassDone_ && linkedPassDone_->sameAs(own)) {
    isSyncingLinkedCalendars_ = false;
    linkedPassDone_.reset();
  }
  own.set();
  if (notifyListenersAtEnd) notifyListeners();
  co_return result;
}

Task<DateTime> EventsProvider::synchronizeCalendarLinks(std::string token, std::string tokenType,
                                                        std::optional<DateTime> cursor,
                                                        bool fullResync,
                                                        SyncCancellationTest isCancelled) {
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

Task<CalendarLinkResult> EventsProvider::addICalendarFeed(std::string name, std::string url) {
  CalendarLinkResult result =
      co_await calendars_->addICalendarFeed(linkedAccounts_, std::move(name), std::move(url));
  pendingLinkResult_ = result;
  if (result.account) {
    co_await upsertAccount(*result.account);
    co_await syncLinkedCalendars(true, false);
  }
  reloadAndNotify();
  co_return result;
}

Task<CalendarLinkResult> EventsProvider::linkGoogleCalendar() {
  CalendarLinkResult result = co_await calendars_->linkGoogleAccount(linkedAccounts_);
  pendingLinkResult_ = result;
  if (result.account) {
    co_await upsertAccount(*result.account);
    co_await syncLinkedCalendars(true, false);
  }
  reloadAndNotify();
  co_return result;
}

Task<void> EventsProvider::completePendingStartupLink() {
  std::optional<CalendarLinkResult> result =
      co_await calendars_->completePendingGoogleLinkIfPresent(linkedAccounts_);
  if (result) {
    pendingLinkResult_ = result;
    if (result->account) {
      co_await upsertAccount(*result->account);
      co_await syncLinkedCalendars(true, false);
    }
  }
  reloadAndNotify();
}

std::optional<CalendarLinkResult> EventsProvider::takePendingCalendarLinkResult() {
  return std::exchange(pendingLinkResult_, std::nullopt);
}

Task<void> EventsProvider::unlinkCalendarAccount(std::string accountId) {
  const LinkedCalendarAccount* account = accountById(accountId);
  if (account == nullptr) co_return;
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
  const bool readable = account->hasLocalCredentials();
  auto edited =
      account->copyWith({.calendars = std::move(calendars), .updatedAt = DateTime::now()});
  co_await upsertAccount(std::move(*edited));
  if (selected && readable) {
    co_await syncLinkedCalendars(true, false);
  } else if (!selected) {
    repository_->markImportedEventsDeletedForScopes(
        {ImportedEventsStore::scopeKey(accountId, calendarId)});
  }
  reloadAndNotify();
}

namespace {

class EventsLinkedCalendarSync final : public LinkedCalendarSync {
 public:
  explicit EventsLinkedCalendarSync(EventsProvider& events) : events_(events) {}
  Task<void> syncLinkedCalendars(bool force) override {
    co_await events_.syncLinkedCalendars(force);
  }

 private:
  EventsProvider& events_;
};

}  // namespace

std::shared_ptr<SyncModuleHolder> eventsSyncModule(EventsProvider& events) {
  return std::make_shared<FunctionSyncModuleHolder>(
      "events",
      [&events](SyncExchangeRequest request) {
        return events.synchronize(std::move(request.token), std::move(request.tokenType),
                                  request.cursor, request.fullResync,
                                  std::move(request.isCancelled));
      },
      [&events](DateTime now) { return events.pruneDeletedData(now); });
}

std::shared_ptr<SyncModuleHolder> calendarLinksSyncModule(EventsProvider& events) {
  return std::make_shared<FunctionSyncModuleHolder>(
      "calendar_links", [&events](SyncExchangeRequest request) {
        return events.synchronizeCalendarLinks(std::move(request.token),
                                               std::move(request.tokenType), request.cursor,
                                               request.fullResync, std::move(request.isCancelled));
      });
}

std::shared_ptr<LinkedCalendarSync> linkedCalendarSync(EventsProvider& events) {
  return std::make_shared<EventsLinkedCalendarSync>(events);
}

}  // namespace quorvel
