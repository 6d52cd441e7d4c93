/*
 * Runs whole scratchpad sync passes against a scripted backend and checks both ends: the request
 * body that goes out and the pages stored from the reply. A test first stores pages and scripts
 * the reply, then calls sync(), which waits for the pass to finish, and only then reads the
 * recorded request or the box. Whether a page is pending follows from its updatedAt and syncedAt,
 * so the tests set these stamps with care. Several tests also script uploads, watch the debug log
 * or change a page while the request is open.
 */
#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "app/common/common_repository_exception.h"
#include "app/common/debug_log.h"
#include "app/models/copy_rules.h"
#include "app/models/sync_values.h"
#include "app/repositories/scratchpad/scratchpad_sync_rows.h"
#include "app/repositories/sync/sync_exchange.h"
#include "tests/repositories/scratchpad/scratchpad_fixture.h"

namespace quorvel::testing::scratchpad_sync_test {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

std::string iso(const DateTime& time) { return *toIsoString(time); }

// The page as this device sends it, as a reply row.
json rowOf(const ScratchpadPage& page) { return json::parse(scratchpadPageToSyncRow(page).dump()); }

// The reply has to be scripted before sync() runs, and the request helpers read what the backend
// recorded during it.
class ScratchpadSyncTest : public ScratchpadRepositoryTest {
 public:
  // Answers the sync call with these pages, the server's time `syncedAt`.
  void reply(json pages, std::optional<DateTime> syncedAt = std::nullopt) {
    // The cursor is fixed. Without `syncedAt` the pass takes this cursor as the server's time, so
    // tests that compare sync stamps pass a time of their own.
    json body = {{"cursor", "2024-01-01T00:00:00.000Z"}, {"pages", std::move(pages)}};
    if (syncedAt) body["synced_at"] = iso(*syncedAt);
    backend.on("POST", "/api/sync/scratchpad", ScriptedResponse::json(body));
  }
  // Hands over a cursor one hour old; a full resync sends null in its place.
  void sync(bool fullResync = false) {
    awaitTask(repository->synchronize("tok", DateTime::now().subtract(1h), fullResync, nullptr));
  }
  // The last request's body, or a null JSON value when no sync call was made.
  json sentBody() {
    auto requests = backend.requestsTo("/api/sync/scratchpad");
    return requests.empty() ? json() : requests.back().json();
  }
  // The text as sent, for checks on key order, which parsing into `json` loses because its objects
  // sort their keys. Needs at least one recorded request.
  std::string sentRaw() { return backend.requestsTo("/api/sync/scratchpad").back().body; }
  // Unlike getPages, getPage also returns deleted pages, which lets the tests inspect tombstones.
  ScratchpadPagePtr page(const std::string& id) { return repository->getPage(id); }
};

// Two of the three pages are pending: the created one was never synced and the deleted one was
// stamped after its last sync. The third is unchanged and stays out of the request. Names are cut
// to 255 characters in the row while the stored page keeps all 300, and block text is not cut.
TEST_F(ScratchpadSyncTest, SendsThePendingPagesWithEveryBlockAndNeverALocalPath) {
  auto created = repository->createPage(std::string(300, 'n'));
  ScratchpadBlock text = blockOf("t", DateTime::now());
  text.text = std::string(6000, 'x');
  ScratchpadBlock drawing = blockOf("d", DateTime::now());
  drawing.type = ScratchpadBlockType::drawing;
  drawing.strokes = {strokeOf("s", {pointAt(0.25, 1.5), pointAt(-0.125, 0)})};
  // Has both a local and a storage path; the row must carry the storage path, and the local one
  // must appear nowhere in the body.
  ScratchpadBlock uploaded = blockOf("f", DateTime::now(), "files/scratchpad/f.png", "u/1/f");
  ScratchpadBlock removed = blockOf("r", DateTime::now());
  removed.deletedAt = DateTime::now();
  put(editedCopy(*created, [&](ScratchpadPage& p) {
    p.blocks = {text, drawing, uploaded, removed};
  }));
  put(syncedPage("synced"));
  auto deleted = syncedPage("deleted");
  deleted->deletedAt = deleted->updatedAt = DateTime::now();
  put(deleted);
  reply(json::array());
  sync(true);

  json sent = sentBody();
  EXPECT_EQ(sent["cursor"], nullptr);
  EXPECT_EQ(sent["block_tombstones"], true);
  const std::string raw = sentRaw();
  EXPECT_LT(raw.find("\"cursor\""), raw.find("\"block_tombstones\""));
  EXPECT_LT(raw.find("\"block_tombstones\""), raw.find("\"pages\""));
  ASSERT_EQ(sent["pages"].size(), 2u);
  // The order of the two pages in the request is not fixed by this test, so the created one is
  // looked up by id.
  json row = sent["pages"][0]["id"] == created->id ? sent["pages"][0] : sent["pages"][1];
  EXPECT_EQ(row["name"].get<std::string>().size(), 255u);
  EXPECT_EQ(page(created->id)->name.size(), 300u);
  ASSERT_EQ(row["blocks"].size(), 4u);
  EXPECT_EQ(row["blocks"][0]["text"].get<std::string>().size(), 6000u);
  EXPECT_EQ(row["blocks"][1]["type"], "drawing");
  EXPECT_EQ(row["blocks"][1]["strokes"][0],
            json({{"id", "s"},
                  {"color_value", 0xFF112233},
                  {"width", 3.5},
                  {"points", {{{"x", 0.25}, {"y", 1.5}}, {{"x", -0.125}, {"y", 0}}}}}));
  EXPECT_EQ(row["blocks"][2]["file_path"], "u/1/f");
  EXPECT_NE(row["blocks"][3]["deleted_at"], nullptr);
  EXPECT_EQ(raw.find("files/scratchpad"), std::string::npos);
  std::vector<std::string> keys;
  // OrderedJson keeps the order of insertion, so the keys come out as they are written.
  const OrderedJson written = scratchpadPageToSyncRow(*page(created->id));
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  EXPECT_THAT(keys, ::testing::ElementsAre("id", "project_id", "name", "blocks", "created_at",
                                           "updated_at", "deleted_at", "version"));
  EXPECT_FALSE(page("synced")) << "synced, unchanged and not in the full reply";
  EXPECT_TRUE(page("deleted")) << "a pending deletion waits for the server";
}

// One upload succeeds and one fails within the same page. The failure is logged and the block goes
// out with an empty file_path, so the page's other changes do not have to wait for it.
TEST_F(ScratchpadSyncTest, AFailedUploadIsLoggedAndThePageStillGoesOutAndStaysPending) {
  std::vector<std::string> lines;
  auto previous = setDebugLogSink([&](std::string_view line) { lines.emplace_back(line); });
  auto created = repository->createPage("with files");
  put(editedCopy(*created, [&](ScratchpadPage& p) {
    p.blocks = {blockOf("ok", DateTime::now(), pictureFile("files/scratchpad/ok.png")),
                blockOf("bad", DateTime::now(), pictureFile("files/scratchpad/bad.png"))};
  }));
  // The ticket call answers 500 for the bad block, which ends its upload. The other block gets
  // 404, after which its file goes through the plain upload call and receives u/1/ok.
  backend.on("POST", "/api/sync/files/upload-ticket", [](const RecordedRequest& request) {
    if (request.json()["file_id"] == "bad") {
      return ScriptedResponse::json({{"message", "serverError"}}, 500);
    }
    return ScriptedResponse::json({{"message", "notFound"}}, 404);
  });
  backend.on("POST", "/api/sync/files/upload",
             ScriptedResponse::json({{"storage_path", "u/1/ok"}, {"file_size", 3}}));
  reply(json::array());
  sync();
  setDebugLogSink(previous);

  json blocks = sentBody()["pages"][0]["blocks"];
  EXPECT_EQ(blocks[0]["file_path"], "u/1/ok");
  EXPECT_EQ(blocks[1]["file_path"], "");
  EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith(
                         "Quorvel: scratchpad upload failed for block bad: ")));
  auto after = page(created->id);
  // The new storage path is kept even though the reply leaves the page out, so the next pass need
  // not upload that file again.
  EXPECT_EQ(after->blocks[0].storagePath, "u/1/ok");
  EXPECT_EQ(after->version, created->version) << "the upload is no edit";
  EXPECT_TRUE(hasPendingSync(*after)) << "the reply did not list it: it goes again";
}

// One reply holds missing fields, unknown values and wrong types, and the pass must still store
// what can be read. An unknown block type becomes text, a missing or wrong width 2.0, a missing
// colour opaque black and a missing or wrong coordinate 0. Rows without a usable id are dropped,
// for blocks and pages alike.
TEST_F(ScratchpadSyncTest, RepliedPagesAreReadWithTheirDefaultsAndWrongNumbersDoNotFailThePass) {
  std::vector<std::string> lines;
  auto previous = setDebugLogSink([&](std::string_view line) { lines.emplace_back(line); });
  const DateTime now = DateTime::now();
  json blocks = json::array(
      {{{"id", "plain"}, {"type", "sticker"}, {"strokes", {{{"points", {{{"x", 0.5}}}}}}}},
       {{"id", "wrong"},
        {"type", "handwriting"},
        {"strokes",
         {{{"width", "thick"}, {"color_value", "0x10"}, {"points", {{{"x", "1"}, {"y", true}}}}},
          {{"width", 1.5}, {"points", "none"}}}}},
       {{"id", " "}, {"type", "text"}},
       "not a block"});
  // The update and deletion times are an hour past the reply's own time, to show that they are
  // capped at it.
  reply(json::array({{{"id", "new"},
                      {"name", "  Sketches  "},
                      {"blocks", blocks},
                      {"updated_at", iso(now.add(1h))},
                      {"deleted_at", iso(now.add(1h))}},
                     {{"id", " "}, {"name", "no id"}},
                     {{"name", "missing id"}}}),
        now);
  sync();
  setDebugLogSink(previous);

  auto stored = page("new");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->name, "Sketches");
  EXPECT_EQ(stored->version, 1);
  ASSERT_TRUE(stored->deletedAt);
  EXPECT_TRUE(stored->deletedAt->isAtSameMomentAs(now)) << "capped at the marker";
  EXPECT_TRUE(stored->updatedAt.isAtSameMomentAs(now));
  EXPECT_TRUE(stored->syncedAt->isAtSameMomentAs(now));
  ASSERT_EQ(stored->blocks.size(), 2u) << "blocks without an id are dropped";
  const ScratchpadBlock& plain = stored->blocks[0];
  EXPECT_EQ(plain.type, ScratchpadBlockType::text);
  EXPECT_EQ(plain.strokes[0].colorValue, 0xFF000000);
  EXPECT_EQ(plain.strokes[0].width, 2.0);
  EXPECT_EQ(plain.strokes[0].points[0], pointAt(0.5, 0.0));
  const ScratchpadBlock& wrong = stored->blocks[1];
  EXPECT_EQ(wrong.type, ScratchpadBlockType::handwriting);
  EXPECT_EQ(wrong.strokes[0].width, 2.0);
  // A colour may come as a hexadecimal string: "0x10" reads as 16 and does not fall back to the
  // default.
  EXPECT_EQ(wrong.strokes[0].colorValue, 0x10);
  EXPECT_EQ(wrong.strokes[0].points[0], pointAt(0.0, 0.0));
  EXPECT_TRUE(wrong.strokes[1].points.empty());
  // The width and both coordinates are wrong, yet the page is logged once and not once for each
  // value.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Quorvel: scratchpad page new has stroke numbers of the wrong type; read "
                       "as defaults"),
            1);
  EXPECT_FALSE(page(""));
  // The one page that was stored is a tombstone, so the list of live pages is empty.
  EXPECT_EQ(repository->getPages().size(), 0u);
}

// Thirty synced pages come back unchanged, each with a picture that has no storage path yet. Such
// a picture keeps its page pending, but a pass checks at most 25 files, so the first 25 pages wait
// and the last five are stored as synced.
TEST_F(ScratchpadSyncTest, ThePageMergeKeepsTheServersFilePathRulesAndCountsAtMost25FileChecks) {
  std::vector<std::string> ids;
  json rows = json::array();
  for (int i = 0; i < 30; ++i) {
    std::string id = "p" + std::to_string(100 + i);
    std::string file = pictureFile("files/scratchpad/b" + id + ".png");
    auto local = syncedPage(id, {blockOf("b" + id, DateTime::now().subtract(2h), file)});
    put(local);
    rows.push_back(rowOf(*local));
    ids.push_back(id);
  }
  auto moved = syncedPage("moved", {blockOf("m", DateTime::now().subtract(2h),
                                            pictureFile("files/scratchpad/m.png"), "u/old")});
  put(moved);
  json movedRow = rowOf(*moved);
  // The server now names another stored file in a later block. The local picture belongs to u/old,
  // so its path is cleared while the new storage path is kept.
  movedRow["blocks"][0]["file_path"] = "u/new";
  movedRow["blocks"][0]["updated_at"] = iso(DateTime::now());
  rows.push_back(movedRow);
  reply(rows, DateTime::now());
  sync();

  int pending = 0;
  for (const auto& id : ids) {
    auto after = page(id);
    // Equal stamps give the block to the server, whose row knows no local path; the merge has to
    // carry the path over.
    EXPECT_EQ(after->blocks[0].filePath, "files/scratchpad/b" + id + ".png");
    pending += after->syncedAt ? 0 : 1;
  }
  EXPECT_EQ(pending, 25);
  for (int i = 25; i < 30; ++i) EXPECT_TRUE(page(ids[i])->syncedAt) << ids[i];
  EXPECT_EQ(page("moved")->blocks[0].filePath, "") << "another file: fetched again";
  EXPECT_EQ(page("moved")->blocks[0].storagePath, "u/new");
}

// The reply's pages reach the box in batches: more pages than one write takes are all stored, and
// a page the reply names twice merges its second row into the first one's page.
TEST_F(ScratchpadSyncTest, AReplyLargerThanOneWriteIsStoredWholeAndARepeatedPageMergesItsRows) {
  const DateTime old = DateTime::now().subtract(2h);
  json rows = json::array();
  for (int i = 0; i < 150; ++i) {
    rows.push_back(rowOf(*syncedPage("p" + std::to_string(i), {blockOf("b", old)})));
  }
  // Row 151 repeats p0 with a block stamp one minute later and version 5. It must merge into the
  // page made from row 0, so the count stays 150 and both later values win.
  json again = rows[0];
  again["blocks"][0]["text"] = "later row";
  again["blocks"][0]["updated_at"] = iso(old.add(1min));
  again["version"] = 5;
  rows.push_back(again);
  reply(rows, DateTime::now());
  sync();

  EXPECT_EQ(repository->getPages().size(), 150u);
  EXPECT_EQ(page("p0")->blocks[0].text, "later row");
  EXPECT_EQ(page("p0")->version, 5);
  EXPECT_TRUE(page("p149")->syncedAt);
}

// A faulty server's block row without "text" must not blank what the device holds; an empty text
// is a text.
TEST_F(ScratchpadSyncTest, ABlockRowWithoutItsTextKeepsTheStoredText) {
  const DateTime old = DateTime::now().subtract(2h);
  ScratchpadBlock kept = blockOf("a", old);
  kept.text = "kept";
  ScratchpadBlock cleared = blockOf("b", old);
  cleared.text = "cleared";
  ScratchpadBlock nulled = blockOf("c", old);
  nulled.text = "also kept";
  auto local = syncedPage("p", {kept, cleared, nulled});
  put(local);
  json row = rowOf(*local);
  // Every row is a minute newer than the stored block and wins the merge, so a text that survives
  // does so by the text rule and not by its stamp.
  for (json& block : row["blocks"]) block["updated_at"] = iso(old.add(1min));
  row["blocks"][0].erase("text");
  row["blocks"][1]["text"] = "";
  row["blocks"][2]["text"] = nullptr;
  // A page this device has never held has no text to fall back on, so its block ends up with an
  // empty one.
  json fresh = rowOf(*syncedPage("new", {blockOf("n", old)}));
  fresh["blocks"][0].erase("text");
  reply(json::array({row, fresh}), DateTime::now());
  sync();

  ASSERT_EQ(page("p")->blocks.size(), 3u);
  EXPECT_EQ(page("p")->blocks[0].text, "kept");
  EXPECT_EQ(page("p")->blocks[1].text, "");
  EXPECT_EQ(page("p")->blocks[2].text, "also kept");
  // The newer stamp shows that the row itself was accepted and just its missing text was filled
  // in.
  EXPECT_TRUE(page("p")->blocks[0].updatedAt.isAtSameMomentAs(old.add(1min)));
  EXPECT_EQ(page("new")->blocks.at(0).text, "");
}

// The server changes block a while the user changes block b after the request has gone out. The
// reply must be merged with the page as stored when it arrives; merging with the page read before
// the request would drop the typed text.
TEST_F(ScratchpadSyncTest, AnEditMadeWhileThePostWasInFlightIsMergedNotOverwritten) {
  const DateTime old = DateTime::now().subtract(2h);
  auto local = syncedPage("p", {blockOf("a", old), blockOf("b", old)});
  put(local);
  json row = rowOf(*local);
  row["blocks"][0]["text"] = "server";
  row["blocks"][0]["updated_at"] = iso(old.add(1min));
  row["version"] = 2;
  // Shared by the reply handler and the idle callback. It lives on the test's stack, which holds
  // because sync() does not return before the reply is in.
  struct Edit {
    ScratchpadSyncTest* test;
    std::promise<void> done;
  } edit{this, {}};
  backend.on("POST", "/api/sync/scratchpad", [&](const RecordedRequest&) {
    // The edit has to run on the main loop like a real one, so the handler queues it there and
    // does not touch the store itself.
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* e = static_cast<Edit*>(data);
          auto current = e->test->page("p");
          auto copy = editedCopy(*current, [](ScratchpadPage& p) {
            p.blocks[1].text = "typed meanwhile";
            p.blocks[1].updatedAt = DateTime::now();
            p.updatedAt = DateTime::now().add(1s);
          });
          e->test->put(copy);
          // Set after the put, so the handler answers once the edit is stored.
          e->done.set_value();
          // Runs the callback once; a second run would set the promise again, which throws.
          return G_SOURCE_REMOVE;
        },
        &edit);
    // Holds the reply back until the edit is in. The limit of five seconds keeps a stuck main loop
    // from hanging the test.
    edit.done.get_future().wait_for(5s);
    return ScriptedResponse::json(
        {{"cursor", "2024-01-01T00:00:00.000Z"}, {"pages", json::array({row})}});
  });
  sync();

  auto after = page("p");
  EXPECT_EQ(after->blocks[0].text, "server");
  EXPECT_EQ(after->blocks[1].text, "typed meanwhile");
  EXPECT_EQ(after->version, 2);
  EXPECT_FALSE(after->syncedAt) << "the local block differs from the server: sent again";
}

// Four pages cover the choice. "gone" is synced, unchanged and not in the reply, so it goes
// together with its picture. "changed" and the new page are not in the reply either, but hold work
// the server has not confirmed. "kept" is listed.
TEST_F(ScratchpadSyncTest, AFullResyncRemovesSyncedUnchangedPagesTheServerNoLongerHolds) {
  auto gone =
      syncedPage("gone", {blockOf("g", DateTime::now(), pictureFile("files/scratchpad/g.png"))});
  put(gone);
  auto changed = syncedPage("changed");
  // Now later than its syncedAt of a day ago, which makes the page pending and protects it from
  // removal.
  changed->updatedAt = DateTime::now();
  put(changed);
  auto fresh = repository->createPage("never synced");
  auto kept = syncedPage("kept");
  put(kept);
  backend.on("POST", "/api/sync/scratchpad",
             ScriptedResponse::json(
                 {{"cursor", "2024-01-01T00:00:00.000Z"}, {"pages", json::array({rowOf(*kept)})}}));
  sync(true);

  EXPECT_FALSE(page("gone"));
  EXPECT_FALSE(managedFileExists("files/scratchpad/g.png"));
  EXPECT_TRUE(page("changed"));
  EXPECT_TRUE(page(fresh->id));
  EXPECT_TRUE(page("kept"));
}

// The cursor is required and its absence fails the pass with a fixed key. A missing synced_at is
// allowed, and the cursor then serves as the marker.
TEST_F(ScratchpadSyncTest, AReplyWithoutACursorFailsAndOneWithoutSyncedAtUsesIt) {
  backend.on("POST", "/api/sync/scratchpad", ScriptedResponse::json({{"pages", json::array()}}));
  try {
    sync();
    FAIL() << "expected a failure";
  } catch (const CommonRepositoryException& error) {
    EXPECT_EQ(error.keyOrMessage(), "invalidBackendResponse");
  }
  const DateTime cursor = DateTime::now().subtract(10min);
  backend.on("POST", "/api/sync/scratchpad",
             ScriptedResponse::json(
                 {{"cursor", iso(cursor)},
                  {"pages", json::array({{{"id", "p"}, {"updated_at", iso(DateTime::now())}}})}}));
  sync();
  EXPECT_TRUE(page("p")->syncedAt->isAtSameMomentAs(cursor));
  // The row says now, ten minutes past the cursor, and is cut back to it like any time later than
  // the marker.
  EXPECT_TRUE(page("p")->updatedAt.isAtSameMomentAs(cursor));
}

}  // namespace
}  // namespace quorvel::testing::scratchpad_sync_test
