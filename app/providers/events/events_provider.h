#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sigc++/sigc++.h>

#include "app/common/state/record_changes.h"
#include "app/models/events_default_view.h"
#include "app/providers/events/event_day_index.h"
#include "app/providers/module_data_holder.h"
#include "app/repositories/events/events_repository.h"

namespace quorvel {

class PreferenceStore;
class ProjectsProvider;

enum class EventViewMode { month, day, week, year, upcomingList, upcomingCards, upcomingGrid };
std::string_view name(EventViewMode mode);

enum class EventsQuickRange { none, today, thisWeek };

inline constexpr std::string_view kEventsViewModeKey = "events_view_mode";
inline constexpr const char* kInternalEventTarget = "quorvel";
// The colour key of an event that names none.
inline constexpr int64_t kDefaultEventColorKey = 4;

// The state of the events module: the events and tags, the navigation of the events views and
// every change to events and tags. Mutations call the repository, reload and notify once (with
// the events added, changed or removed); failures propagate without a reload or notification.
// Queries over a span go through a day index, so a month of a large calendar is found without
// walking every event.
class EventsProvider : public RecordChangeNotifier, public ModuleDataHolder {
 public:
  // Without a preference store: the process-wide one.
  explicit EventsProvider(std::unique_ptr<EventsRepository> repository,
                          PreferenceStore* preferences = nullptr);
  ~EventsProvider() override;

  EventsRepository& repository() { return *repository_; }

  // Opens the boxes, loads the events and restores the saved view mode.
  void init(bool completePendingCalendarLink = true);
  void bindProjectsProvider(ProjectsProvider* projects);
  void reloadFromRepository();

  // ModuleDataHolder.
  Task<void> initLocalData(InitOptions options) override;
  Task<void> clearLocalData() override;
  bool hasMeaningfulLocalData() const override;
  void applySettings(const AppSettingsProvider& settings) override;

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
  int64_t resolvedColorKeyForEvent(const EventItem& event) const;

  StoredTag createTag(int64_t colorValue, const std::string& name);
  void updateTag(const TaskTag& tag);
  void deleteTag(const std::string& id);

  // Into the internal calendar: with no project given, the selected one.
  StoredEvent createEvent(NewEvent fields);
  void updateEvent(const StoredEvent& event);
  // An id that is not among the live events does nothing.
  void deleteEvent(const std::string& id);

  Task<DateTime> synchronize(std::string token, std::string tokenType,
                             std::optional<DateTime> cursor, bool fullResync,
                             SyncCancellationTest isCancelled);
  void pruneDeletedData(const DateTime& now);
  void clearProjectReferences(const std::string& projectId);

 private:
  RecordChanges reload();
  void reloadAndNotify();
  void moveTo(const DateTime& date);
  PreferenceStore& preferences() const;

  std::unique_ptr<EventsRepository> repository_;
  PreferenceStore* preferences_;
  ProjectsProvider* projects_ = nullptr;
  sigc::connection projectsConnection_;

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
};

}  // namespace quorvel
