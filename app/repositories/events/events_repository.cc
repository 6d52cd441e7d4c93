/*
 * Stores events and tags in two boxes and exchanges the user's own part of them with the server.
 * Own and imported events share one box and are told apart by their source type alone, so each
 * path that uploads, restores or bulk-deletes events has to filter on it. Calendar passes write
 * through upsertImported and tombstoneImported, which keep what the user added to an imported
 * event. A sync uploads pending rows, applies the reply and, on a full resync, removes what the
 * server no longer lists. The boxes have to be opened by init before records are read or written.
 */
#include "app/repositories/events/events_repository.h"

#include <algorithm>
#include <stdexcept>

#include "app/common/retention.h"
#include "app/common/text/utf16.h"
#include "app/common/uuid.h"
#include "app/models/box_descriptor_of.h"
#include "app/models/copy_rules.h"
#include "app/repositories/events/event_rows.h"
#include "app/repositories/module_exchange.h"
#include "app/repositories/module_store_impl.h"
#include "app/repositories/sync/sync_exchange.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

const BoxDescriptor EventsRepository::kEventsBox = boxOf<EventItem>("events_items");
const BoxDescriptor EventsRepository::kTagsBox = boxOf<TaskTag>("events_tags");

bool isImportedEvent(const EventItem& event) { return event.sourceType == kEventSourceCalendar; }

// Events with equal start and end compare as equivalent, and std::sort promises no order between
// those.
bool eventStartsBefore(const EventItem& a, const EventItem& b) {
  if (!a.startAt.isAtSameMomentAs(b.startAt)) return a.startAt.isBefore(b.startAt);
  return a.endAt.isBefore(b.endAt);
}

namespace {

constexpr const char* kEventsOwner = "EventsRepository";

// The user's own events travel; imported ones are never uploaded nor removed by a resync.
bool isOwnEvent(const EventItem& event) { return !isImportedEvent(event); }

void sortByStart(std::vector<StoredEvent>& events) {
  std::sort(events.begin(), events.end(),
            [](const StoredEvent& a, const StoredEvent& b) { return eventStartsBefore(*a, *b); });
}

// For an imported event sourceProvider holds the linked account's id, as buildImported sets it, so
// a scope is one calendar of one account. The key has to come from ImportedEventsStore::scopeKey
// to match the sets callers pass in.
std::string scopeKeyOf(const EventItem& event) {
  return ImportedEventsStore::scopeKey(event.sourceProvider, event.sourceCalendarId);
}

// Equal to the key, or one of its occurrences ("<key>_...").
bool belongsToSeries(const EventItem& event, const std::string& seriesKey) {
  // With the key "K|abc", "K|abc" and "K|abc_7" belong to the series, while "K|abcd" does not. The
  // length test comes first so that the character after the key exists; it also asks for at least
  // one character behind the underscore.
  const std::string own = scopeKeyOf(event) + "|" + event.sourceEventId;
  return own == seriesKey ||
         (own.size() > seriesKey.size() + 1 && own.compare(0, seriesKey.size(), seriesKey) == 0 &&
          own[seriesKey.size()] == '_');
}

// A pass hands over every event it read: only those that differ are written.
bool isUnchanged(const EventItem& stored, const ImportedCalendarEventRecord& record) {
  // Colour, tags and project are left out because they belong to the device, not to the calendar.
  // A tombstone always counts as changed, which is how an event that is read again gets revived. A
  // field newly copied from the record has to be compared here too, or a change to it alone would
  // not be written by a pass.
  return !stored.deletedAt && stored.name == record.name && stored.summary == record.summary &&
         stored.description == record.description &&
         stored.startAt.isAtSameMomentAs(record.startAt) &&
         stored.endAt.isAtSameMomentAs(record.endAt) && stored.isAllDay == record.isAllDay &&
         stored.meetingUrl == record.meetingUrl && isImportedEvent(stored) &&
         stored.sourceProvider == record.accountId &&
         stored.sourceCalendarId == record.calendarId &&
         stored.sourceEventId == record.sourceEventId &&
         stored.reminderMinutes == record.reminderMinutes &&
         stored.participantEmails == record.participantEmails;
}

// An empty optional means "keep what is stored", so removing a colour or project needs its own
// flag. Tags need none: a given but empty list removes them all.
struct ImportedOverrides {
  std::optional<int64_t> backgroundColorKey{};
  bool clearBackgroundColor = false;
  std::optional<std::vector<std::string>> tagIds{};
  std::optional<std::string> projectId{};
  bool clearProject = false;
};

// The device's own colour, tags, project and stamps survive; the calendar's fields replace the
// rest, and a tombstone read again comes back.
std::shared_ptr<EventItem> buildImported(const ImportedCalendarEventRecord& record,
                                         const EventItem* stored, const DateTime& now,
                                         const ImportedOverrides& overrides = {}) {
  auto event = std::make_shared<EventItem>();
  // The record's external id is the box key, so reading the same calendar event again rewrites its
  // record instead of adding a second one.
  event->id = record.externalId;
  copyEventContent(record, *event);
  event->sourceType = kEventSourceCalendar;
  event->sourceProvider = record.accountId;
  event->sourceCalendarId = record.calendarId;
  event->sourceEventId = record.sourceEventId;
  event->backgroundColorKey =
      clearedOrGiven(overrides.clearBackgroundColor, overrides.backgroundColorKey,
                     stored != nullptr ? stored->backgroundColorKey : std::optional<int64_t>());
  if (overrides.tagIds) {
    event->tagIds = *overrides.tagIds;
  } else if (stored != nullptr) {
    event->tagIds = stored->tagIds;
  }
  // The clear flag beats a given project, a given project beats the stored one, and a new event
  // without either has none.
  event->projectId = overrides.clearProject ? std::nullopt
                     : overrides.projectId  ? overrides.projectId
                     : stored != nullptr    ? stored->projectId
                                            : std::nullopt;
  event->createdAt = stored != nullptr ? stored->createdAt : now;
  event->updatedAt = now;
  // A first import starts at version 1; each rewrite, including a revival, moves on from the
  // stored version.
  event->version = stored != nullptr ? SyncStamp::nextVersion(stored->version) : 1;
  event->syncedAt = stored != nullptr ? stored->syncedAt : std::nullopt;
  event->deletedAt = std::nullopt;
  return event;
}

}  // namespace

EventsRepository::EventsRepository(vurn::VurnImpl& store) : store_(store), records_(kEventsOwner) {}

EventsRepository::EventsRepository(vurn::VurnImpl& store, std::unique_ptr<BackendApiService> api)
    : CommonRepository(std::move(api)), store_(store), records_(kEventsOwner) {}

void EventsRepository::init() {
  records_.items.open(store_, kEventsBox);
  records_.tags.open(store_, kTagsBox);
}

vurn::BoxImpl& EventsRepository::events() const { return records_.items.box(); }

std::vector<StoredEvent> EventsRepository::allStoredEvents() const { return records_.items.all(); }

void EventsRepository::putEvent(const std::shared_ptr<const EventItem>& event) {
  records_.items.put(event);
}

std::vector<StoredEvent> EventsRepository::getAllEvents() const {
  std::vector<StoredEvent> live;
  for (auto& event : allStoredEvents()) {
    // The list was returned by value, so moving pointers out of it leaves the box as it is.
    if (!event->deletedAt) live.push_back(std::move(event));
  }
  sortByStart(live);
  return live;
}

std::vector<StoredEvent> EventsRepository::getEventsForProject(const std::string& projectId) const {
  std::vector<StoredEvent> found;
  for (auto& event : allStoredEvents()) {
    // An event without a project matches no id, not even an empty one.
    if (!event->deletedAt && event->projectId == projectId) found.push_back(std::move(event));
  }
  sortByStart(found);
  return found;
}

std::vector<StoredTag> EventsRepository::getTags() const { return records_.liveTags(); }

// Answers tombstones as well as live events, and null for an unknown id; callers have to check
// deletedAt themselves.
StoredEvent EventsRepository::getEvent(const std::string& id) const {
  return events().getAs<EventItem>(id);
}

StoredEvent EventsRepository::createEvent(const NewEvent& fields) {
  // One clock reading serves both stamps, so a new event's creation and update times are equal.
  const DateTime now = DateTime::now();
  auto event = std::make_shared<EventItem>();
  event->id = newUuidV4();
  copyEventContent(fields, *event);
  event->backgroundColorKey = fields.backgroundColorKey;
  event->tagIds = fields.tagIds;
  event->projectId = fields.projectId;
  event->sourceType = kEventSourceApp;
  event->createdAt = now;
  event->updatedAt = now;
  putEvent(event);
  return event;
}

// The event goes in as handed over: no touchedCopy is made here, unlike in restoreDeleted, so the
// caller has to pass a record that is already stamped for the edit.
void EventsRepository::updateEvent(const StoredEvent& event) {
  if (!event) throw std::invalid_argument("updateEvent needs an event.");
  putEvent(event);
}

void EventsRepository::deleteEvent(const std::string& id) { records_.deleteItem(id); }

StoredTag EventsRepository::createTag(int64_t colorValue, const std::string& name) {
  return records_.createTag(colorValue, name);
}

StoredTag EventsRepository::updateTag(const TaskTag& tag) { return records_.updateTag(tag); }

void EventsRepository::deleteTag(const std::string& id) {
  // An event loses every occurrence of the tag.
  records_.deleteTag(id, [](const EventItem& event, const std::string& tagId) {
    // The null pointer is the answer for events that need no edit: tombstones and those without
    // the tag. Checking before copying keeps them from being touched.
    std::shared_ptr<EventItem> copy;
    if (event.deletedAt) return copy;
    const auto& ids = event.tagIds;
    if (std::find(ids.begin(), ids.end(), tagId) == ids.end()) return copy;
    return touchedCopy(event, [&](EventItem& edited) { std::erase(edited.tagIds, tagId); });
  });
}

// Leaves out the same events that restoreDeleted refuses, so the trash offers no imported event.
std::vector<StoredEvent> EventsRepository::getDeleted() const {
  return records_.deletedItems([](const EventItem& event) { return !isImportedEvent(event); });
}

// Answers false, with nothing written, for an unknown id, a live event or an imported one. The
// restored event is a touched copy, so undoing a deletion counts as an edit of its own.
bool EventsRepository::restoreDeleted(const std::string& id) {
  auto stored = getEvent(id);
  if (!stored || !stored->deletedAt || isImportedEvent(*stored)) return false;
  putEvent(touchedCopy(*stored, [](EventItem& event) { event.deletedAt.reset(); }));
  return true;
}

bool EventsRepository::purgeDeleted(const std::string& id) { return records_.purgeDeleted(id); }

void EventsRepository::clearProjectReferences(const std::string& projectId) {
  records_.clearProjectReferences(projectId);
}

void EventsRepository::clearLocalData() {
  // Opening first lets the clearing work even when init has not run before.
  init();
  records_.clear();
}

void EventsRepository::pruneDeletedData(const DateTime& now) {
  // Imported tombstones go by retention alone, so none past it is left for the synced rule.
  pruneImportedCalendarTombstones(now);
  records_.pruneDeletedData(now);
}

// Uses the same isOwnEvent filter as the upload in synchronize, so imported events do not show up
// as waiting.
size_t EventsRepository::pendingUploadCount() const {
  return countPendingSync(records_.items, isOwnEvent) + countPendingSync(records_.tags);
}

// The boxes are read before the exchange and changed only after the reply has arrived. The new
// cursor is answered at the very end, so a pass that throws halfway gives the caller none, though
// rows applied until then stay.
Task<DateTime> EventsRepository::synchronize(std::string token, std::string tokenType,
                                             std::optional<DateTime> cursor, bool fullResync,
                                             SyncCancellationTest isCancelled) {
  ensureSyncNotCancelled(isCancelled);
  OrderedJson collections = OrderedJson::object();
  collections["events"] = pendingSyncRows(records_.items, eventToSyncRow, isOwnEvent);
  collections["tags"] = pendingSyncRows(records_.tags, eventTagToSyncRow);
  SyncReply reply = co_await exchangeSingleSyncEnvelope(api(), kSyncPath, std::move(collections),
                                                        std::move(token), cursor, fullResync,
                                                        isCancelled, std::move(tokenType));

  applyRemoteTagRows(records_, reply.rows("tags"), eventTagFromSyncRow, reply.marker, isCancelled);
  SyncCollection<EventItem> eventCollection{
      .find = [this](const std::string& id) { return getEvent(id); },
      .read = [](const OrderedJson& row, const StoredEvent&) -> std::shared_ptr<EventItem> {
        // A row without a source type reads as the user's own event and therefore passes the test
        // below.
        auto event = eventFromSyncRow(row);
        // Imported events are this device's own business: a server copy is never applied.
        return isImportedEvent(*event) ? nullptr : event;
      },
      .store = [this](const std::shared_ptr<EventItem>& event) { putEvent(event); },
      .skipUnknownTombstones = true,
  };
  applySyncRows(reply.rows("events"), eventCollection, reply.marker, isCancelled);

  if (fullResync) {
    ensureSyncNotCancelled(isCancelled);
    removeTagsAfterFullResync(records_, reply.rows("tags"), isCancelled);
    // Listed after the reply's rows were applied, so events that have just arrived are included.
    // Imported ones must be dropped before the comparison: they are not uploaded, so their absence
    // from the reply says nothing about them.
    std::vector<StoredEvent> own = allStoredEvents();
    std::erase_if(own, [](const StoredEvent& event) { return !isOwnEvent(*event); });
    removeAfterFullResync<EventItem>(
        own, reply.rows("events"),
        [this](const StoredEvent& event) { records_.items.remove(event->id); }, isCancelled);
  }
  co_return reply.cursor;
}

void EventsRepository::upsertImported(const ImportedCalendarEventRecord& record,
                                      const DateTime& now, ImportedCalendarMergeResult& result) {
  // Read afresh: the user may have recoloured or tagged the event since the pass began.
  auto stored = getEvent(record.externalId);
  if (!stored) {
    putEvent(buildImported(record, nullptr, now));
    ++result.created;
  } else if (!isUnchanged(*stored, record)) {
    // A revived tombstone lands here and counts as updated, not as created, since its record was
    // still in the box.
    putEvent(buildImported(record, stored.get(), now));
    ++result.updated;
  }
}

// The record keeps its colour, tags and project, which buildImported picks up again if the
// calendar event returns. The pass's own time is used for the deletion and handed to touchedCopy,
// so that both agree.
void EventsRepository::tombstoneImported(const EventItem& event, const DateTime& now) {
  putEvent(touchedCopy(
      event, [&](EventItem& edited) { edited.deletedAt = now; }, now));
}

// Treats the records as everything that exists in the given scopes within the window, and
// tombstones live imported events there that are absent. A scope that was not read completely must
// therefore stay out of scopeKeys, or its unread events would be deleted.
ImportedCalendarMergeResult EventsRepository::mergeImportedCalendarSnapshot(
    const std::vector<ImportedCalendarEventRecord>& records, const std::set<std::string>& scopeKeys,
    const DateTime& windowStart, const DateTime& windowEnd, const DateTime& now) {
  ImportedCalendarMergeResult result;
  std::set<std::string> seen;
  for (const auto& record : records) {
    // Noted for unchanged records too, since those are not written but must still survive the
    // deletion below.
    seen.insert(record.externalId);
    upsertImported(record, now, result);
  }
  if (scopeKeys.empty()) return result;
  for (const auto& event : allStoredEvents()) {
    if (!isImportedEvent(*event) || event->deletedAt || seen.contains(event->id)) continue;
    if (!scopeKeys.contains(scopeKeyOf(*event))) continue;
    // Absence proves nothing outside the window: with a window covering March, an event on 10
    // April stays although no record names it.
    if (!event->overlaps(windowStart, windowEnd)) continue;
    tombstoneImported(*event, now);
    ++result.deleted;
  }
  return result;
}

// Works on differences: unlike the snapshot merge, an event missing from the records is left
// alone, and only a named id or series is deleted.
ImportedCalendarMergeResult EventsRepository::applyImportedCalendarChanges(
    const std::vector<ImportedCalendarEventRecord>& records,
    const std::set<std::string>& deletedIds, const std::set<std::string>& cancelledSeriesKeys,
    const DateTime& now) {
  ImportedCalendarMergeResult result;
  // Records go first, so an event that is both delivered and named as deleted ends as a tombstone
  // and may count twice, once as created or updated and once as deleted.
  for (const auto& record : records) upsertImported(record, now, result);
  for (const auto& id : deletedIds) {
    auto stored = getEvent(id);
    // Skipping existing tombstones keeps their first deletion time, and the source check keeps the
    // user's own events out of reach of a calendar's ids.
    if (!stored || stored->deletedAt || !isImportedEvent(*stored)) continue;
    tombstoneImported(*stored, now);
    ++result.deleted;
  }
  if (cancelledSeriesKeys.empty()) return result;
  // The box is listed again here, so events tombstoned by id above are skipped and not counted a
  // second time.
  for (const auto& event : allStoredEvents()) {
    if (!isImportedEvent(*event) || event->deletedAt) continue;
    for (const auto& key : cancelledSeriesKeys) {
      if (!belongsToSeries(*event, key)) continue;
      tombstoneImported(*event, now);
      ++result.deleted;
      // One event can match two keys: "K|a_b_1" belongs to both "K|a" and "K|a_b". Stopping at the
      // first match writes and counts it once.
      break;
    }
  }
  return result;
}

// Tombstones the live imported events of whole scopes, with no time window, and answers how many.
// An empty set does nothing.
size_t EventsRepository::markImportedEventsDeletedForScopes(
    const std::set<std::string>& scopeKeys) {
  if (scopeKeys.empty()) return 0;
  const DateTime now = DateTime::now();
  size_t count = 0;
  for (const auto& event : allStoredEvents()) {
    if (!isImportedEvent(*event) || event->deletedAt) continue;
    if (!scopeKeys.contains(scopeKeyOf(*event))) continue;
    tombstoneImported(*event, now);
    ++count;
  }
  return count;
}

// Removes records outright, tombstones included, so the user's colour, tags and project on them
// are lost as well. Here an empty set means that no scope is kept: every imported event goes, the
// opposite of markImportedEventsDeletedForScopes.
size_t EventsRepository::discardImportedEventsOutside(const std::set<std::string>& keptScopeKeys) {
  size_t count = 0;
  for (const auto& event : allStoredEvents()) {
    if (!isImportedEvent(*event) || keptScopeKeys.contains(scopeKeyOf(*event))) continue;
    events().deleteKey(event->id);
    ++count;
  }
  return count;
}

// Age alone decides, because imported events are not uploaded and so have no sync to wait for.
// Once the record is gone, a returning calendar event is created anew without its former colour,
// tags and project.
void EventsRepository::pruneImportedCalendarTombstones(const DateTime& now) {
  for (const auto& event : allStoredEvents()) {
    if (isImportedEvent(*event) && isPastDeletedDataRetention(event->deletedAt, now)) {
      events().deleteKey(event->id);
    }
  }
}

// Writes without asking isUnchanged, since the colour, tags or project may differ while the
// calendar's fields are the same. An id not stored yet gives a new event, and a tombstone comes
// back to life.
StoredEvent EventsRepository::saveExternalCalendarEvent(
    const std::optional<std::string>& projectId, const ImportedCalendarEventRecord& record,
    const DateTime& now, const std::optional<std::vector<std::string>>& tagIds,
    std::optional<int64_t> backgroundColorKey, bool clearBackgroundColor, bool clearProject) {
  auto stored = getEvent(record.externalId);
  auto event = buildImported(record, stored.get(), now,
                             {.backgroundColorKey = backgroundColorKey,
                              .clearBackgroundColor = clearBackgroundColor,
                              .tagIds = tagIds,
                              .projectId = projectId,
                              .clearProject = clearProject});
  putEvent(event);
  return event;
}

}  // namespace quorvel
