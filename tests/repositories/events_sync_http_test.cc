/*
 * Drives EventsRepository::synchronize against a fake HTTP backend. A test seeds local events with
 * put, scripts the server's answer with reply, runs sync, then inspects the uploaded body through
 * sent or the stored records. The outcome turns on whether an event is pending, that is, never
 * synced or updated after its syncedAt. Imported events take no part in the exchange in either
 * direction.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "app/common/async/fake_timer_service.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/models/sync_values.h"
#include "app/repositories/common_repository.h"
#include "app/repositories/events/events_repository.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

std::string iso(const DateTime& value) { return *toIsoString(value); }

class EventsSyncTest : public MainLoopTest {
 protected:
  void SetUp() override {
    registerVurnAdapters(store_);
    store_.init((dir_ / "vurn").string());
    repository_.init();
  }

  // Stores an event that is pending unless edit says otherwise: it was updated an hour ago and has
  // no syncedAt. The name stays empty, so a name starting with "server" shows that a server row
  // was applied.
  StoredEvent put(const std::string& id, const std::function<void(EventItem&)>& edit) {
    auto event = std::make_shared<EventItem>();
    event->id = id;
    event->startAt = DateTime::utc(2024, 1, 2, 9);
    event->endAt = DateTime::utc(2024, 1, 2, 10);
    event->createdAt = event->updatedAt = now_.subtract(1h);
    edit(*event);
    repository_.updateEvent(event);
    return event;
  }

  // Calling this again replaces the answer for the syncs that follow.
  void reply(const nlohmann::json& body) {
    backend_.on("POST", "/api/sync/events", ScriptedResponse::json(body));
  }

  // Waits for the sync to finish. A failure inside the task comes out here as an exception.
  DateTime sync(bool fullResync = false) {
    return awaitTask(repository_.synchronize("tok", "Bearer", std::nullopt, fullResync, nullptr));
  }

  // Body of the latest upload. At least one sync must have run, since back() needs a request to
  // return.
  nlohmann::json sent() { return backend_.requestsTo("/api/sync/events").back().json(); }

  // A plain live row with no source type, day texts or deletion stamp; tests add those keys as
  // needed. Its hours equal those set in put.
  nlohmann::json row(const std::string& id, int version, const DateTime& updatedAt) {
    return {{"id", id},
            {"name", "server " + id},
            {"start_at", "2024-01-02T09:00:00.000Z"},
            {"end_at", "2024-01-02T10:00:00.000Z"},
            {"updated_at", iso(updatedAt)},
            {"version", version}};
  }

  // Declared first because members are initialised in order: now_ has to read the fake clock, not
  // the real one.
  ScopedFakeTime time_;  // 2024-01-01T00:00Z
  const DateTime now_ = DateTime::now();
  FakeBackend backend_;
  TempDir dir_;
  vurn::VurnImpl store_;
  // Comes last because it is built from store_ and the address of backend_, and so it is also
  // destroyed before them.
  EventsRepository repository_{store_, std::make_unique<BackendApiService>(backend_.url(""))};
};

TEST_F(EventsSyncTest, UploadsPendingOwnEventsWithTheirLocalDays) {
  // Must be in place before the event is built, as DateTime::local reads the current zone.
  ZoneGuard zone("Pacific/Auckland");
  // All-day on 1 January in Auckland, which is still 31 December in UTC.
  put("allDay", [](EventItem& e) {
    e.isAllDay = true;
    e.startAt = DateTime::local(2024, 1, 1);
    e.endAt = DateTime::local(2024, 1, 2);
    e.name = std::string(300, 'n');
    e.backgroundColorKey = 2;
  });
  // Stays at home because syncedAt equals updatedAt, which counts as clean.
  put("synced", [&](EventItem& e) { e.syncedAt = e.updatedAt; });
  put("imported", [](EventItem& e) { e.sourceType = kEventSourceCalendar; });
  repository_.createTag(5, "tag");
  reply({{"cursor", "2024-01-01T00:00:00.000Z"}});
  sync();

  auto body = sent();
  ASSERT_EQ(body["events"].size(), 1u);
  auto row = body["events"][0];
  // The days are those of the local calendar, while start_at is the instant: midnight in Auckland
  // at UTC+13 is 11:00 UTC on the day before.
  EXPECT_EQ(row["start_day"], "2024-01-01");
  EXPECT_EQ(row["end_day"], "2024-01-02");
  EXPECT_EQ(row["start_at"], "2023-12-31T11:00:00.000Z");
  // The 300-character name is cut to 255 for the upload.
  EXPECT_EQ(row["name"].get<std::string>().size(), 255u);
  EXPECT_EQ(row["background_color_key"], 2);
  // Empty values travel as explicit nulls instead of being left out.
  EXPECT_TRUE(row["project_id"].is_null());
  EXPECT_TRUE(row["deleted_at"].is_null());
  EXPECT_EQ(body["tags"].size(), 1u);
  EXPECT_EQ(body["tags"][0]["color_value"], 5);
  // The wire order of the envelope and of a row.
  const std::string raw = backend_.requestsTo("/api/sync/events").back().body;
  // Searches the raw text, because nlohmann::json sorts the keys of a parsed object and would hide
  // the order sent.
  EXPECT_LT(raw.find("\"events\""), raw.find("\"tags\""));
  EXPECT_LT(raw.find("\"is_all_day\""), raw.find("\"start_day\""));
  EXPECT_LT(raw.find("\"source_event_id\""), raw.find("\"created_at\""));
}

// For an all-day row the day texts decide, and each becomes a local midnight in the device's zone.
// The instants count only when a day text is missing or no real date. The end must fall after the
// start, or it moves on by a day.
TEST_F(EventsSyncTest, AllDayRowsLandOnTheirDaysInAnyZone) {
  struct Case {
    const char* zone;
    nlohmann::json startDay;
    nlohmann::json endDay;
    const char* startAt;
    const char* endAt;
    DateTimeFields expectedStart;
    DateTimeFields expectedEnd;
  };
  // The New York day has 23 hours: 05:00Z is midnight at UTC-5, and 04:00Z the next day is
  // midnight at UTC-4. In the last case Berlin is at UTC+2, so the instants read 23:00 on 1 June
  // and 01:00 on 3 June; the nearest midnights open 2 and 3 June.
  const Case cases[] = {
      // Across the spring change of New York: still midnight to midnight.
      {"America/New_York",
       "2024-03-10",
       "2024-03-11",
       "2024-03-10T05:00:00Z",
       "2024-03-11T04:00:00Z",
       {.year = 2024, .month = 3, .day = 10},
       {.year = 2024, .month = 3, .day = 11}},
      // The same row read far east keeps its days, not its instants.
      {"Asia/Tokyo",
       "2024-03-10",
       "2024-03-12",
       "2024-03-10T05:00:00Z",
       "2024-03-12T04:00:00Z",
       {.year = 2024, .month = 3, .day = 10},
       {.year = 2024, .month = 3, .day = 12}},
      // 30 February falls back to the midnight nearest the instant (23:30 in Berlin: the next
      // one), and the end day equal to it moves one day on.
      {"Europe/Berlin",
       "2024-02-30",
       " 2024-03-02 ",
       "2024-03-01T22:30:00Z",
       "2024-03-01T23:00:00Z",
       {.year = 2024, .month = 3, .day = 2},
       {.year = 2024, .month = 3, .day = 3}},
      // An end on the start day moves one day later.
      {"Europe/Berlin",
       "2024-05-01",
       "2024-05-01",
       "2024-04-30T22:00:00Z",
       "2024-04-30T22:00:00Z",
       {.year = 2024, .month = 5, .day = 1},
       {.year = 2024, .month = 5, .day = 2}},
      // No day texts at all.
      {"Europe/Berlin",
       nullptr,
       nullptr,
       "2024-06-01T21:00:00Z",
       "2024-06-02T23:00:00Z",
       {.year = 2024, .month = 6, .day = 2},
       {.year = 2024, .month = 6, .day = 3}},
  };
  for (const Case& c : cases) {
    // Set before the sync, which turns the day texts into local midnights, and undone at the end
    // of each round.
    ZoneGuard zone(c.zone);
    auto r = row("e", 1, now_.subtract(1min));
    r["is_all_day"] = true;
    r["start_day"] = c.startDay;
    r["end_day"] = c.endDay;
    r["start_at"] = c.startAt;
    r["end_at"] = c.endAt;
    reply({{"cursor", "2024-01-01T00:00:00.000Z"}, {"events", {r}}});
    sync();
    auto event = repository_.getEvent("e");
    ASSERT_TRUE(event) << c.zone;
    auto start = event->startAt.toLocal().fields();
    auto end = event->endAt.toLocal().fields();
    EXPECT_EQ(std::tie(start.year, start.month, start.day, start.hour),
              std::tie(c.expectedStart.year, c.expectedStart.month, c.expectedStart.day,
                       c.expectedStart.hour))
        << c.zone << " " << c.startDay;
    EXPECT_EQ(
        std::tie(end.year, end.month, end.day, end.hour),
        std::tie(c.expectedEnd.year, c.expectedEnd.month, c.expectedEnd.day, c.expectedEnd.hour))
        << c.zone << " " << c.startDay;
    // Without this the next case would meet the "e" of the previous one and fall under the version
    // rules instead of being inserted.
    repository_.clearLocalData();
  }
}

// A pending event gives way only to a higher server version: at 3 against 3 the local edit stays,
// at 4 against 3 the server's row wins despite its older timestamp. A clean event takes whatever
// the server sends, even version 1 over 5.
TEST_F(EventsSyncTest, RowsApplyUnderTheVersionRules) {
  // Earlier than the update time set in put, so an event given this syncedAt alone is pending.
  const DateTime synced = now_.subtract(2h);
  put("pendingNewer", [&](EventItem& e) {
    e.version = 3;
    e.syncedAt = synced;
  });
  put("pendingOlder", [&](EventItem& e) {
    e.version = 3;
    e.syncedAt = synced;
  });
  put("clean", [&](EventItem& e) {
    e.version = 5;
    e.updatedAt = synced;
    e.syncedAt = synced;
  });
  put("imported", [&](EventItem& e) { e.sourceType = kEventSourceCalendar; });
  auto calendarRow = row("imported", 9, now_);
  // The blanks show that the type is trimmed before it is compared. The row is then skipped, even
  // at version 9.
  calendarRow["source_type"] = " calendar ";
  auto unknownTombstone = row("ghost", 1, now_);
  unknownTombstone["deleted_at"] = iso(now_);
  nlohmann::json tagTombstone = {
      {"id", "tag"}, {"updated_at", iso(now_)}, {"deleted_at", iso(now_)}};
  reply({{"cursor", "2024-01-01T00:00:00.000Z"},
         {"synced_at", "2024-01-01T01:00:00.000Z"},  // an hour ahead of this device
         {"tags", {tagTombstone}},
         {"events",
          {row("pendingNewer", 3, now_.subtract(2h)), row("pendingOlder", 4, now_.subtract(2h)),
           row("clean", 1, now_.subtract(3h)), calendarRow, unknownTombstone}}});
  sync();

  EXPECT_EQ(repository_.getEvent("pendingNewer")->name, "");
  EXPECT_EQ(repository_.getEvent("pendingOlder")->name, "server pendingOlder");
  // The server's stamp of 01:00 is held back to the device's 00:00. Left in the future, it would
  // make edits of the next hour look already synced.
  EXPECT_TRUE(repository_.getEvent("pendingOlder")->syncedAt->isAtSameMomentAs(now_));
  auto clean = repository_.getEvent("clean");
  EXPECT_EQ(clean->version, 1);
  EXPECT_EQ(clean->name, "server clean");
  EXPECT_EQ(repository_.getEvent("imported")->version, 1);
  // A deletion of something never stored here leaves no tombstone behind, for events and tags
  // alike.
  EXPECT_FALSE(repository_.getEvent("ghost"));
  EXPECT_TRUE(repository_.getTags().empty());
  ASSERT_EQ(sent()["tags"].size(), 0u);

  // The applied rows are clean now: nothing goes up again.
  reply({{"cursor", "2024-01-01T00:00:00.000Z"}});
  sync();
  EXPECT_EQ(sent()["events"].size(), 1u);  // pendingNewer still waits
}

// "clean" is removed because it is synced and missing from the reply. "edited" still has changes
// to upload, "imported" is not the user's own, and "kept" is named by a row.
TEST_F(EventsSyncTest, AFullResyncRemovesOnlyCleanOwnRecordsTheServerLacks) {
  const DateTime synced = now_.subtract(2h);
  put("clean", [&](EventItem& e) {
    e.updatedAt = synced;
    e.syncedAt = synced;
  });
  put("edited", [&](EventItem& e) { e.syncedAt = synced; });
  put("kept", [&](EventItem& e) {
    e.updatedAt = synced;
    e.syncedAt = synced;
  });
  put("imported", [&](EventItem& e) {
    e.sourceType = kEventSourceCalendar;
    e.syncedAt = e.updatedAt;
  });
  auto keptRow = row("kept", 1, synced);
  keptRow["source_type"] = "calendar";  // skipped, but still held by the server
  // A null list is accepted like an empty one.
  reply({{"cursor", "2024-01-01T00:00:00.000Z"}, {"events", {keptRow}}, {"tags", nullptr}});
  sync(true);
  EXPECT_TRUE(sent()["cursor"].is_null());
  EXPECT_FALSE(repository_.getEvent("clean"));
  for (const char* id : {"edited", "kept", "imported"}) {
    EXPECT_TRUE(repository_.getEvent(id)) << id;
  }
}

// The row itself is valid, so its absence afterwards shows that the cursor is checked before
// anything is stored.
TEST_F(EventsSyncTest, AReplyWithoutACursorAppliesNothing) {
  reply({{"synced_at", "2024-01-01T00:00:00.000Z"}, {"events", {row("e", 1, now_)}}});
  try {
    sync();
    FAIL() << "no error";
  } catch (const CommonRepositoryException& error) {
    EXPECT_EQ(error.key(), "invalidBackendResponse");
  }
  EXPECT_FALSE(repository_.getEvent("e"));
}

}  // namespace
}  // namespace quorvel::testing
