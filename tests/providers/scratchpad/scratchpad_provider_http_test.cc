/*
 * Runs the scratchpad holder against a scripted backend, covering the page exchange and the
 * fetching of block files. A test first scripts the replies, then starts the holder and calls it,
 * and finally compares the stored page, the shown page, the notifications and the requests that
 * reached the backend. Fetching goes in two steps, a ticket request that answers with a URL and a
 * GET on that URL.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/common_repository_exception.h"
#include "app/models/copy_rules.h"
#include "tests/providers/scratchpad/scratchpad_provider_fixture.h"

namespace quorvel::testing::scratchpad_provider_http_test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using json = nlohmann::json;

constexpr const char* kTicketPath = "/api/sync/files/download-ticket";
constexpr const char* kSignedPath = "/storage/get";
constexpr const char* kMissingPath = "/api/sync/files/report-missing";

class ScratchpadHolderHttpTest : public ScratchpadProviderTest {
 public:
  void replyPages(json pages) {
    backend.on("POST", "/api/sync/scratchpad",
               ScriptedResponse::json(
                   {{"cursor", "2024-01-01T00:00:00.000Z"}, {"pages", std::move(pages)}}));
  }
  // Waits for the whole pass, so a failed exchange surfaces here as an exception.
  void sync(bool fullResync) {
    awaitTask(holder->synchronize("tok", std::nullopt, fullResync, nullptr));
  }
  // The page "P" with one picture block that only the server holds.
  ScratchpadBlock serverOnlyPicture() {
    // The page is stored, then stored again with its block, and only then is the holder started,
    // so that it loads the finished page. The name P gives the id page-P that ensure() passes on.
    auto page = add("P");
    // An empty file path next to a filled storage path is what makes the picture exist on the
    // server only.
    ScratchpadBlock block = blockOf("pic", DateTime::now(), "", "u/1/pic");
    block.fileName = "photo.png";
    put(editedCopy(*page, [&](ScratchpadPage& p) { p.blocks = {block}; }));
    start();
    return block;
  }
  Task<std::optional<LocalFile>> ensure(ScratchpadBlock block) {
    return holder->ensureBlockFileAvailable(std::move(block), "tok", nullptr, nullptr, "page-P");
  }
};

TEST_F(ScratchpadHolderHttpTest, AFirstFullResyncEndsTheWaitAndMakesTheDefaultPage) {
  // Signed in with an empty store, the holder starts out waiting and without a page.
  start(false);
  ASSERT_TRUE(holder->waitingForFirstSync());
  replyPages(json::array());
  sync(false);
  EXPECT_TRUE(holder->waitingForFirstSync());  // a pass that is not full keeps waiting
  EXPECT_THAT(holder->pages(), IsEmpty());
  sync(true);
  EXPECT_FALSE(holder->waitingForFirstSync());
  EXPECT_THAT(names(), ElementsAre(StartsWith("Scratchpad 20")));
}

TEST_F(ScratchpadHolderHttpTest, AFailedExchangeLeavesThePagesAsTheyWere) {
  add("A");
  start();
  const auto before = holder->pages();
  notified = 0;
  backend.on("POST", "/api/sync/scratchpad", ScriptedResponse::text("down", 503));
  EXPECT_THROW(sync(false), CommonRepositoryException);
  EXPECT_EQ(holder->pages(), before);
  EXPECT_EQ(notified, 0);
}

TEST_F(ScratchpadHolderHttpTest, AFileOnThisDeviceIsAnsweredWithoutTheServer) {
  files->init();
  add("P");
  start();
  ScratchpadBlock block =
      blockOf("pic", DateTime::now(), pictureFile("files/scratchpad/pic.png"), "u/1/pic");
  auto file = awaitTask(ensure(block));
  ASSERT_TRUE(file);
  // The block has a storage path too, so without the local file a ticket would have been
  // requested.
  EXPECT_TRUE(backend.requestsTo(kTicketPath).empty());
  // Never uploaded and not here: nothing to fetch.
  EXPECT_FALSE(awaitTask(ensure(blockOf("new", DateTime::now()))));
}

TEST_F(ScratchpadHolderHttpTest, AFetchedFileIsAttachedWithoutMakingThePagePending) {
  ScratchpadBlock block = serverOnlyPicture();
  // Taken before the fetch: attaching a file must change neither this stamp nor the version, or
  // the page would look edited.
  const DateTime stamped = repo().getPage("page-P")->updatedAt;
  backend.on("POST", kTicketPath,
             ScriptedResponse::json({{"url", backend.url("storage/get?s=1")}}));
  backend.on("GET", kSignedPath, ScriptedResponse::text("png!", 200, "image/png"));
  notified = 0;
  auto file = awaitTask(ensure(block));
  ASSERT_TRUE(file);
  auto page = repo().getPage("page-P");
  // The local name is built from the block id pic with the extension .png, not from the file name
  // photo.png.
  EXPECT_EQ(page->blocks[0].filePath, "files/scratchpad/pic.png");
  EXPECT_TRUE(page->updatedAt.isAtSameMomentAs(stamped));
  EXPECT_EQ(page->version, 1);
  EXPECT_EQ(holder->currentPage()->blocks[0].filePath, "files/scratchpad/pic.png");
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(managedFileExists("files/scratchpad/pic.png"));
}

TEST_F(ScratchpadHolderHttpTest, AFileTheServerLostIsReportedOnceAndTheFailurePassedOn) {
  ScratchpadBlock block = serverOnlyPicture();
  backend.on("POST", kTicketPath,
             ScriptedResponse::json({{"url", backend.url("storage/get?s=1")}}));
  backend.on("GET", kSignedPath, ScriptedResponse::text("NoSuchKey", 404, "application/xml"));
  backend.on("POST", kMissingPath, ScriptedResponse::json({{"ok", true}}));
  try {
    awaitTask(ensure(block));
    // Reached only if the call returns normally; without it a swallowed 404 would go unnoticed.
    ADD_FAILURE() << "no failure";
  } catch (const CommonRepositoryException& error) {
    EXPECT_EQ(error.statusCode(), 404);
  }
  auto reports = backend.requestsTo(kMissingPath);
  ASSERT_EQ(reports.size(), 1u);
  // The report names the storage path, not the block or page id.
  EXPECT_EQ(reports[0].body, R"({"paths":["u/1/pic"]})");
  EXPECT_EQ(repo().getPage("page-P")->blocks[0].filePath, "");

  // Other failures report nothing.
  backend.on("GET", kSignedPath, ScriptedResponse::text("busy", 503));
  // The direct download is scripted to fail as well, so the call cannot succeed by that route.
  backend.on("GET", "/api/sync/files/download", ScriptedResponse::text("busy", 503));
  EXPECT_THROW(awaitTask(ensure(block)), CommonRepositoryException);
  // The backend still remembers the report from the 404 above, so one means that nothing was
  // added.
  EXPECT_EQ(backend.requestsTo(kMissingPath).size(), 1u);
}

}  // namespace
}  // namespace quorvel::testing::scratchpad_provider_http_test
