#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/async/sync_signal.h"
#include "app/common/state/record_changes.h"
#include "app/models/events_default_view.h"
#include "app/providers/events/event_day_index.h"
#include "app/providers/module_data_holder.h"
#include "app/providers/project_scope.h"
#include "app/providers/sync_collaborators.h"
#include "app/repositories/events/calendar_integrations_repository.h"
#include "app/repositories/events/events_repository.h"
#include "app/services/calendar/calendar_integrations_service.h"

namespace quorvel {

class PreferenceStore;
class ProjectsProvider;

// A calendar a new event can be created in: the internal one, or a selected writable calendar of
// an account readable here.
struct EventTarget {
  std::string id;
  // The calendar's name ("Quorvel" for the internal calendar) and its account's label.
  std::string label;
  std::string accountLabel;
  std::string accountId;
  std::string calendarId;
  bool isInternal = false;
};

enum class EventViewMode { month, day, week, year, upcomingList, upcomingCards, upcomingGrid };
std::string_view name(EventViewMode mode);

enum class EventsQuickRange { none, today, thisWeek };

inline constexpr std::string_view kEventsViewModeKey = "events_view_mode";
inline constexpr const char* kInternalEventTarget = "quorvel";
// The colour key of an event that names none.
inline constexpr int64_t kDefaultEventColorKey = 4;

// The state of the events module: the events and tags, the linked calendars, the navigation of
// the events views and every change to events and tags. Mutations call the repository, reload and
// notify once (with the events added, changed or removed); failures propagate without a reload or
// notification. Queries over a span go through a day index, so a month of a large calendar is
// found without walking every event.
class EventsProvider : public RecordChangeNotifier, public ModuleDataHolder {
 public:
  // A pass that takes longer is no longer waited for; its result is dropped.
  static constexpr std::chrono::seconds kLinkedPassTimeLimit{180};
  static constexpr std::chrono::minutes kLinkedPassInterval{60};

  // Without a preference store: the process-wide one. Without an accounts repository or a
  // calendar service: ones on the events' store, the process-wide secure store and `preferences`.
  explicit EventsProvider(std::unique_ptr<EventsRepository> repository,
                          PreferenceStore* preferences = nullptr,
                          std::unique_ptr<CalendarIntegrationsRepository> accounts = nullptr,
                          std::unique_ptr<CalendarIntegrationsService> calendars = nullptr);
  ~EventsProvider() override;

  EventsRepository& repository() { return *repository_; }
  CalendarIntegrationsRepository& accountsRepository() { return *accounts_; }

  // Opens the boxes, loads the events and the linked accounts (imported events of calendars this
  // device cannot read are discarded) and restores the saved view mode.
  Task<void> init(bool completePendingCalendarLink = true);
  void bindProjectsProvider(ProjectsProvider* projects);
  void reloadFromRepository();

  // ModuleDataHolder.
  Task<void> initLocalData(InitOptions options) override;
  Task<void> clearLocalData() override;
  bool hasMeaningfulLocalData() const override;
  void applySettings(const AppSettingsProvider& settings) override;
  void startSignedInWork() override;

  const std::vector<StoredEvent>& events() const { return visible_.events(); }
  const std::vector<StoredEvent>& allEvents() const { return allEvents_; }
  const std::vector<StoredTag>& tags() const { return tags_; }
  const std::vector<std::string>& tagFilter() const { return tagFilter_; }
  EventViewMode viewMode() const { return viewMode_; }
  EventsQuickRange quickRange() const { return quickRange_; }
  const DateTime& selectedDate() const { return selectedDate_; }
  DateTime activeDate() const;
  std::optional<std::string> selectedProjectId() const;
  bool projectViewActive() const { return selectedProjectId().has_value(); }
  bool tagViewActive() const { return !tagFilter_.empty(); }
  bool isInitialized() const { return initialized_; }

  void setViewMode(EventViewMode mode);
  void applyDefaultView(EventsDefaultView view, bool force = false);
  void setSelectedDate(const DateTime& date);
  void goToToday();
  void showTodayShortcut();
  void showThisWeekShortcut();
  void nextPeriod();
  void previousPeriod();

  void selectTagFilter(const std::vector<std::string>& tagIds);
  void clearTagFilter();

  // The visible events on the local day of `date`: all-day first, then by start and end.
  std::vector<StoredEvent> eventsForDay(const DateTime& date) const;
  // The visible events overlapping [start, end), by start and end.
  std::vector<StoredEvent> eventsInRange(const DateTime& start, const DateTime& end) const;
  // The 30 days from the active date.
  std::vector<StoredEvent> upcomingEvents() const;
  // Monday of the week at local midnight, and the Monday after it.
  static std::pair<DateTime, DateTime> weekContaining(const DateTime& date);
  // Imported events take the colour of their linked calendar.
  int64_t resolvedColorKeyForEvent(const EventItem& event) const;
  // "Quorvel" for the user's own events; the linked calendar's name (else its id) for imported.
  std::string calendarNameForEvent(const EventItem& event) const;
  // "app", "google", "ical", or the account id when its kind cannot be told.
  std::string providerKindForEvent(const EventItem& event) const;

  // Linked calendars, with their tokens in memory.
  const std::vector<StoredCalendarAccount>& linkedCalendarAccounts() const {
    return linkedAccounts_;
  }
  // Some account readable here has a selected calendar.
  bool hasLinkedCalendars() const;
  bool hasCalendarsAwaitingAuthorization() const;
  bool isSyncingLinkedCalendars() const { return isSyncingLinkedCalendars_; }
  const std::optional<DateTime>& lastLinkedCalendarSyncAt() const { return lastLinkedSyncAt_; }
  static bool canReadLinkedAccountHere(const LinkedCalendarAccount& account) {
    return account.hasLocalCredentials();
  }
  // The internal target first, then by account label and calendar name, compared lower-cased.
  std::vector<EventTarget> availableEventTargets() const;
  // App events always; imported ones only in a writable calendar readable here.
  bool canEditEvent(const EventItem& event) const;
  // "quorvel", or the target of a selected writable calendar readable here.
  std::string defaultEventTargetId() const;
  void setDefaultEventTargetId(std::string_view targetId);

  // One pass at a time: an unforced request during a pass is skipped at once, forced requests
  // during a pass share one pass after it. Unforced passes run at most once an hour. Never throws.
  Task<LinkedCalendarSyncResult> syncLinkedCalendars(bool force, bool notifyListenersAtEnd = true);
  Task<LinkedCalendarSyncResult> maybeSyncLinkedCalendars() { return syncLinkedCalendars(false); }
  // The exchange of the module "calendar_links"; calendars that became readable are read at once.
  Task<DateTime> synchronizeCalendarLinks(std::string token, std::string tokenType,
                                          std::optional<DateTime> cursor, bool fullResync,
                                          SyncCancellationTest isCancelled);
  // Subscribes (or renews the subscription) and reads the feed; the result is also kept for
  // takePendingCalendarLinkResult.
  Task<CalendarLinkResult> addICalendarFeed(std::string name, std::string url);
  std::optional<CalendarLinkResult> takePendingCalendarLinkResult();
  // Signs in with Google in the browser; the account (new, or renewed with fresh tokens) is stored
  // and read at once. The result is also kept for takePendingCalendarLinkResult.
  Task<CalendarLinkResult> linkGoogleCalendar();
  // A link that returned through a redirect after a restart; the desktop has none.
  Task<void> completePendingStartupLink();
  // Imported events of all its calendars go to the tombstones.
  Task<void> unlinkCalendarAccount(std::string accountId);
  Task<void> setLinkedCalendarColor(std::string accountId, std::string calendarId,
                                    std::optional<int64_t> colorKey);
  Task<void> setLinkedCalendarSelected(std::string accountId, std::string calendarId,
                                       bool selected);

  StoredTag createTag(int64_t colorValue, const std::string& name);
  void updateTag(const TaskTag& tag);
  void deleteTag(const std::string& id);

  // Into the internal calendar: with no project given, the selected one.
  StoredEvent createEvent(NewEvent fields);
  void updateEvent(const StoredEvent& event);
  // An id that is not among the live events does nothing.
  void deleteEvent(const std::string& id);

  // The same for any calendar. A target that is no longer available creates an app event; an
  // event of a writable linked calendar is written there first and stored here only once the
  // calendar accepted it. Failures are CalendarFailure (targetUnavailable, readOnly, writeFailed
  // or what the calendar reported); the local store is then unchanged.
  Task<StoredEvent> createEventInTarget(NewEvent fields, std::string targetId);
  // An imported event of a read-only calendar is stored here only.
  Task<void> updateEventInCalendar(StoredEvent event);
  // An imported event of a read-only calendar cannot be deleted (readOnly).
  Task<void> deleteEventInCalendar(std::string id);

  Task<DateTime> synchronize(std::string token, std::string tokenType,
                             std::optional<DateTime> cursor, bool fullResync,
                             SyncCancellationTest isCancelled);
  Task<void> pruneDeletedData(DateTime now);
  void clearProjectReferences(const std::string& projectId);

 private:
  RecordChanges reload();
  void reloadAndNotify();
  void moveTo(const DateTime& date);
  // Today in `mode`, lit as `range`; nothing is notified when that is already shown.
  void showQuickRange(EventViewMode mode, EventsQuickRange range);
  // One period of the view mode forward (1) or back (-1).
  void stepPeriod(int64_t direction);
  PreferenceStore& preferences() const;

  std::set<std::string> importableScopeKeys() const;
  void discardUnreadableImportedEvents();
  std::vector<std::string> availableTargetIds() const;
  // None for the internal calendar or a target that is no longer available; throws
  // CalendarFailure when the target's calendar cannot be written.
  std::optional<std::pair<LinkedCalendarAccount, LinkedCalendar>> targetCalendar(
      const std::string& targetId) const;
  std::optional<std::pair<LinkedCalendarAccount, LinkedCalendar>> writableCalendarOf(
      const EventItem& event) const;
  // Falls back to "quorvel" when the default target is no longer available.
  void checkDefaultTarget();
  const LinkedCalendarAccount* accountById(const std::string& id) const;
  void replaceAccount(StoredCalendarAccount account);
  Task<void> upsertAccount(LinkedCalendarAccount account);
  // Kept for takePendingCalendarLinkResult; a linked account is stored and read at once.
  Task<void> keepLinkResult(CalendarLinkResult result);
  Task<void> applyDeviceState(std::vector<LinkedCalendarAccount> changed,
                              std::vector<StoredCalendarAccount> remembered);
  // The account as a calendar write answered it (a token refreshed on the way); none: no change.
  Task<void> keepWrittenAccount(std::optional<LinkedCalendarAccount> account,
                                std::vector<StoredCalendarAccount> remembered);
  Task<LinkedCalendarSyncResult> runLinkedPass(bool force, bool notifyListenersAtEnd);
  struct QueuedPass;
  Task<void> runQueuedPass(std::shared_ptr<QueuedPass> queued);

  std::unique_ptr<EventsRepository> repository_;
  PreferenceStore* preferences_;
  std::unique_ptr<CalendarIntegrationsRepository> accounts_;
  std::unique_ptr<CalendarIntegrationsService> calendars_;
  ProjectScope projects_;

  EventDayIndex visible_;
  std::vector<StoredEvent> allEvents_;
  std::vector<StoredTag> tags_;
  std::vector<std::string> tagFilter_;
  EventViewMode viewMode_ = EventViewMode::month;
  EventsQuickRange quickRange_ = EventsQuickRange::none;
  DateTime selectedDate_;
  bool initialized_ = false;
  bool viewModeRestored_ = false;
  std::string defaultTargetId_ = kInternalEventTarget;

  std::vector<StoredCalendarAccount> linkedAccounts_;
  bool isSyncingLinkedCalendars_ = false;
  std::optional<SyncSignal> linkedPassDone_;
  std::shared_ptr<QueuedPass> queuedPass_;
  std::optional<DateTime> lastLinkedSyncAt_;
  std::optional<CalendarLinkResult> pendingLinkResult_;
};

// The module "events" as the sync engine runs it; its clean-up after a full resync prunes both
// the events and the linked accounts.
std::shared_ptr<SyncModuleHolder> eventsSyncModule(EventsProvider& events);
// The module "calendar_links" (last in the pass order).
std::shared_ptr<SyncModuleHolder> calendarLinksSyncModule(EventsProvider& events);
// The linked-calendar pass that the sync engine asks for at every sync request.
std::shared_ptr<LinkedCalendarSync> linkedCalendarSync(EventsProvider& events);

}  // namespace quorvel
