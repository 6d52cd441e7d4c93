/*
 * Runs whole sync passes over HTTP against a scripted backend, using a small repository with two
 * in-memory collections. A pass gathers the pending rows, posts them with the cursor, merges the
 * rows of the reply, removes unlisted records on a full resync and hands back the new cursor. The
 * clock is fake and stands still until a test advances it, so times can be compared exactly. The
 * tests look at the request on the wire, at which side wins a conflict, at clock differences,
 * unusable replies, full resyncs, cancellation and time-outs.
 */
#include "app/repositories/sync/sync_exchange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/common/async/spawn.h"
#include "app/repositories/common_repository.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"

namespace quorvel::testing::sync_exchange_test {
namespace {

using namespace std::chrono_literals;

// A record of the test module.
struct Entry {
  std::string id;
  std::string title;
  DateTime updatedAt;
  // A set value makes the record a tombstone: it stays in the collection and can still be sent,
  // which erasing it would prevent.
  std::optional<DateTime> deletedAt;
  int64_t version = 1;
  // Unset until an exchange has carried the record. Together with updatedAt it decides whether the
  // record is pending.
  std::optional<DateTime> syncedAt;
};
using EntryPtr = std::shared_ptr<Entry>;
using StoredEntry = std::shared_ptr<const Entry>;
using Entries = std::map<std::string, EntryPtr>;

// A small module built the way every module repository is: "lists" keep tombstones of unknown
// ids, "items" skip them, both are removed by a full resync.
class TestModuleRepository : public CommonRepository {
 public:
  static constexpr const char* kPath = "api/sync/test";

  explicit TestModuleRepository(std::string base)
      : CommonRepository(std::make_unique<BackendApiService>(std::move(base))) {}

  // Both maps are ordered by id, so rows are sent and records are removed in id order.
  Entries lists;
  Entries items;
  // Called after every write and removal, with the id.
  std::function<void(const std::string&)> afterWrite = [](const std::string&) {};

  // What the engine hands to a module's synchronize.
  struct Arguments {
    std::string token = "tok";
    std::optional<DateTime> cursor = std::nullopt;
    bool fullResync = false;
    // A null test means the pass cannot be cancelled, which is the default for these tests.
    SyncCancellationTest isCancelled = nullptr;
    std::string tokenType = "Bearer";
  };

  // The arguments are taken by value because this is a coroutine: a reference to a caller's
  // temporary could dangle once the pass is suspended at the exchange.
  Task<DateTime> synchronize(Arguments arguments) {
    // Stops a pass that was cancelled beforehand, before any row is gathered or sent.
    ensureSyncNotCancelled(arguments.isCancelled);
    // The ordered JSON type keeps insertion order, so lists precede items in the request.
    OrderedJson collections = {{"lists", pendingRows(lists)}, {"items", pendingRows(items)}};
    std::string path = kPath;
    // A reply without a readable cursor throws from here, before either collection is touched.
    SyncReply reply = co_await exchangeSyncEnvelope(
        api(), std::move(path), std::move(collections), arguments.token, arguments.cursor,
        arguments.fullResync, arguments.isCancelled, arguments.tokenType);
    applySyncRows(reply.rows("lists"), collection(lists, false), reply.marker,
                  arguments.isCancelled);
    applySyncRows(reply.rows("items"), collection(items, true), reply.marker,
                  arguments.isCancelled);
    // Removal comes after both collections are stored, and cancellation is tested again first, so
    // a pass that was called off does not go on to delete local records.
    if (arguments.fullResync) {
      ensureSyncNotCancelled(arguments.isCancelled);
      removeMissing(lists, reply.rows("lists"), arguments.isCancelled);
      removeMissing(items, reply.rows("items"), arguments.isCancelled);
    }
    // Reached only when everything above succeeded. If a step throws, the caller gets no new
    // cursor.
    co_return reply.cursor;
  }

 private:
  static OrderedJson pendingRows(const Entries& entries) {
    OrderedJson rows = OrderedJson::array();
    for (const auto& [id, entry] : entries) {
      // Records unchanged since their last exchange are left out of the request.
      if (!hasPendingSync(*entry)) continue;
      // The title is cut in the sent copy only, so the local one stays whole. A live record sends
      // deleted_at as null.
      rows.push_back({{"id", entry->id},
                      {"title", syncSafeText(entry->title)},
                      {"updated_at", *toIsoString(entry->updatedAt)},
                      {"deleted_at", entry->deletedAt ? OrderedJson(*toIsoString(entry->deletedAt))
                                                      : OrderedJson()},
                      {"version", entry->version}});
    }
    return rows;
  }

  // Builds a new record and leaves the local one as it was. A missing title falls back to the
  // local title, a missing version to 1. syncedAt is not filled in here; the tests expect it to
  // hold the marker once the row has been applied.
  static EntryPtr readRow(const OrderedJson& row, const StoredEntry& local) {
    auto entry = std::make_shared<Entry>();
    // Needs a row with a usable id, as there is no fallback. Rows without one have to be dropped
    // before they get here.
    entry->id = *readNullableString(row.at("id"));
    auto title = readNullableString(row.value("title", OrderedJson()));
    entry->title = title ? *title : (local ? local->title : "");
    entry->updatedAt =
        parseNullableDateTime(row.value("updated_at", OrderedJson())).value_or(DateTime());
    entry->deletedAt = parseNullableDateTime(row.value("deleted_at", OrderedJson()));
    entry->version = readNullableInt(row.value("version", OrderedJson())).value_or(1);
    return entry;
  }

  // Describes one map to the exchange through lambdas that hold a reference to it. The map must
  // outlive the returned object, which holds because callers pass members of this repository.
  SyncCollection<Entry> collection(Entries& entries, bool skipUnknownTombstones) {
    return {.find = [&entries](const std::string& id) -> StoredEntry {
              auto found = entries.find(id);
              return found == entries.end() ? nullptr : found->second;
            },
            .read = readRow,
            .store =
                [this, &entries](const EntryPtr& entry) {
                  // Replaces the pointer instead of changing the old record, so anyone still
                  // holding the previous one keeps its old values.
                  entries[entry->id] = entry;
                  // Called between rows, which lets a test cancel the pass halfway through a
                  // collection.
                  afterWrite(entry->id);
                },
            .skipUnknownTombstones = skipUnknownTombstones};
  }

  // Erases the synced records that the reply did not list. Pending ones survive, since the server
  // has yet to see their changes.
  void removeMissing(Entries& entries, const OrderedJson& rows,
                     const SyncCancellationTest& isCancelled) {
    // A snapshot is walked instead of the map, because erasing from the map during the walk would
    // invalidate its iterator.
    std::vector<StoredEntry> locals;
    for (const auto& [id, entry] : entries) locals.push_back(entry);
    removeAfterFullResync<Entry>(
        locals, rows,
        [this, &entries](const StoredEntry& entry) {
          // The snapshot still owns the entry, so its id can be read after the erase.
          entries.erase(entry->id);
          afterWrite(entry->id);
        },
        isCancelled);
  }
};

std::string iso(const DateTime& time) { return *toIsoString(time); }

class SyncExchangeTest : public MainLoopTest {
 protected:
  // Members are built in declaration order: the backend must exist before the module asks for its
  // URL, and the fake clock before `now` is read.
  FakeBackend backend;
  ScopedFakeTime time;  // 2024-01-01T00:00Z; the local clock of every marker
  TestModuleRepository module{backend.url("")};
  const DateTime now = DateTime::now();

  // The "local" title prefix lets a test tell a surviving local record from one the server's row
  // replaced.
  EntryPtr add(Entries& entries, std::string id, DateTime updatedAt,
               std::optional<DateTime> syncedAt, int64_t version = 1) {
    auto entry = std::make_shared<Entry>(
        Entry{id, "local " + id, updatedAt, std::nullopt, version, syncedAt});
    entries[id] = entry;
    return entry;
  }

  // Scripts the answer for the exchange path, and a later call takes the place of the earlier one.
  // Dumping and parsing converts the ordered JSON into the plain type the response takes.
  void reply(const OrderedJson& body) {
    backend.on("POST", "/api/sync/test",
               ScriptedResponse::json(nlohmann::json::parse(body.dump())));
  }

  // Runs one pass to its end. Exceptions from the pass reach the caller, which the failure tests
  // depend on.
  DateTime sync(TestModuleRepository::Arguments arguments = {}) {
    return awaitTask(module.synchronize(std::move(arguments)));
  }

  // The index counts requests since the test began, so the second pass of a test is at 1.
  nlohmann::json sentBody(size_t index = 0) {
    return backend.requestsTo("/api/sync/test").at(index).json();
  }
};

// Returns a set, so assertions do not depend on row order.
std::set<std::string> idsOf(const nlohmann::json& rows) {
  std::set<std::string> ids;
  for (const auto& row : rows) ids.insert(row.at("id").get<std::string>());
  return ids;
}

TEST_F(SyncExchangeTest, SendsPendingRowsAndStoresTheEchoedOnes) {
  const DateTime synced = now.subtract(10min);
  add(module.items, "new", now.subtract(1min), std::nullopt);
  add(module.items, "edited", now.subtract(5min), synced, 2);
  add(module.items, "clean", synced.add(400us), synced);  // same millisecond: not pending
  add(module.lists, "list", now.subtract(2min), std::nullopt)->title = std::string(300, 'x');
  // Only "new" is echoed. The cursor and synced_at lie 30 seconds apart so that the checks below
  // can tell which of them became the marker.
  reply({{"cursor", "2023-12-31T23:59:00.000Z"},
         {"synced_at", "2023-12-31T23:59:30.000Z"},
         {"items", {{{"id", "new"}, {"updated_at", iso(now.subtract(1min))}, {"version", 1}}}}});

  const DateTime cursor = sync(
      {.token = "tok", .cursor = DateTime::utc(2023, 12, 31, 23).toLocal(), .tokenType = "Token"});

  EXPECT_EQ(cursor, DateTime::utc(2023, 12, 31, 23, 59).toLocal());
  const auto request = backend.requestsTo("/api/sync/test").at(0);
  EXPECT_EQ(request.header("Authorization"), "Token tok");
  const auto body = request.json();
  std::vector<std::string> keys;
  for (const auto& [key, value] : body.items()) keys.push_back(key);
  // nlohmann::json sorts keys: the order on the wire is checked in the raw text.
  EXPECT_LT(request.body.find("\"cursor\""), request.body.find("\"lists\""));
  EXPECT_LT(request.body.find("\"lists\""), request.body.find("\"items\""));
  // Exactly cursor, lists and items are sent, with no further keys.
  EXPECT_EQ(keys.size(), 3u);
  EXPECT_EQ(body["cursor"], "2023-12-31T23:00:00.000Z");
  EXPECT_EQ(idsOf(body["items"]), (std::set<std::string>{"new", "edited"}));
  EXPECT_EQ(body["lists"][0]["title"].get<std::string>().size(), 255u);
  EXPECT_EQ(module.lists.at("list")->title.size(), 300u);

  // Only what the reply carried is synced; the rest is sent again next time.
  const DateTime marker = DateTime::utc(2023, 12, 31, 23, 59, 30).toLocal();
  // The marker is synced_at (23:59:30), not the cursor (23:59:00). It is later than the record's
  // updatedAt of 23:59:00, so the record is no longer pending.
  EXPECT_EQ(module.items.at("new")->syncedAt, marker);
  EXPECT_FALSE(hasPendingSync(*module.items.at("new")));
  EXPECT_TRUE(hasPendingSync(*module.items.at("edited")));
  EXPECT_TRUE(hasPendingSync(*module.lists.at("list")));
  // "clean" was neither sent nor echoed, so its earlier sync time must not move.
  EXPECT_EQ(module.items.at("clean")->syncedAt, synced);
}

TEST_F(SyncExchangeTest, ReplyRowsWinOrLoseByVersionAndTime) {
  struct Case {
    std::string id;
    bool localPending;
    int64_t localVersion;
    DateTime localUpdatedAt;
    int64_t rowVersion;
    DateTime rowUpdatedAt;
    bool rowWins;
  };
  const DateTime lastSync = now.subtract(1h);
  // Version decides first: 4 beats 3 even though that row is almost two hours older than the local
  // edit. With equal versions the later updatedAt wins. A local record with nothing pending gives
  // way to any row, here even to version 2 against its own 5.
  const std::vector<Case> cases = {
      {"higher-version", true, 3, now.subtract(1min), 4, now.subtract(2h), true},
      {"same-version-older", true, 3, now.subtract(1min), 3, now.subtract(2min), false},
      {"same-version-newer", true, 3, now.subtract(2min), 3, now.subtract(1min), true},
      {"lower-version", true, 3, now.subtract(2min), 2, now.subtract(1min), false},
      {"not-pending", false, 5, lastSync, 2, now.subtract(2h), true},
  };
  OrderedJson rows = OrderedJson::array();
  for (const Case& c : cases) {
    add(module.items, c.id, c.localPending ? c.localUpdatedAt : lastSync, lastSync, c.localVersion);
    rows.push_back({{"id", c.id},
                    {"title", "server " + c.id},
                    {"updated_at", iso(c.rowUpdatedAt)},
                    {"version", c.rowVersion}});
  }
  // A deletion of an unknown item, a row without an id and a value that is no object: each must be
  // passed over without ending the pass.
  rows.push_back({{"id", "ghost-item"}, {"deleted_at", iso(now.subtract(1h))}});
  rows.push_back({{"title", "no id"}});
  rows.push_back("not a row");
  reply({{"cursor", iso(now)},
         {"synced_at", iso(now.subtract(1s))},
         {"lists", {{{"id", "ghost-list"}, {"deleted_at", iso(now.subtract(1h))}, {"version", 2}}}},
         {"items", rows}});

  sync();

  const DateTime marker = now.subtract(1s);
  for (const Case& c : cases) {
    const Entry& stored = *module.items.at(c.id);
    if (c.rowWins) {
      EXPECT_EQ(stored.title, "server " + c.id) << c.id;
      EXPECT_EQ(stored.version, c.rowVersion) << c.id;
      EXPECT_EQ(stored.syncedAt, marker) << c.id;
      EXPECT_FALSE(hasPendingSync(stored)) << c.id;
    } else {
      EXPECT_EQ(stored.title, "local " + c.id) << c.id;
      EXPECT_EQ(stored.version, c.localVersion) << c.id;
      // The losing row must not mark the local record as synced, or its change would not be sent
      // in the next pass.
      EXPECT_TRUE(hasPendingSync(stored)) << c.id;
    }
  }
  // A deletion of something never held creates nothing, except where tombstones are kept.
  EXPECT_EQ(module.items.size(), cases.size());
  ASSERT_TRUE(module.lists.contains("ghost-list"));
  EXPECT_EQ(module.lists.at("ghost-list")->deletedAt, now.subtract(1h));
  EXPECT_EQ(module.lists.at("ghost-list")->syncedAt, marker);
}

TEST_F(SyncExchangeTest, TheMarkerIsNeverLaterThanTheLocalClock) {
  add(module.items, "a", now.subtract(1h), now.subtract(1h));
  // The server's clock runs two minutes ahead.
  reply({{"cursor", iso(now.add(2min))},
         {"synced_at", iso(now.add(2min))},
         {"items",
          {{{"id", "a"}, {"updated_at", iso(now.add(1min))}, {"deleted_at", iso(now.add(90s))}},
           {{"id", "b"}, {"updated_at", iso(now.subtract(1min))}}}}});

  EXPECT_EQ(sync(), now.add(2min));  // the cursor itself is the server's

  const Entry& a = *module.items.at("a");
  // The row's times lie 60 and 90 seconds ahead and the marker 120, and all three are brought back
  // to the local clock. Capping the marker alone would leave updatedAt later than syncedAt, and
  // the record would look pending at once.
  EXPECT_EQ(a.syncedAt, now);
  EXPECT_EQ(a.updatedAt, now);
  EXPECT_EQ(a.deletedAt, now);
  EXPECT_FALSE(hasPendingSync(a));
  // A time already in the past is kept as the server sent it.
  EXPECT_EQ(module.items.at("b")->updatedAt, now.subtract(1min));

  // A local edit right after the exchange is pending again.
  time.advance(1ms);
  // With a marker left two minutes ahead, this edit one millisecond later would look already
  // synced and would not be sent.
  module.items.at("b")->updatedAt = DateTime::now();
  EXPECT_TRUE(hasPendingSync(*module.items.at("b")));

  // Without "synced_at" the cursor is the sync time.
  reply({{"cursor", iso(now.subtract(5min))}, {"items", {{{"id", "c"}}}}});
  sync();
  EXPECT_EQ(module.items.at("c")->syncedAt, now.subtract(5min));
}

TEST_F(SyncExchangeTest, AReplyWithoutAReadableCursorAppliesNothing) {
  add(module.items, "a", now.subtract(1h), now.subtract(1h));
  // The local record is not pending and version 9 is higher than its own, so this row would win if
  // it were applied. An unchanged title therefore shows that nothing was.
  const OrderedJson row = {{"id", "a"}, {"title", "server"}, {"version", 9}};
  // The cursor is in turn missing, unparsable text, a number and null. None of them is accepted,
  // even with a readable synced_at beside it.
  const std::vector<OrderedJson> replies = {
      {{"synced_at", iso(now)}, {"items", {row}}},
      {{"cursor", "soon"}, {"synced_at", iso(now)}, {"items", {row}}},
      {{"cursor", 1704067200}, {"items", {row}}},
      {{"cursor", nullptr}, {"items", {row}}},
  };
  for (const OrderedJson& body : replies) {
    reply(body);
    try {
      sync({.token = "tok", .fullResync = true});
      ADD_FAILURE() << "accepted " << body.dump();
    } catch (const CommonRepositoryException& error) {
      EXPECT_EQ(error.key(), "invalidBackendResponse");
      EXPECT_EQ(error.message(), "The backend returned an invalid response.");
    }
    EXPECT_EQ(module.items.at("a")->title, "local a") << body.dump();
  }
}

TEST_F(SyncExchangeTest, AFullResyncRemovesWhatTheServerNoLongerHolds) {
  const DateTime synced = now.subtract(1h);
  add(module.lists, "kept", synced, synced);
  add(module.lists, "gone", synced, synced);
  // "offline" was never sent and "changed" was edited after its exchange. Their absence from the
  // reply is no sign of deletion, so both must stay.
  add(module.lists, "offline", now.subtract(1min), std::nullopt);
  add(module.lists, "changed", now.subtract(1min), synced);
  add(module.items, "gone-item", synced, synced);
  reply({{"cursor", iso(now)},
         {"lists", {{{"id", "kept"}, {"updated_at", iso(synced)}}}},
         {"items", OrderedJson::array()}});

  // A cursor is passed on purpose, to show that a full resync does not send it.
  sync({.token = "tok", .cursor = now.subtract(1h), .fullResync = true});

  EXPECT_TRUE(sentBody()["cursor"].is_null());  // a full resync asks for everything
  std::set<std::string> lists;
  for (const auto& [id, entry] : module.lists) lists.insert(id);
  EXPECT_EQ(lists, (std::set<std::string>{"kept", "offline", "changed"}));
  EXPECT_TRUE(module.items.empty());

  // A reply without the collection says nothing about what the server holds.
  add(module.items, "unmentioned", synced, synced);
  // Items is absent here, while in the reply above it was an empty array. An empty array says the
  // server holds none, so "gone-item" was removed; an absent key removes nothing.
  reply({{"cursor", iso(now)}, {"lists", OrderedJson::array()}});
  sync({.fullResync = true});
  EXPECT_TRUE(module.items.contains("unmentioned"));
  // "kept" is synced and no longer listed, so this second full resync has taken it out.
  EXPECT_EQ(module.lists.size(), 2u);  // offline and changed
  module.items.erase("unmentioned");

  // An ordinary exchange removes nothing.
  add(module.items, "gone-item", synced, synced);
  reply({{"cursor", iso(now)}, {"lists", OrderedJson::array()}, {"items", OrderedJson::array()}});
  sync({.token = "tok", .cursor = now.subtract(1h)});
  EXPECT_EQ(sentBody(2)["cursor"], iso(now.subtract(1h)));
  EXPECT_TRUE(module.items.contains("gone-item"));
}

TEST_F(SyncExchangeTest, ACancelledPassWritesNothingMore) {
  const DateTime synced = now.subtract(1h);
  add(module.lists, "stale", synced, synced);
  reply({{"cursor", iso(now)},
         {"items",
          {{{"id", "a"}, {"title", "server"}},
           {{"id", "b"}, {"title", "server"}},
           {{"id", "c"}, {"title", "server"}}}}});
  bool signedOut = false;
  std::vector<std::string> written;
  module.afterWrite = [&](const std::string& id) {
    written.push_back(id);
    signedOut = true;  // the session changes while the first row is stored
  };

  // The test is asked again before each row: it is false ahead of "a" and true ahead of "b", so
  // only "a" is written.
  EXPECT_THROW(sync({.token = "tok", .fullResync = true, .isCancelled = [&] { return signedOut; }}),
               SyncCancelledException);
  EXPECT_EQ(written, (std::vector<std::string>{"a"}));
  EXPECT_TRUE(module.lists.contains("stale"));  // no full-resync removal either
}

TEST_F(SyncExchangeTest, ACancellationDuringTheRequestAppliesNothing) {
  // Atomic because the backend's handler sets it while the pass reads it, possibly on another
  // thread.
  std::atomic<bool> signedOut = false;
  backend.on("POST", "/api/sync/test", [&](const RecordedRequest&) {
    // The flag changes after the request went out and before the reply is read, so the pass has to
    // test again once the reply is in.
    signedOut = true;
    return ScriptedResponse::json({{"cursor", iso(now)}, {"items", {{{"id", "a"}}}}});
  });
  EXPECT_THROW(sync({.token = "tok", .isCancelled = [&] { return signedOut.load(); }}),
               SyncCancelledException);
  EXPECT_TRUE(module.items.empty());

  // Cancelled before it began: nothing is sent.
  EXPECT_THROW(sync({.token = "tok", .isCancelled = [] { return true; }}), SyncCancelledException);
  // Still the single request of the first pass.
  EXPECT_EQ(backend.requestsTo("/api/sync/test").size(), 1u);
}

TEST_F(SyncExchangeTest, AFullResyncMayTakeLonger) {
  ScriptedResponse stall = ScriptedResponse::json({{"cursor", iso(now)}});
  stall.delayBeforeReply = 30s;
  backend.on("POST", "/api/sync/test", stall);

  auto ordinary = launch(module.synchronize({}));
  auto full = launch(module.synchronize({.token = "tok", .fullResync = true}));
  // Both requests must be out before the clock moves, or the 30 seconds would not count against
  // one that started later.
  ASSERT_TRUE(runUntil([&] { return backend.requestCount() == 2; }));
  time.advance(30s);
  ASSERT_TRUE(runUntil([&] { return ordinary.isDone(); }));
  // At 30 seconds the ordinary pass has given up while the full resync is still waiting. Another
  // 90 seconds, 120 in all, end that one too.
  EXPECT_FALSE(full.isDone());
  time.advance(90s);
  ASSERT_TRUE(runUntil([&] { return full.isDone(); }));
  // Both passes end with the same error key; only the time they were allowed differs.
  for (auto* handle : {&ordinary, &full}) {
    try {
      handle->get();
      ADD_FAILURE() << "no time-out";
    } catch (const CommonRepositoryException& error) {
      EXPECT_EQ(error.key(), "requestTimedOut");
    }
  }
}

}  // namespace
}  // namespace quorvel::testing::sync_exchange_test
