#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/sync/sync_helpers.h"
#include "app/common/time/date_time.h"
#include "app/models/box_descriptor.h"
#include "app/models/event_item.h"
#include "app/models/imported_calendar_event_record.h"
#include "app/models/task_tag.h"
#include "app/repositories/common_repository.h"
#include "app/repositories/module_store.h"
#include "app/services/calendar/imported_events_store.h"
#include "app/vurn/vurn_fwd.h"

namespace quorvel {

using StoredEvent = std::shared_ptr<const EventItem>;
using StoredTag = std::shared_ptr<const TaskTag>;

// The fields a new event is made of.
struct NewEvent {
  std::string name{};
  std::string summary{};
  std::string description{};
  DateTime startAt{};
  DateTime endAt{};
  bool isAllDay = false;
  std::vector<int64_t> reminderMinutes{};
  std::vector<std::string> participantEmails{};
  std::string meetingUrl{};
  std::optional<int64_t> backgroundColorKey{};
  std::vector<std::string> tagIds{};
  std::optional<std::string> projectId{};
};

// The events of this device (box "events_items": the user's own and those imported from linked
// calendars) and their tags (box "events_tags"). Imported events are never uploaded, never
// restored from the trash and never removed by a full resync. Box failures propagate; writes done
// before one stay.
class EventsRepository : public CommonRepository, public ImportedEventsStore {
 public:
  static const BoxDescriptor kEventsBox;
  static const BoxDescriptor kTagsBox;
  static constexpr const char* kSyncPath = "api/sync/events";

  explicit EventsRepository(vurn::VurnImpl& store = vurn::globalVurn());
  EventsRepository(vurn::VurnImpl& store, std::unique_ptr<BackendApiService> api);

  void init();
  bool isInitialized() const { return records_.items.isOpen(); }
  vurn::VurnImpl& store() const { return store_; }

  // Live events by start, then end.
  std::vector<StoredEvent> getAllEvents() const;
  std::vector<StoredEvent> getEventsForProject(const std::string& projectId) const;
  // Live tags by name in code-unit order.
  std::vector<StoredTag> getTags() const;
  StoredEvent getEvent(const std::string& id) const;

  // Stores the fields as given (no trimming): the user's own event.
  StoredEvent createEvent(const NewEvent& fields);
  void updateEvent(const StoredEvent& event);
  void deleteEvent(const std::string& id);

  StoredTag createTag(int64_t colorValue, const std::string& name);
  StoredTag updateTag(const TaskTag& tag);
  // Tombstones the tag and takes it off every live event.
  void deleteTag(const std::string& id);

  // The trash: the user's own tombstones, newest deletion first.
  std::vector<StoredEvent> getDeleted() const;
  bool restoreDeleted(const std::string& id);
  bool purgeDeleted(const std::string& id);

  void clearProjectReferences(const std::string& projectId);
  void clearLocalData();
  // Removes synced tombstones past the retention, and imported ones past it.
  void pruneDeletedData(const DateTime& now);

  // The records of this module that wait for the upload (a sign-out would lose them).
  size_t pendingUploadCount() const;
  // The exchange of the module "events"; answers the new cursor.
  Task<DateTime> synchronize(std::string token, std::string tokenType,
                             std::optional<DateTime> cursor, bool fullResync,
                             SyncCancellationTest isCancelled);

  // Imported events.
  ImportedCalendarMergeResult mergeImportedCalendarSnapshot(
      const std::vector<ImportedCalendarEventRecord>& records,
      const std::set<std::string>& scopeKeys, const DateTime& windowStart,
      const DateTime& windowEnd, const DateTime& now) override;
  ImportedCalendarMergeResult applyImportedCalendarChanges(
      const std::vector<ImportedCalendarEventRecord>& records,
      const std::set<std::string>& deletedIds, const std::set<std::string>& cancelledSeriesKeys,
      const DateTime& now) override;
  size_t markImportedEventsDeletedForScopes(const std::set<std::string>& scopeKeys);
  size_t discardImportedEventsOutside(const std::set<std::string>& keptScopeKeys);
  void pruneImportedCalendarTombstones(const DateTime& now = DateTime::now());
  StoredEvent saveExternalCalendarEvent(const std::optional<std::string>& projectId,
                                        const ImportedCalendarEventRecord& record,
                                        const DateTime& now,
                                        const std::optional<std::vector<std::string>>& tagIds,
                                        std::optional<int64_t> backgroundColorKey = std::nullopt,
                                        bool clearBackgroundColor = false,
                                        bool clearProject = false);

 private:
  vurn::BoxImpl& events() const;
  std::vector<StoredEvent> allStoredEvents() const;
  void putEvent(const std::shared_ptr<const EventItem>& event);
  // Creates or rewrites the record's event unless it is unchanged; counts what it did.
  void upsertImported(const ImportedCalendarEventRecord& record, const DateTime& now,
                      ImportedCalendarMergeResult& result);
  void tombstoneImported(const EventItem& event, const DateTime& now);

  vurn::VurnImpl& store_;
  TaggedRecords<EventItem> records_;
};

// Whether the event came from a linked calendar.
bool isImportedEvent(const EventItem& event);
// The event order of every list: start, then end.
bool eventStartsBefore(const EventItem& a, const EventItem& b);

}  // namespace quorvel
