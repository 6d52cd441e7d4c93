/*
 * Runs whole note sync passes through `repository->synchronize` against a scripted backend and
 * checks both sides: the request bodies that went out and the notes left in the repository. A test
 * stores notes, installs its reply script with `serve`, runs `sync`, then reads the recorded
 * requests through `sent`. The script must be installed before the pass it answers, and tests that
 * run several passes clear the recorded requests between them so that counts and indexes start
 * again at zero. Replies are built from real notes and then spoiled field by field, so each test
 * shows which field the outcome hangs on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "app/common/debug_log.h"
#include "app/common/sync/sync_cancelled_exception.h"
#include "app/repositories/notes/note_sync_rows.h"
#include "app/repositories/sync/sync_exchange.h"
#include "tests/repositories/notes/notes_fixture.h"

namespace quorvel::testing::notes_sync_test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAre;
using namespace std::chrono_literals;
using json = nlohmann::json;

std::string iso(const DateTime& time) { return *toIsoString(time); }

// The raw string keeps `\n` as a backslash and an n, which JSON then reads as a newline. The
// default gives a body of 5017 bytes, long enough to be declared in `known_notes`; with 10 units
// it is 27 bytes and is not.
std::string longBody(char letter, size_t units = 5000) {
  return R"([{"insert":")" + std::string(units, letter) + R"(\n"}])";
}

class NotesSyncTest : public NotesRepositoryTest {
 public:
  // Answers every notes request with `server(request body, index of the request)`.
  void serve(std::function<json(const json&, size_t)> server) {
    // The counter lives behind a shared pointer because the handler is a const lambda that may be
    // copied: copies still count together. Each call of `serve` starts a new count, so index 0 is
    // the first request after the latest script was installed.
    backend.on("POST", "/api/sync/notes",
               [server, count = std::make_shared<size_t>(0)](const RecordedRequest& request) {
                 return ScriptedResponse::json(server(request.json(), (*count)++));
               });
  }
  // Without arguments this is an ordinary pass with no cursor and no cancel callback. Failures of
  // the pass come out as exceptions, which the tests below catch.
  DateTime sync(bool fullResync = false, std::optional<DateTime> cursor = std::nullopt) {
    return awaitTask(repository->synchronize("tok", cursor, fullResync, nullptr));
  }
  // Returns what was recorded since the last `clearRequests`, in the order the indexes of the
  // tests rely on.
  std::vector<json> sent() {
    std::vector<json> bodies;
    for (const auto& request : backend.requestsTo("/api/sync/notes")) {
      bodies.push_back(request.json());
    }
    return bodies;
  }
  // Builds the reply of a server that pages. `has_more` is present even when false, since its mere
  // presence tells the client that the server can page; `next_page` is added only when there is
  // another one.
  static json page(json notes, std::optional<std::string> next = std::nullopt) {
    json reply = {{"cursor", "2024-01-01T00:00:00.000Z"}, {"notes", std::move(notes)}};
    reply["has_more"] = next.has_value();
    if (next) reply["next_page"] = *next;
    return reply;
  }
  // Goes through text so that the result is the `json` type used here, whose fields a test can
  // erase or replace.
  static json row(const Note& note) { return json::parse(noteToSyncRow(note).dump()); }
  static std::vector<std::string> idsOf(const json& entries) {
    std::vector<std::string> ids;
    for (const auto& entry : entries) ids.push_back(entry["id"]);
    return ids;
  }
};

// The script covers five requests: three pages, one request for a body that was left out, and one
// catch-up. Each note stands for one way a body can be absent from a reply or already known.
TEST_F(NotesSyncTest, PagedPassDeclaresHeldBodiesFetchesLeftOutOnesAndRemembersRefusals) {
  auto held = syncedNote("held", longBody('h'));
  put(held);
  auto matching = syncedNote("matching", longBody('m', 10));
  put(matching);
  auto pushed = repository->createNote({.contentJson = longBody('p', 10), .listId = "l"});
  auto refused = repository->createNote({.contentJson = longBody('r', 10), .listId = "l"});
  const NoteBodyDigest matchingDigest = noteBodyDigest(matching->contentJson);

  auto remote = [&](std::string id, std::string body) {
    auto note = syncedNote(std::move(id), std::move(body));
    return row(*note);
  };
  serve([&](const json&, size_t index) -> json {
    switch (index) {
      case 0: {
        // The first request declared the digest of this long body, so the server may answer
        // `content_unchanged` in place of the text.
        json unchanged = row(*held);
        unchanged.erase("content_json");
        unchanged["content_unchanged"] = true;
        json reply = page({unchanged, remote("remote-a", longBody('a', 10))}, "p2");
        reply["refused_notes"] = {{{"id", refused->id}}, {{"id", "never-pushed"}}};
        return reply;
      }
      case 1: {
        // Left out with neither size nor checksum: the client has nothing to compare, so it has to
        // ask for the body in request 3.
        json omitted = remote("remote-b", "");
        omitted.erase("content_json");
        omitted["content_omitted"] = true;
        json echo = row(*pushed);
        echo.erase("content_json");
        echo["content_unchanged"] = true;
        return page({omitted, echo}, "p3");
      }
      case 2: {
        // The same omission flag, but with the size and checksum of the body already stored. That
        // match spares the fetch, while version 2 from the row is still taken over.
        json same = row(*matching);
        same.erase("content_json");
        same["content_omitted"] = true;
        same["content_bytes"] = matchingDigest.bytes;
        same["content_crc32"] = matchingDigest.crc32;
        same["version"] = 2;
        return page(json::array({same}));
      }
      case 3:  // the left-out body, asked for
        return page(json::array({remote("remote-b", longBody('b', 10))}));
      default:  // the catch-up after a paged full resync
        return page(json::array());
    }
  });
  sync(true);

  auto requests = sent();
  // Three pages, the fetch of `remote-b` and the catch-up. A second fetch for `matching` would
  // show up here as a sixth request.
  ASSERT_EQ(requests.size(), 5u);
  const json& first = requests[0];
  // A full resync starts from no cursor, yet pending local notes still go up with the first
  // request. The two synced notes are not among them.
  EXPECT_EQ(first["cursor"], nullptr);
  EXPECT_EQ(first["page_limit_bytes"], 4194304);
  EXPECT_THAT(idsOf(first["notes"]), UnorderedElementsAre(pushed->id, refused->id));
  const NoteBodyDigest heldDigest = noteBodyDigest(held->contentJson);
  EXPECT_EQ(
      first["known_notes"],
      json::array({{{"id", "held"}, {"bytes", heldDigest.bytes}, {"crc32", heldDigest.crc32}}}))
      << "short bodies are never declared";
  EXPECT_FALSE(first.contains("answers_only"));
  EXPECT_EQ(requests[1]["page"], "p2");
  // Later pages declare what the server now holds of the pushed bodies too.
  auto laterKnown = idsOf(requests[1]["known_notes"]);
  // The declared body comes first and the two pushed ones follow in either order, hence the split
  // check.
  ASSERT_EQ(laterKnown.size(), 3u);
  EXPECT_EQ(laterKnown[0], "held");
  EXPECT_THAT(std::vector<std::string>(laterKnown.begin() + 1, laterKnown.end()),
              UnorderedElementsAre(pushed->id, refused->id));
  // Local changes travel with the first request only; later pages carry just the page token and
  // the known bodies.
  EXPECT_FALSE(requests[1].contains("notes"));
  EXPECT_EQ(requests[2]["page"], "p3");
  EXPECT_EQ(requests[3]["fetch_notes"], json::array({"remote-b"}));
  EXPECT_EQ(requests[3]["answers_only"], true);
  // The wanted body is declared with a size of -1, which no real body can have, so the server
  // cannot answer that it is unchanged.
  EXPECT_EQ(requests[3]["known_notes"],
            json::array({{{"id", "remote-b"}, {"bytes", -1}, {"crc32", 0}}}));
  EXPECT_EQ(requests[4]["cursor"], "2024-01-01T00:00:00.000Z") << "the catch-up";

  EXPECT_EQ(repository->getNote("held")->contentJson, held->contentJson);
  EXPECT_EQ(repository->getNote("remote-a")->contentJson, longBody('a', 10));
  EXPECT_EQ(repository->getNote("remote-b")->contentJson, longBody('b', 10));
  auto kept = repository->getNote("matching");
  EXPECT_EQ(kept->contentJson, matching->contentJson) << "the digest matched: not fetched";
  EXPECT_EQ(kept->version, 2);
  auto echoed = repository->getNote(pushed->id);
  EXPECT_EQ(echoed->contentJson, pushed->contentJson);
  EXPECT_FALSE(hasPendingSync(echoed->updatedAt, echoed->syncedAt));
  EXPECT_TRUE(repository->isNoteTooLargeToSync(refused->id));
  // The server also refused an id this pass never sent; that must leave no mark behind.
  EXPECT_FALSE(repository->isNoteTooLargeToSync("never-pushed"));

  // The next pass: the refused note stays back until it changes, the held body is declared again,
  // and nothing already on the server goes up again.
  backend.clearRequests();
  serve([](const json&, size_t) { return page(json::array()); });
  sync(false, DateTime::now().subtract(1h));
  requests = sent();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0]["notes"].empty());
  EXPECT_THAT(idsOf(requests[0]["known_notes"]), ElementsAre("held"));
  EXPECT_TRUE(repository->isNoteTooLargeToSync(refused->id));

  // The edit lifts the hold: the note goes up again, and as the empty reply does not refuse it
  // this time, the mark is gone after the pass.
  repository->updateNote(repository->getNote(refused->id)->copyWith({.title = "edited"}));
  backend.clearRequests();
  sync();
  EXPECT_THAT(idsOf(sent()[0]["notes"]), ElementsAre(refused->id));
  EXPECT_FALSE(repository->isNoteTooLargeToSync(refused->id));
}

// A full resync treats what the server did not name as removed, for notes, tombstones, lists and
// tags alike. The note that was never synced is the exception, because the server cannot know it
// and dropping it would lose local work.
TEST_F(NotesSyncTest, FullResyncRemovesWhatNoReplyNamed) {
  put(syncedNote("named"));
  put(syncedNote("gone"));
  auto tombstone = syncedNote("gone-tombstone");
  tombstone->deletedAt = tombstone->updatedAt;
  put(tombstone);
  auto local = repository->createNote({.listId = "l"});
  auto list = std::make_shared<TaskList>();
  list->id = "synced-list";
  // Equal stamps make the list synced with nothing left to push; the tag below gets the same
  // treatment. Both are absent from the reply and so must go.
  list->syncedAt = list->updatedAt = DateTime::now().subtract(1h);
  put(list);
  auto tag = newTaskTag(1, "t", DateTime::now().subtract(1h));
  tag->syncedAt = tag->updatedAt;
  put(tag);

  serve([&](const json&, size_t) { return page(json::array({row(*syncedNote("named"))})); });
  sync(true);
  EXPECT_EQ(sent().size(), 1u) << "one page: no catch-up";
  EXPECT_TRUE(repository->getNote("named"));
  EXPECT_FALSE(repository->getNote("gone"));
  EXPECT_FALSE(repository->getNote("gone-tombstone"));
  EXPECT_TRUE(repository->getNote(local->id)) << "never synced";
  EXPECT_FALSE(repository->getList("synced-list"));
  EXPECT_FALSE(repository->getTag(tag->id));
}

TEST_F(NotesSyncTest, RepliesApplyUnderTheVersionRulesAndListTombstonesCascade) {
  // The check of `syncedAt` further down compares with this value exactly, so it relies on the
  // clock standing still during the pass.
  const DateTime now = DateTime::now();
  auto edited = pending(syncedNote("edited"));
  edited->version = 3;
  put(edited);
  auto older = pending(syncedNote("older"));
  older->version = 1;
  put(older);
  put(syncedNote("in-list", R"([{"insert":"x\n"}])", "dropped"));
  serve([&](const json&, size_t) {
    // The two rows differ only in how their version compares. Version 3 against a local 3 leaves
    // the pending edit in place; version 2 against a local 1 wins even though the local note is
    // pending too.
    json sameVersion = row(*syncedNote("edited", R"([{"insert":"server\n"}])"));
    sameVersion["version"] = 3;
    json newer = row(*syncedNote("older", R"([{"insert":"server\n"}])"));
    newer["version"] = 2;
    json reply = page({sameVersion, newer, {{"id", "unknown"}, {"deleted_at", iso(now)}}});
    reply["lists"] =
        json::array({{{"id", "dropped"}, {"deleted_at", iso(now)}, {"updated_at", iso(now)}}});
    reply["synced_at"] = iso(now.add(1h));
    return reply;
  });
  sync();
  EXPECT_EQ(repository->getNote("edited")->contentJson, edited->contentJson)
      << "same version, the local change is later";
  auto overwritten = repository->getNote("older");
  EXPECT_EQ(overwritten->contentJson, R"([{"insert":"server\n"}])");
  EXPECT_EQ(overwritten->syncedAt, now) << "a server time ahead of the clock is capped";
  EXPECT_FALSE(repository->getNote("unknown"));
  // The list was not stored before, but its tombstone is kept, whereas the tombstone of the
  // unknown note above leaves nothing.
  EXPECT_TRUE(repository->getList("dropped"));
  // The cascade counts as a local change to the note: it is deleted, has version 2 and is pending,
  // so a later pass can tell the server.
  auto cascaded = repository->getNote("in-list");
  EXPECT_TRUE(cascaded->deletedAt);
  EXPECT_EQ(cascaded->version, 2);
  EXPECT_TRUE(hasPendingSync(cascaded->updatedAt, cascaded->syncedAt));
}

// 600 pending notes split into 500 and 100. The first reply carries `has_more`, so the client
// knows the server pages and marks the second batch `answers_only`.
TEST_F(NotesSyncTest, ManyPendingNotesGoInBatches) {
  for (int i = 0; i < 600; ++i) repository->createNote({.contentJson = "[]", .listId = "l"});
  serve([](const json&, size_t) { return page(json::array()); });
  sync();
  auto requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["notes"].size(), 500u);
  EXPECT_EQ(requests[1]["notes"].size(), 100u);
  EXPECT_EQ(requests[1]["answers_only"], true) << "the server pages";
}

// Three passes over one refused tombstone: the refusal, a pass against a server without paging
// where it stays back, and a pass against a paging server where it goes up without its body.
TEST_F(NotesSyncTest, HeldTombstonesGoWithoutBodiesOnlyToAPagingServer) {
  auto tombstone = pending(syncedNote("gone", longBody('x')));
  tombstone->deletedAt = tombstone->updatedAt;
  put(tombstone);
  // Removing `has_more` is all it takes to play a server that does not page; a false value would
  // not do.
  auto notPaging = [](json reply) {
    reply.erase("has_more");
    return reply;
  };
  serve([&](const json&, size_t) {
    json reply = notPaging(page(json::array()));
    reply["refused_notes"] = json::array({{{"id", "gone"}}});
    return reply;
  });
  sync();

  backend.clearRequests();
  serve([&](const json&, size_t) { return notPaging(page(json::array())); });
  sync();
  ASSERT_EQ(sent().size(), 1u) << "a server that does not page gets no held tombstones";
  EXPECT_TRUE(sent()[0]["notes"].empty());
  EXPECT_FALSE(repository->isNoteTooLargeToSync("gone")) << "a new pass lists only live notes";

  backend.clearRequests();
  // The opening request gets a plain empty page, which tells the client that the server pages.
  // Only then does the held tombstone follow in an `answers_only` request, and the echo without a
  // body settles it.
  serve([&](const json& request, size_t) {
    if (!request.contains("answers_only")) return page(json::array());
    json echo = row(*tombstone);
    echo.erase("content_json");
    return page(json::array({echo}));
  });
  sync();
  auto requests = sent();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["answers_only"], true);
  ASSERT_EQ(requests[1]["notes"].size(), 1u);
  EXPECT_EQ(requests[1]["notes"][0]["id"], "gone");
  EXPECT_FALSE(requests[1]["notes"][0].contains("content_json"));
  auto stored = repository->getNote("gone");
  EXPECT_EQ(stored->contentJson, tombstone->contentJson) << "the local body stays";
  EXPECT_FALSE(hasPendingSync(stored->updatedAt, stored->syncedAt));
}

// Each case breaks the body in a different way and runs two passes. With the version unchanged the
// stored body stays and the event is logged; with version 5 the client must ask for the body by
// id.
TEST_F(NotesSyncTest, RowsWithoutAUsableBodyKeepTheStoredOneAndAskAgainWhenChanged) {
  const std::string stored = R"([{"insert":"kept\n"}])";
  const std::string fresh = R"([{"insert":"fresh\n"}])";
  struct Case {
    const char* what;
    std::function<void(json&)> spoil;
  };
  // Only a real `true` counts as an omission flag, so `false` and the text "true" are handled like
  // a body that is simply missing.
  const std::vector<Case> cases = {
      {"missing", [](json& r) { r.erase("content_json"); }},
      {"null", [](json& r) { r["content_json"] = nullptr; }},
      {"a number", [](json& r) { r["content_json"] = 42; }},
      {"an object", [](json& r) { r["content_json"] = {{"insert", "x"}}; }},
      {"omission flag false",
       [](json& r) {
         r.erase("content_json");
         r["content_omitted"] = false;
       }},
      {"omission flag a text",
       [](json& r) {
         r.erase("content_json");
         r["content_omitted"] = "true";
       }},
  };
  std::vector<std::string> lines;
  // Installing a sink hands back the one it replaces, which is kept to be put back after the loop.
  DebugLogSink previous =
      setDebugLogSink([&](std::string_view line) { lines.emplace_back(line); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    backend.clearRequests();
    lines.clear();
    auto note = syncedNote("n-row", stored);
    // Resets the note for each case, since the round before left it with the fresh body at version
    // 5.
    put(note);
    serve([&](const json&, size_t) {
      json same = row(*note);
      // A new title proves that the rest of the row is applied even though its body is unusable.
      same["title"] = "Renamed";
      c.spoil(same);
      return page(json::array({same}));
    });
    sync();
    EXPECT_EQ(repository->getNote("n-row")->contentJson, stored);
    EXPECT_EQ(repository->getNote("n-row")->title, "Renamed");
    EXPECT_THAT(lines, Contains(HasSubstr("Quorvel: ")));
    EXPECT_THAT(lines, Contains(HasSubstr("n-row")));

    backend.clearRequests();
    serve([&](const json& request, size_t) {
      json changed = row(*note);
      changed["version"] = 5;
      // Answers the follow-up with a good body; any other request gets the spoiled row again.
      if (request.contains("fetch_notes")) {
        changed["content_json"] = fresh;
      } else {
        c.spoil(changed);
      }
      return page(json::array({changed}));
    });
    sync();
    auto requests = sent();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["fetch_notes"], json::array({"n-row"}));
    EXPECT_EQ(repository->getNote("n-row")->contentJson, fresh);
    EXPECT_EQ(repository->getNote("n-row")->version, 5);
  }
  setDebugLogSink(previous);
}

TEST_F(NotesSyncTest, MalformedRepliesFailThePass) {
  struct Case {
    std::string name;
    std::function<json(const json&, size_t)> server;
  };
  // Size 1 and checksum 1 do not match the stored body of `n`, so the client has to send a fetch
  // request, the one that the third case then answers badly.
  auto omitted = [] {
    json row = {{"id", "n"}, {"content_omitted", true}, {"content_bytes", 1}, {"content_crc32", 1}};
    return row;
  };
  const std::vector<Case> cases = {
      {"no cursor",
       [](const json&, size_t) {
         return json{{"notes", json::array()}};
       }},
      {"more pages but no next page",
       [](const json&, size_t) {
         json reply = page(json::array());
         reply["has_more"] = true;
         return reply;
       }},
      {"a fetch reply that does not page",
       [&](const json&, size_t index) {
         if (index == 0) return page(json::array({omitted()}));
         return json{{"cursor", "2024-01-01T00:00:00.000Z"}, {"notes", json::array()}};
       }},
  };
  put(syncedNote("n"));
  for (const auto& c : cases) {
    serve(c.server);
    try {
      sync();
      // Reached only when the pass ends without an exception, which is the failure here. `serve`
      // runs anew for each case, so the index in the third one starts at 0.
      ADD_FAILURE() << c.name;
    } catch (const CommonRepositoryException& error) {
      EXPECT_EQ(error.key(), "invalidBackendResponse") << c.name;
    }
  }
}

TEST_F(NotesSyncTest, APassThatPagesWithoutEndStopsAtItsTimeLimit) {
  setSyncPassTimeLimitForTesting(300ms);
  // Resets the limit when the test leaves the scope, also through an exception, so that the short
  // limit does not reach other tests.
  struct Restore {
    ~Restore() { setSyncPassTimeLimitForTesting(std::nullopt); }
  } restore;
  // Each page names another one, so the pass has no natural end and the time limit must stop it.
  serve([](const json&, size_t) { return page(json::array(), "again"); });
  try {
    sync();
    ADD_FAILURE() << "the pass must end";
  } catch (const CommonRepositoryException& error) {
    EXPECT_EQ(error.key(), "requestTimedOut");
  }
}

TEST_F(NotesSyncTest, CancellationStopsThePass) {
  serve([](const json&, size_t) { return page(json::array(), "p2"); });
  // The callback says no twice and yes from the third call on. The server keeps offering pages, so
  // the pass cannot finish before it has asked that often.
  int asked = 0;
  EXPECT_THROW(
      awaitTask(repository->synchronize("tok", std::nullopt, false, [&] { return ++asked > 2; })),
      SyncCancelledException);
}

}  // namespace
}  // namespace quorvel::testing::notes_sync_test
