/*
 * Holds the events, tags, linked accounts and view state of the calendar screens and notifies
 * listeners when they change. Changes go to the repositories first; reload then rebuilds
 * allEvents_ and the visible_ index under the current project or tag filter, and range queries
 * read that index. init has to finish before the loaded data is meaningful. Writes to linked
 * calendars go to the remote calendar before the local store, so a refused write leaves the stored
 * event alone. Factory functions at the end connect the holder to the sync modules.
 */
#include "app/providers/events/events_provider.h"

#include <algorithm>
#include <array>

#include "app/common/async/delay.h"
#include "app/common/async/spawn.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/app_settings_provider.h"
#include "app/services/backend_api_service.h"
#include "app/services/preferences/preference_store.h"

namespace quorvel {

namespace {

// init looks for the stored name among these, so a mode left out here could be chosen but not
// restored.
constexpr std::array kViewModes = {
    EventViewMode::month,        EventViewMode::day,          EventViewMode::week,
    EventViewMode::year,         EventViewMode::upcomingList, EventViewMode::upcomingCards,
    EventViewMode::upcomingGrid,
};

// Drops the time of day in the local zone. Selected dates are kept in this form so that they can
// be compared directly.
DateTime localMidnight(const DateTime& value) {
  const DateTimeFields f = value.toLocal().fields();
  return DateTime::local(f.year, f.month, f.day);
}

DateTime today() { return localMidnight(DateTime::now()); }

// Calendar steps are made from fields, so midnights stay midnights across a change of time.
DateTime shifted(const DateTime& date, int64_t years, int64_t months, int64_t days) {
  // The sums may leave their range: 31 January plus 1 day asks for 32 January and counts on
  // DateTime::local to carry it into February. The time of day is dropped.
  const DateTimeFields f = date.toLocal().fields();
  return DateTime::local(f.year + years, f.month + months, f.day + days);
}

}  // namespace

// These words are written to the preferences, so changing one makes a stored choice unrecognisable
// to init. A value outside the enum yields "month".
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

// Null arguments are replaced by defaults, which lets a caller supply just the parts it wants to
// control. The default accounts repository is built on repository_'s store, so repository_ must be
// declared before accounts_. The preferences pointer is borrowed.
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

EventsProvider::~EventsProvider() = default;

// Falls back to preferenceStore() when the constructor was given no store of its own.
PreferenceStore& EventsProvider::preferences() const {
  return preferences_ != nullptr ? *preferences_ : preferenceStore();
}

Task<void> EventsProvider::init(bool /*completePendingCalendarLink*/) {
  // A link begun before a restart exists only where sign-in returns through the application;
  // on the desktop it finishes in the same run.
  repository_->init();
  co_await accounts_->init();
  // From here on, changes in the bound projects holder may trigger a reload; before, they would
  // read stores that are not loaded yet.
  initialized_ = true;
  linkedAccounts_ = accounts_->getAccounts();
  // Needs the accounts assigned just above: with an empty list every imported event would count as
  // unreadable.
  discardUnreadableImportedEvents();
  repository_->pruneImportedCalendarTombstones(DateTime::now());
  lastLinkedSyncAt_ = accounts_->readLastSyncAt();
  defaultTargetId_ = accounts_->readDefaultTargetId();
  RecordChanges changes = reload();
  if (auto stored = preferences().getString(kEventsViewModeKey)) {
    for (EventViewMode mode : kViewModes) {
      // A stored name that matches no mode leaves the current one in place and viewModeRestored_
      // false, so the default view from the settings can still apply.
      if (name(mode) != *stored) continue;
      viewMode_ = mode;
      viewModeRestored_ = true;
    }
  }
  notifyListeners(changes);
}

void EventsProvider::bindProjectsProvider(ProjectsProvider* projects) {
  // The callback runs on changes of the projects holder and may come before init, hence the check
  // inside. A successful bind after init reloads at once, as the selected project decides which
  // events are visible.
  const bool bound = projects_.bind(projects, [this] {
    if (initialized_) reloadAndNotify();
  });
  if (bound && initialized_) reloadAndNotify();
}

void EventsProvider::reloadFromRepository() { reloadAndNotify(); }

Task<void> EventsProvider::initLocalData(InitOptions options) {
  co_await init(options.completePendingCalendarLink);
}

Task<void> EventsProvider::clearLocalData() {
  repository_->clearLocalData();
  co_await accounts_->clearLocalData();
  linkedAccounts_.clear();
  // A pass may still be running. With its signal gone from linkedPassDone_ it will not touch the
  // syncing flag when it ends, even if a new pass has started by then.
  isSyncingLinkedCalendars_ = false;
  linkedPassDone_.reset();
  lastLinkedSyncAt_.reset();
  pendingLinkResult_.reset();
  // The old list is moved out so that the final notification can compare it with the empty one and
  // report the removed events.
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

// Imported events do not count, as they come from a linked calendar; an event made here or a
// single tag is enough.
bool EventsProvider::hasMeaningfulLocalData() const {
  return std::any_of(allEvents_.begin(), allEvents_.end(),
                     [](const StoredEvent& event) { return !isImportedEvent(*event); }) ||
         !tags_.empty();
}

void EventsProvider::applySettings(const AppSettingsProvider& settings) {
  applyDefaultView(settings.eventsDefaultView());
}

void EventsProvider::startSignedInWork() {
  // The provider is passed as a parameter, not captured: the lambda object is gone once this
  // statement ends, while the coroutine may still run and keeps its parameters in its own frame.
  // The provider must outlive the work.
  spawn([](EventsProvider& events) -> Task<void> { co_await events.maybeSyncLinkedCalendars(); }(
                                       *this),
        "reading linked calendars");
}

// Reads everything anew and rebuilds the index, but leaves notifying to the caller. A selected
// project takes precedence over the tag filter. The returned changes cover all events, including
// those the filter hides.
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
      // One shared tag is enough: a filter of {t1, t2} shows an event that carries only t2.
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

// A quick range follows the current day, so a view left open past midnight moves on, while a date
// picked by hand stays.
DateTime EventsProvider::activeDate() const {
  return quickRange_ == EventsQuickRange::none ? selectedDate_ : today();
}

std::optional<std::string> EventsProvider::selectedProjectId() const {
  return projects_.selectedProjectId();
}

void EventsProvider::setViewMode(EventViewMode mode) {
  // Choosing the current mode still matters while a quick range is active, because it ends that
  // range.
  if (mode == viewMode_ && quickRange_ == EventsQuickRange::none) return;
  viewMode_ = mode;
  quickRange_ = EventsQuickRange::none;
  preferences().setString(kEventsViewModeKey, std::string(name(mode)));
  notifyListeners();
}

// Applies the view from the settings without writing it to the preferences. Unless forced, it
// yields to a restored mode and switches only among day, week and month, so a user in the year or
// an upcoming view is left there.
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

// The comparison uses midnights, so picking 15:40 on the day already selected notifies no one
// unless a quick range has to end.
void EventsProvider::setSelectedDate(const DateTime& date) {
  const DateTime midnight = localMidnight(date);
  if (midnight == selectedDate_ && quickRange_ == EventsQuickRange::none) return;
  selectedDate_ = midnight;
  quickRange_ = EventsQuickRange::none;
  notifyListeners();
}

void EventsProvider::goToToday() { setSelectedDate(today()); }

// Unlike setViewMode, this leaves the stored view mode as it is: a shortcut does not become the
// remembered choice.
void EventsProvider::showQuickRange(EventViewMode mode, EventsQuickRange range) {
  const DateTime now = today();
  if (viewMode_ == mode && selectedDate_ == now && quickRange_ == range) return;
  viewMode_ = mode;
  selectedDate_ = now;
  quickRange_ = range;
  notifyListeners();
}

void EventsProvider::showTodayShortcut() {
  showQuickRange(EventViewMode::day, EventsQuickRange::today);
}

void EventsProvider::showThisWeekShortcut() {
  showQuickRange(EventViewMode::week, EventsQuickRange::thisWeek);
}

// Notifies without comparing dates, since stepping is expected to move.
void EventsProvider::moveTo(const DateTime& date) {
  selectedDate_ = localMidnight(date);
  quickRange_ = EventsQuickRange::none;
  notifyListeners();
}

// Steps from activeDate, so leaving a quick range starts at today. The direction is 1 or -1 from
// the two callers below.
void EventsProvider::stepPeriod(int64_t direction) {
  const DateTime from = activeDate();
  switch (viewMode_) {
    case EventViewMode::month:
      // Goes to the first of the month, because the same day may not exist there: 31 January plus
      // a month would ask for 31 February. December plus 1 passes month 13 and relies on the carry
      // into the next year.
      return moveTo(DateTime::local(from.year(), from.month() + direction, 1));
    case EventViewMode::day:
      return moveTo(shifted(from, 0, 0, direction));
    case EventViewMode::week:
      return moveTo(shifted(from, 0, 0, 7 * direction));
    case EventViewMode::year:
      return moveTo(shifted(from, direction, 0, 0));
    default:
      // The upcoming views move by 30 days, the same length that upcomingEvents shows, so
      // consecutive steps neither overlap nor leave a gap.
      return moveTo(shifted(from, 0, 0, 30 * direction));
  }
}

void EventsProvider::nextPeriod() { stepPeriod(1); }

void EventsProvider::previousPeriod() { stepPeriod(-1); }

void EventsProvider::selectTagFilter(const std::vector<std::string>& tagIds) {
  // Set before leaving the project, because the notification that leaving causes reloads with this
  // filter. An empty list shows all events.
  tagFilter_ = tagIds;
  quickRange_ = EventsQuickRange::none;
  // The projects holder's notification reloads and notifies here when a project was selected.
  if (!projects_.leave()) reloadAndNotify();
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
  // The end is the next local midnight, made from fields and not from 24 hours, so a day of 23 or
  // 25 hours is covered exactly.
  auto found = visible_.overlapping(midnight, shifted(midnight, 0, 0, 1));
  // Moves all-day events to the front; within both groups the event order stays.
  std::stable_partition(found.begin(), found.end(),
                        [](const StoredEvent& event) { return event->isAllDay; });
  return found;
}

std::vector<StoredEvent> EventsProvider::upcomingEvents() const {
  const DateTime from = localMidnight(activeDate());
  return visible_.overlapping(from, shifted(from, 0, 0, 30));
}

// The span runs from Monday to the following Monday, with the end excluded. For Thursday the 14th,
// weekday 4, the start is 14 - 3 = 11. Early in a month the day can fall to zero or below, which
// relies on the carry into the month before.
std::pair<DateTime, DateTime> EventsProvider::weekContaining(const DateTime& date) {
  const DateTimeFields f = date.toLocal().fields();
  const DateTime monday = DateTime::local(f.year, f.month, f.day - (f.weekday - 1));
  return {monday, shifted(monday, 0, 0, 7)};
}

// An event made here uses its own colour. An imported one uses the colour of its calendar, and its
// own colour key is not consulted here. The default covers a missing account, calendar or colour.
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
  // Without the account or calendar the id is the only label left.
  return event.sourceCalendarId;
}

std::string EventsProvider::providerKindForEvent(const EventItem& event) const {
  if (!isImportedEvent(event)) return "app";
  if (const LinkedCalendarAccount* account = accountById(event.sourceProvider)) {
    return account->providerKind;
  }
  // Once the account is gone, the prefix of the stored source still tells the kind: "google:a1"
  // gives the Google kind. An unknown form is returned as it is.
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

// An event without a project joins the selected one. The internal calendar then becomes the stored
// default target, just as createEventInTarget remembers the calendar it wrote to.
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
  // An id that is not among the live events changes nothing and notifies no one.
  const bool live = std::any_of(allEvents_.begin(), allEvents_.end(),
                                [&](const StoredEvent& event) { return event->id == id; });
  if (!live) return;
  repository_->deleteEvent(id);
  reloadAndNotify();
}

namespace {

// Also serves a write that reported success but brought no record: with no failure given, it
// becomes writeFailed.
CalendarFailure failureOf(const ExternalCalendarMutationResult& result) {
  return result.failure ? *result.failure : CalendarFailure(CalendarFailureKind::writeFailed);
}

}  // namespace

// An empty result means the internal calendar. A linked target is resolved to copies of its
// account and calendar, which the caller can move into the remote call.
std::optional<std::pair<LinkedCalendarAccount, LinkedCalendar>> EventsProvider::targetCalendar(
    const std::string& targetId) const {
  const std::vector<EventTarget> targets = availableEventTargets();
  const auto target = std::find_if(targets.begin(), targets.end(),
                                   [&](const EventTarget& t) { return t.id == targetId; });
  // A target that went away in the meantime: the event goes to the internal calendar.
  if (targetId == kInternalEventTarget || target == targets.end()) return std::nullopt;
  if (target->isInternal) throw CalendarFailure(CalendarFailureKind::targetUnavailable);
  // The target carries only ids, so the account itself is looked up again. Ending without a
  // writable calendar is an error here, not a reason to fall back.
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
  // Read before the remote call, since the user may select another project during the wait.
  const std::optional<std::string> projectId =
      fields.projectId ? fields.projectId : selectedProjectId();
  // The accounts as they stand before the call; keepWrittenAccount pairs the returned account with
  // its entry here.
  const std::vector<StoredCalendarAccount> remembered = linkedAccounts_;
  GoogleEventFields sent;
  copyEventContent(fields, sent);
  ExternalCalendarMutationResult result = co_await calendars_->createExternalEvent(
      std::move(account), std::move(writable), std::move(sent));
  // A refused write throws before anything is stored locally. A record is required too, because
  // the local event is made from it and not from the fields that were sent.
  if (result.status != ExternalCalendarMutationStatus::success || !result.record) {
    throw failureOf(result);
  }
  co_await keepWrittenAccount(std::move(result.account), remembered);
  StoredEvent stored = repository_->saveExternalCalendarEvent(projectId, *result.record,
                                                              DateTime::now(), fields.tagIds);
  setDefaultEventTargetId(targetId);
  reloadAndNotify();
  co_return stored;
}

// Events of other sources, and calendar events without a writable calendar, are changed in the
// local store only. For the rest the remote calendar is written first and its returned record is
// stored.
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
  co_await keepWrittenAccount(std::move(result.account), remembered);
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
  // Holds the event itself, because a reload during the waits below would invalidate the iterator.
  const StoredEvent event = *live;
  if (event->sourceType != kEventSourceCalendar) {
    deleteEvent(id);
    co_return;
  }
  auto writable = writableCalendarOf(*event);
  // Deletion does not fall back to a local change as an update does: it is refused when the
  // calendar cannot be written.
  if (!writable) throw CalendarFailure(CalendarFailureKind::readOnly);
  const std::vector<StoredCalendarAccount> remembered = linkedAccounts_;
  ExternalCalendarMutationResult result = co_await calendars_->deleteExternalEvent(
      std::move(writable->first), std::move(writable->second), *event);
  if (result.status != ExternalCalendarMutationStatus::success) throw failureOf(result);
  co_await keepWrittenAccount(std::move(result.account), remembered);
  // Runs only after the remote calendar has accepted the deletion. If the event vanished during
  // the wait, deleteEvent finds no live id and does nothing.
  deleteEvent(id);
}

Task<void> EventsProvider::keepWrittenAccount(std::optional<LinkedCalendarAccount> account,
                                              std::vector<StoredCalendarAccount> remembered) {
  // No account means that there is nothing to store. Otherwise it goes through applyDeviceState as
  // a list of one, the same path as after a reading pass.
  if (!account) co_return;
  std::vector<LinkedCalendarAccount> refreshed;
  refreshed.push_back(std::move(*account));
  co_await applyDeviceState(std::move(refreshed), std::move(remembered));
}

Task<DateTime> EventsProvider::synchronize(std::string token, std::string tokenType,
                                           std::optional<DateTime> cursor, bool fullResync,
                                           SyncCancellationTest isCancelled) {
  DateTime next = co_await repository_->synchronize(std::move(token), std::move(tokenType), cursor,
                                                    fullResync, std::move(isCancelled));
  reloadAndNotify();
  co_return next;
}

// Prunes both events and linked accounts, followed by one reload for the two.
Task<void> EventsProvider::pruneDeletedData(DateTime now) {
  repository_->pruneDeletedData(now);
  co_await accounts_->pruneDeletedData(now);
  reloadAndNotify();
}

void EventsProvider::clearProjectReferences(const std::string& projectId) {
  repository_->clearProjectReferences(projectId);
  reloadAndNotify();
}

namespace {

// Adapts the provider to the interface and drops the result, so a failed pass is not reported
// through it. It holds a plain reference, and the provider must outlive it.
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

// The callbacks capture the provider by reference, so it has to live as long as the returned
// holder.
std::shared_ptr<SyncModuleHolder> eventsSyncModule(EventsProvider& events) {
  return std::make_shared<FunctionSyncModuleHolder>(
      "events",
      [&events](SyncExchangeRequest request) {
        return events.synchronize(std::move(request.token), std::move(request.tokenType),
                                  request.cursor, request.fullResync,
                                  std::move(request.isCancelled));
      },
      [&events](DateTime now) { return events.pruneDeletedData(now); },
      FunctionSyncModuleHolder::Flag{},
      [&events] { return events.repository().pendingUploadCount(); });
}

// Exchanges the accounts as a module of their own, with their own count of pending uploads. Its
// prune callback is left empty because pruneDeletedData, called by the events module, covers the
// accounts as well.
std::shared_ptr<SyncModuleHolder> calendarLinksSyncModule(EventsProvider& events) {
  return std::make_shared<FunctionSyncModuleHolder>(
      "calendar_links",
      [&events](SyncExchangeRequest request) {
        return events.synchronizeCalendarLinks(std::move(request.token),
                                               std::move(request.tokenType), request.cursor,
                                               request.fullResync, std::move(request.isCancelled));
      },
      FunctionSyncModuleHolder::Prune{}, FunctionSyncModuleHolder::Flag{},
      [&events] { return events.accountsRepository().pendingUploadCount(); });
}

std::shared_ptr<LinkedCalendarSync> linkedCalendarSync(EventsProvider& events) {
  return std::make_shared<EventsLinkedCalendarSync>(events);
}

}  // namespace quorvel
