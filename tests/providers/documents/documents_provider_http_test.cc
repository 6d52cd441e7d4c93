/*
 * Checks the holder where it talks to the server: fetching a document's file, and taking part in
 * sync. The first test goes from a file on the device to one that must be downloaded and one the
 * server has lost. The second drives the sync module by hand through an ordinary pass, a full
 * resync and a failed exchange. State carries over from step to step within each test, and
 * scripting a route again changes its next answer.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/common/common_repository_exception.h"
#include "app/providers/sync_collaborators.h"
#include "tests/providers/documents/documents_provider_fixture.h"

namespace quorvel::testing {
namespace {

using ::testing::IsEmpty;
using json = nlohmann::json;

TEST_F(DocumentsProviderTest, AFileIsFoundFetchedOrReportedMissingOnce) {
  auto list = repo().createList(0, "L");
  start();
  // On this device already: no request.
  const DocumentPtr local = document(list->id, "here");
  auto found = awaitTask(holder->ensureFileAvailable(local, "tok", nullptr, nullptr));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, (support() / local->filePath).string());
  EXPECT_THAT(backend.requests(), IsEmpty());

  // Never uploaded and not here: nothing to fetch.
  auto bare = std::make_shared<DocumentItem>(*local);
  // With neither a local path nor a storage path the result is an empty optional, not an
  // exception.
  bare->filePath.clear();
  EXPECT_EQ(awaitTask(holder->ensureFileAvailable(bare, "tok", nullptr, nullptr)), std::nullopt);

  // From another device: fetched into managed storage, recorded without a stamp.
  auto remote = syncedDocument("remote", list->id);
  remote->storagePath = "user/documents/remote.pdf";
  put(remote);
  // The document was put straight into the store, so the holder reloads before the fetch. The
  // counter is zeroed after that, so it measures the fetch alone.
  holder->reloadFromRepository();
  backend.on("GET", "/api/sync/files/download", ScriptedResponse::text("bytes"));
  notified = 0;
  auto fetched = awaitTask(holder->ensureFileAvailable(remote, "tok", nullptr, nullptr));
  ASSERT_TRUE(fetched);
  auto stored = repo().getItem("remote");
  // The local path joins the managed documents folder and the file name of the storage path, so
  // user/documents/remote.pdf becomes files/documents/remote.pdf.
  EXPECT_EQ(stored->filePath, "files/documents/remote.pdf");
  // Only the path is recorded. Raising the version or the time would make a mere download look
  // like a local edit.
  EXPECT_EQ(stored->version, remote->version);
  EXPECT_TRUE(stored->updatedAt.isAtSameMomentAs(remote->updatedAt)) << "not made pending";
  EXPECT_TRUE(holder->holdsFile(*stored));
  EXPECT_EQ(notified, 1);
  EXPECT_THAT(backend.requestsTo("/api/sync/files/report-missing"), IsEmpty());

  // Gone from the server: reported once, the same failure raised.
  auto lost = syncedDocument("lost", list->id);
  lost->storagePath = "user/documents/lost.pdf";
  put(lost);
  // Replaces the earlier successful download with a 404 for the same route.
  backend.on("GET", "/api/sync/files/download",
             ScriptedResponse::json({{"message_key", "fileNotFound"}}, 404));
  try {
    awaitTask(holder->ensureFileAvailable(lost, "tok", nullptr, nullptr));
    ADD_FAILURE() << "a lost file must fail";
  } catch (const CommonRepositoryException& error) {
    EXPECT_EQ(error.statusCode(), 404);
  }
  auto reports = backend.requestsTo("/api/sync/files/report-missing");
  // The report names the storage path, and the original 404 still reaches the caller, so reporting
  // doesn't hide the failure.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].body.find("user/documents/lost.pdf"), std::string::npos);
  EXPECT_EQ(repo().getItem("lost")->filePath, "");
}

TEST_F(DocumentsProviderTest, ASignedInStartWaitsForTheFirstFullResync) {
  // A valid answer with nothing in it: the exchange succeeds and brings no lists.
  const json empty = {{"cursor", "2024-01-01T00:00:00.000Z"},
                      {"lists", json::array()},
                      {"folders", json::array()},
                      {"items", json::array()},
                      {"tags", json::array()}};
  backend.on("POST", "/api/sync/documents", ScriptedResponse::json(empty));
  // False makes no inbox, so the holder begins empty and waiting.
  start(false);
  auto module = documentsSyncModule(*holder);
  EXPECT_TRUE(module->awaitingFirstSync());
  // The third field tells whether the pass is a full resync; it is false here and true in the pass
  // that ends the wait.
  awaitTask(module->synchronize({"tok", std::nullopt, false, nullptr, "Bearer"}));
  EXPECT_TRUE(module->awaitingFirstSync()) << "only a full resync ends the wait";
  EXPECT_THAT(holder->lists(), IsEmpty());

  // The server's list arrives with a full resync: no inbox beside it.
  json withList = empty;
  withList["lists"] = json::array({{{"id", "server-list"},
                                    {"name", "Inbox"},
                                    {"created_at", "2024-01-01T00:00:00.000Z"},
                                    {"updated_at", "2024-01-01T00:00:00.000Z"},
                                    {"version", 1}}});
  backend.on("POST", "/api/sync/documents", ScriptedResponse::json(withList));
  awaitTask(module->synchronize({"tok", std::nullopt, true, nullptr, "Bearer"}));
  // Called by hand after the exchange, as the end of a pass. The server's list is already stored
  // by then, so the holder ends with that one list.
  module->afterSuccessfulPass();
  EXPECT_FALSE(module->awaitingFirstSync());
  ASSERT_EQ(holder->lists().size(), 1u);
  EXPECT_EQ(holder->lists()[0]->id, "server-list");
  EXPECT_EQ(holder->selectedListId(), std::nullopt) << "all documents: no list chosen by a sync";

  // A failed exchange changes nothing here.
  backend.on("POST", "/api/sync/documents", ScriptedResponse::json({{"nothing", true}}));
  notified = 0;
  // The answer lacks the expected fields, so the exchange throws, and the holder sends no
  // notification.
  EXPECT_THROW(awaitTask(module->synchronize({"tok", std::nullopt, false, nullptr, "Bearer"})),
               CommonRepositoryException);
  EXPECT_EQ(notified, 0);
}

}  // namespace
}  // namespace quorvel::testing
