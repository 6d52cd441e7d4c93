/*
 * Runs EventsRepository on a real VurnImpl store in a temporary directory, with no backend
 * involved. Tests seed events through put, putImported or a first snapshot, call a repository
 * operation, and read the outcome back by id or from the lists. An event with deletedAt set is a
 * tombstone: getEvent still returns it, while getAllEvents leaves it out. Calling reopen rebuilds
 * store and repository over the same directory, so whatever is read afterwards must have been
 * persisted. Version numbers are checked to tell a changed record from one left alone.
 */
#include "app/repositories/events/events_repository.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/common/async/fake_timer_service.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/models/copy_rules.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/temp_dir.h"
#include "tests/vurn/fault_file_system.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Keeps the order of the input, so an ElementsAre on the result checks the repository's sorting as
// well as its selection.
template <typename T>
std::vector<std::string> idsOf(const std::vector<std::shared_ptr<const T>>& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(record->id);
  return ids;
}

// Owns one store and one repository at a time, both replaceable in mid-test through reopen. The
// directory stays the same for the whole test, which is what lets data carry over from one store
// to the next.
class EventsRepositoryTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    dir_ = (tempPath() / "vurn").string();
    reopen();
  }

  EventsRepository& reopen() {
    // The repository was built on *store_, so it goes first. The old store is gone before a new
    // one opens the same directory.
    repository_.reset();
    store_.reset();
    store_ = std::make_unique<vurn::VurnImpl>();
    // Adapters are registered on the store object, so a new store needs them again, and it gets
    // them before init opens the data.
    registerVurnAdapters(*store_);
    store_->init(dir_, fs_);
    repository_ = std::make_unique<EventsRepository>(*store_);
    repository_->init();
    return *repository_;
  }

  // Stores an event as given, bypassing the stamps of createEvent.
  StoredEvent put(
      const std::string& id, DateTime start, DateTime end,
      const std::function<void(EventItem&)>& edit = [](EventItem&) {}) {
    auto event = std::make_shared<EventItem>();
    event->id = id;
    event->name = id;
    event->startAt = start;
    event->endAt = end;
    event->createdAt = event->updatedAt = DateTime::now();
    // Runs after the defaults are set, so a test can override any of them, the timestamps
    // included.
    edit(*event);
    // updateEvent saves the version as it stands: an event stored here reads back as version 1. A
    // later 2 therefore comes from the operation under test.
    repository_->updateEvent(event);
    return event;
  }

  // Makes an event count as imported by giving it the calendar source type. Provider and calendar
  // id together form its scope: calendar "c" gives the scope key "google:a|c" that the merge and
  // discard calls take.
  StoredEvent putImported(
      const std::string& id, const std::string& scopeCalendar, DateTime start, DateTime end,
      const std::function<void(EventItem&)>& edit = [](EventItem&) {}) {
    return put(id, start, end, [&](EventItem& event) {
      event.sourceType = kEventSourceCalendar;
      event.sourceProvider = "google:a";
      event.sourceCalendarId = scopeCalendar;
      event.sourceEventId = id;
      // The caller's edit comes after the source fields and may replace them. Capturing it by
      // reference is fine because put runs the lambda before it returns.
      edit(event);
    });
  }

  ScopedFakeTime time_;
  FaultFileSystem fs_;
  std::string dir_;
  // Members are destroyed in reverse order, so the repository goes before the store it was built
  // on, and the store before fs_, which it was given in init.
  std::unique_ptr<vurn::VurnImpl> store_;
  std::unique_ptr<EventsRepository> repository_;
};

// "short" and "long" both start on 2 January at 9:00, so their ends, 10:00 and 12:00, decide.
// "gone" covers the same hours as "other" but is a tombstone and is left out.
TEST_F(EventsRepositoryTest, ListsLiveEventsByStartThenEndAndTagsByCodeUnits) {
  put("late", DateTime::utc(2024, 1, 3, 9), DateTime::utc(2024, 1, 3, 10));
  put("long", DateTime::utc(2024, 1, 2, 9), DateTime::utc(2024, 1, 2, 12));
  put("short", DateTime::utc(2024, 1, 2, 9), DateTime::utc(2024, 1, 2, 10));
  put("gone", DateTime::utc(2024, 1, 1), DateTime::utc(2024, 1, 2),
      [](EventItem& event) { event.deletedAt = DateTime::now(); });
  put("other", DateTime::utc(2024, 1, 1), DateTime::utc(2024, 1, 2),
      [](EventItem& event) { event.projectId = "p"; });
  EXPECT_THAT(idsOf(repository_->getAllEvents()), ElementsAre("other", "short", "long", "late"));
  EXPECT_THAT(idsOf(repository_->getEventsForProject("p")), ElementsAre("other"));

  repository_->createTag(1, "apple");
  repository_->createTag(2, "  Banana ");
  std::vector<std::string> names;
  for (const auto& tag : reopen().getTags()) names.push_back(tag->name);
  // The leading space (0x20) sorts before "a" (0x61), and the spaces around the name survive
  // storage. A sort that trimmed or ignored case would put "apple" first.
  EXPECT_THAT(names, ElementsAre("  Banana ", "apple"));
  EXPECT_EQ(repository_->getAllEvents().size(), 4u);
}

// The name keeps its outer spaces, creation uses one stamp for both timestamps, and syncedAt stays
// empty because no server has seen the event yet.
TEST_F(EventsRepositoryTest, CreatedEventsAreTheUsersOwnAndStoredAsGiven) {
  auto event = repository_->createEvent({.name = " Lunch ",
                                         .startAt = DateTime::utc(2024, 1, 2, 12),
                                         .endAt = DateTime::utc(2024, 1, 2, 13),
                                         .tagIds = {"t"}});
  EXPECT_EQ(event->name, " Lunch ");
  EXPECT_EQ(event->sourceType, "app");
  EXPECT_EQ(event->version, 1);
  EXPECT_EQ(event->createdAt, event->updatedAt);
  EXPECT_FALSE(event->syncedAt);
  // reopen destroys the repository that returned event, but the test still holds its own handle,
  // so its id stays readable.
  EXPECT_EQ(reopen().getEvent(event->id)->tagIds, std::vector<std::string>{"t"});
}

// The trash is sorted by deletion time, newest first: June 2023 before January 2023. "imported"
// was deleted in September and would lead the list if imported events were let in.
TEST_F(EventsRepositoryTest, TrashListsAndRestoresOnlyTheUsersOwnEvents) {
  const DateTime day = DateTime::utc(2024, 1, 2);
  put("older", day, day.add(1h), [](EventItem& e) { e.deletedAt = DateTime::utc(2023, 1, 1); });
  put("newer", day, day.add(1h), [](EventItem& e) { e.deletedAt = DateTime::utc(2023, 6, 1); });
  putImported("imported", "c", day, day.add(1h),
              [](EventItem& e) { e.deletedAt = DateTime::utc(2023, 9, 1); });
  put("live", day, day.add(1h));

  EXPECT_THAT(idsOf(repository_->getDeleted()), ElementsAre("newer", "older"));
  // A refused restore returns false and must leave deletedAt in place, which the next line checks.
  EXPECT_FALSE(repository_->restoreDeleted("imported"));
  EXPECT_TRUE(repository_->getEvent("imported")->deletedAt);
  // Events outside the trash and unknown ids are answered with false rather than an error, and the
  // live event is still there afterwards.
  EXPECT_FALSE(repository_->restoreDeleted("live"));
  EXPECT_FALSE(repository_->purgeDeleted("live"));
  EXPECT_FALSE(repository_->purgeDeleted("unknown"));
  EXPECT_TRUE(repository_->getEvent("live"));

  EXPECT_TRUE(repository_->restoreDeleted("older"));
  auto restored = repository_->getEvent("older");
  EXPECT_FALSE(restored->deletedAt);
  // Restoring counts as a change, so the version goes from 1 to 2.
  EXPECT_EQ(restored->version, 2);
  EXPECT_TRUE(repository_->purgeDeleted("newer"));
  // Looks through a fresh store, so the purge must have reached the disk and not just memory.
  EXPECT_FALSE(reopen().getEvent("newer"));
}

// The live event loses the deleted tag, keeps "x" and moves to version 2. The tombstone still
// names the tag.
TEST_F(EventsRepositoryTest, DeletingATagTakesItOffLiveEventsOnly) {
  auto tag = repository_->createTag(0xFF112233, "work");
  const DateTime day = DateTime::utc(2024, 1, 2);
  put("live", day, day.add(1h), [&](EventItem& e) { e.tagIds = {"x", tag->id}; });
  put("dead", day, day.add(1h), [&](EventItem& e) {
    e.tagIds = {tag->id};
    e.deletedAt = day;
  });

  repository_->deleteTag(tag->id);
  EXPECT_THAT(repository_->getTags(), IsEmpty());
  EXPECT_THAT(repository_->getEvent("live")->tagIds, ElementsAre("x"));
  EXPECT_EQ(repository_->getEvent("live")->version, 2);
  EXPECT_THAT(repository_->getEvent("dead")->tagIds, ElementsAre(tag->id));

  // Deleting it again stamps the tombstone again and changes no event.
  time_.advance(1s);
  repository_->deleteTag(tag->id);
  repository_->deleteTag("unknown");
  // Still 2: the event no longer carries the tag, so there was nothing to remove. The unknown id
  // passes without an error.
  EXPECT_EQ(repository_->getEvent("live")->version, 2);
  repository_->clearLocalData();
  EXPECT_THAT(repository_->getAllEvents(), IsEmpty());
}

// Clearing rewrites the live event, so its version rises to 2. The tombstone keeps both its
// project "p" and version 1.
TEST_F(EventsRepositoryTest, ClearingAProjectLeavesTombstonesAlone) {
  const DateTime day = DateTime::utc(2024, 1, 2);
  put("live", day, day.add(1h), [](EventItem& e) { e.projectId = "p"; });
  put("dead", day, day.add(1h), [&](EventItem& e) {
    e.projectId = "p";
    e.deletedAt = day;
  });
  repository_->clearProjectReferences("p");
  EXPECT_FALSE(repository_->getEvent("live")->projectId);
  EXPECT_EQ(repository_->getEvent("live")->version, 2);
  EXPECT_EQ(repository_->getEvent("dead")->projectId, "p");
  EXPECT_EQ(repository_->getEvent("dead")->version, 1);
}

// An own tombstone is dropped when it is old enough and was synced after its deletion. Seven
// months is past the age limit and one month is not. Imported tombstones go by age alone, as
// "importedOld" is pruned without ever having a syncedAt.
TEST_F(EventsRepositoryTest, PruningKeepsTombstonesTheServerHasNotSeen) {
  const DateTime now = DateTime::utc(2024, 8, 1);
  const DateTime sevenMonthsAgo = DateTime::utc(2024, 1, 1);
  const DateTime lastMonth = DateTime::utc(2024, 7, 1);
  put("unsynced", now, now, [&](EventItem& e) { e.deletedAt = sevenMonthsAgo; });
  put("synced", now, now, [&](EventItem& e) {
    e.deletedAt = sevenMonthsAgo;
    e.syncedAt = sevenMonthsAgo.add(1min);
  });
  // The last sync came a minute before the deletion, so the server still holds the event as live.
  // Dropping the tombstone here would lose the deletion.
  put("syncedBeforeDeletion", now, now, [&](EventItem& e) {
    e.deletedAt = sevenMonthsAgo;
    e.syncedAt = sevenMonthsAgo.subtract(1min);
  });
  // Synced at the moment of deletion, so it is the age of one month that keeps it.
  put("recent", now, now, [&](EventItem& e) {
    e.deletedAt = lastMonth;
    e.syncedAt = lastMonth;
  });
  // Old sync stamps mean nothing without deletedAt: a live event is never a candidate.
  put("live", now, now, [&](EventItem& e) { e.syncedAt = sevenMonthsAgo; });
  putImported("importedOld", "c", now, now, [&](EventItem& e) { e.deletedAt = sevenMonthsAgo; });
  putImported("importedRecent", "c", now, now, [&](EventItem& e) { e.deletedAt = lastMonth; });

  repository_->pruneDeletedData(now);
  for (const char* kept :
       {"unsynced", "syncedBeforeDeletion", "recent", "live", "importedRecent"}) {
    EXPECT_TRUE(repository_->getEvent(kept)) << kept;
  }
  EXPECT_FALSE(repository_->getEvent("synced"));
  EXPECT_FALSE(repository_->getEvent("importedOld"));
}

// Imported events.

ImportedCalendarEventRecord recordOf(const std::string& id, const std::string& calendar,
                                     DateTime start, DateTime end) {
  // One text serves as external id, name and source event id, so tests can look the stored event
  // up by it. The account matches the provider set in putImported, which puts both in the same
  // scope.
  return {.externalId = id,
          .name = id,
          .startAt = start,
          .endAt = end,
          .participantEmails = {"a@x", "b@x"},
          .accountId = "google:a",
          .calendarId = calendar,
          .sourceEventId = id};
}

// The first merge creates three events, then two of them are changed locally. The second merge
// meets one identical record, one with its participants swapped, one whose event was deleted
// locally, and one new record.
TEST_F(EventsRepositoryTest, ASnapshotWritesOnlyWhatChangedAndKeepsLocalChoices) {
  const DateTime day = DateTime::utc(2024, 2, 1, 9);
  const DateTime pass = DateTime::utc(2024, 1, 5);
  auto same = recordOf("same", "c", day, day.add(1h));
  auto reordered = recordOf("reordered", "c", day, day.add(1h));
  auto revived = recordOf("revived", "c", day, day.add(1h));
  auto fresh = recordOf("fresh", "c", day, day.add(1h));
  // With an empty scope set, the merge has no calendar in which to look for missing events, so it
  // tombstones none.
  repository_->mergeImportedCalendarSnapshot({same, reordered, revived}, {}, day, day, pass);
  auto before = repository_->getEvent("same");
  // These are the choices made on this device, which a calendar record does not carry. Saving them
  // leaves the version at 1.
  repository_->updateEvent(editedCopy(*repository_->getEvent("reordered"), [](EventItem& e) {
    e.backgroundColorKey = 3;
    e.tagIds = {"t"};
    e.projectId = "p";
  }));
  repository_->updateEvent(
      editedCopy(*repository_->getEvent("revived"), [&](EventItem& e) { e.deletedAt = pass; }));

  reordered.participantEmails = {"b@x", "a@x"};
  auto result = repository_->mergeImportedCalendarSnapshot({same, reordered, revived, fresh}, {},
                                                           day, day, pass.add(1h));
  // The one created is "fresh". The two updated are "reordered", since participant order counts as
  // a difference, and "revived", whose tombstone is lifted because the calendar still holds the
  // event.
  EXPECT_EQ(result, (ImportedCalendarMergeResult{.created = 1, .updated = 2, .deleted = 0}));
  // Compares the handles and not the contents, so even a rewrite with equal values would fail.
  EXPECT_EQ(repository_->getEvent("same"), before);

  auto kept = repository_->getEvent("reordered");
  EXPECT_EQ(kept->backgroundColorKey, 3);
  EXPECT_THAT(kept->tagIds, ElementsAre("t"));
  EXPECT_EQ(kept->projectId, "p");
  // The creation time stays that of the first merge, although the second ran an hour later.
  EXPECT_EQ(kept->createdAt, pass);
  EXPECT_EQ(kept->version, 2);
  EXPECT_FALSE(repository_->getEvent("revived")->deletedAt);
}

// An event is tombstoned when it is imported, in a listed scope, inside the window and absent from
// the records. "missing" meets all four; the others each fail one: "before" ended in December,
// "otherScope" is in calendar "b", "read" was delivered, and "own" was not imported.
TEST_F(EventsRepositoryTest, ASnapshotTombstonesWhatItsScopesNoLongerHoldInsideTheWindow) {
  const DateTime windowStart = DateTime::utc(2024, 1, 1);
  const DateTime windowEnd = DateTime::utc(2024, 3, 1);
  const DateTime inside = DateTime::utc(2024, 2, 1);
  const DateTime pass = DateTime::utc(2024, 1, 5);
  putImported("missing", "a", inside, inside.add(1h));
  putImported("before", "a", DateTime::utc(2023, 12, 1), DateTime::utc(2023, 12, 2));
  putImported("otherScope", "b", inside, inside.add(1h));
  putImported("read", "a", inside, inside.add(1h));
  put("own", inside, inside.add(1h));

  auto result =
      repository_->mergeImportedCalendarSnapshot({recordOf("read", "a", inside, inside.add(1h))},
                                                 {"google:a|a"}, windowStart, windowEnd, pass);
  EXPECT_EQ(result.deleted, 1u);
  auto missing = repository_->getEvent("missing");
  // Both stamps are the pass time handed in, not the clock's time at the call.
  EXPECT_EQ(missing->deletedAt, pass);
  EXPECT_EQ(missing->updatedAt, pass);
  EXPECT_EQ(missing->version, 2);
  for (const char* live : {"before", "otherScope", "read", "own"}) {
    EXPECT_FALSE(repository_->getEvent(live)->deletedAt) << live;
  }
}

// Deleted ids reach imported events alone, so "own" is ignored although it is listed, and
// "unknown" is skipped. A cancelled series takes the event with that source id and those
// continuing it after an underscore, so "seriesX" survives. That gives three deletions: "gone",
// "series" and "series_20240201".
TEST_F(EventsRepositoryTest, IncrementalChangesTombstoneDeletedIdsAndCancelledSeries) {
  const DateTime at = DateTime::utc(2024, 2, 1);
  putImported("series", "c", at, at.add(1h));
  putImported("series_20240201", "c", at, at.add(1h));
  putImported("seriesX", "c", at, at.add(1h));
  putImported("gone", "c", at, at.add(1h));
  putImported("kept", "c", at, at.add(1h));
  put("own", at, at.add(1h));

  auto result = repository_->applyImportedCalendarChanges({recordOf("new", "c", at, at.add(1h))},
                                                          {"gone", "own", "unknown"},
                                                          {"google:a|c|series"}, DateTime::now());
  EXPECT_EQ(result, (ImportedCalendarMergeResult{.created = 1, .updated = 0, .deleted = 3}));
  for (const char* dead : {"series", "series_20240201", "gone"}) {
    EXPECT_TRUE(repository_->getEvent(dead)->deletedAt) << dead;
  }
  for (const char* live : {"seriesX", "kept", "own", "new"}) {
    EXPECT_FALSE(repository_->getEvent(live)->deletedAt) << live;
  }
}

TEST_F(EventsRepositoryTest, ScopesAreTombstonedOrDiscardedWithoutTouchingOwnEvents) {
  const DateTime at = DateTime::utc(2024, 2, 1);
  putImported("a1", "a", at, at.add(1h));
  putImported("b1", "b", at, at.add(1h), [&](EventItem& e) { e.deletedAt = at; });
  put("own", at, at.add(1h));

  EXPECT_EQ(repository_->markImportedEventsDeletedForScopes({}), 0u);
  // Both scopes match, but "b1" is already a tombstone and is not counted again.
  EXPECT_EQ(repository_->markImportedEventsDeletedForScopes({"google:a|a", "google:a|b"}), 1u);
  // Discarding removes records outright, tombstones included: "b1" lies outside the scope kept.
  // "a1" stays, though as a tombstone.
  EXPECT_EQ(repository_->discardImportedEventsOutside({"google:a|a"}), 1u);
  EXPECT_TRUE(repository_->getEvent("a1"));
  // No scope is kept now, so the remaining imported record "a1" goes too.
  EXPECT_EQ(repository_->discardImportedEventsOutside({}), 1u);
  EXPECT_THAT(idsOf(repository_->getAllEvents()), ElementsAre("own"));
}

// An absent project or tag argument leaves the stored value alone, and a given one replaces it.
// The first call keeps "p" and sets the tag; the second sets "q" and keeps the tag.
TEST_F(EventsRepositoryTest, ARemoteWriteKeepsOrClearsTheColour) {
  const DateTime at = DateTime::utc(2024, 2, 1);
  putImported("e", "c", at, at.add(1h), [](EventItem& e) {
    e.backgroundColorKey = 5;
    e.projectId = "p";
  });
  auto record = recordOf("e", "c", at, at.add(2h));
  auto kept = repository_->saveExternalCalendarEvent(std::nullopt, record, at, {{"t"}});
  EXPECT_EQ(kept->backgroundColorKey, 5);
  EXPECT_EQ(kept->projectId, "p");
  EXPECT_THAT(kept->tagIds, ElementsAre("t"));
  EXPECT_EQ(kept->endAt, at.add(2h));
  // The trailing true is what drops the stored colour; the first call left it out and kept 5.
  auto cleared =
      repository_->saveExternalCalendarEvent("q", record, at, std::nullopt, std::nullopt, true);
  EXPECT_FALSE(cleared->backgroundColorKey);
  EXPECT_EQ(cleared->projectId, "q");
  EXPECT_THAT(cleared->tagIds, ElementsAre("t"));
}

}  // namespace
}  // namespace quorvel::testing
