/*
 * Exercises the tasks holder against a fake server: syncing, undoing an AI rewrite that has
 * already been synced, seeding an empty account, and fetching attachments. The first test uses a
 * small in-memory server that decides by version, so a row really has to win its exchange; the
 * others use fixed replies. Syncs go through the holder, and the checks then look at the server's
 * rows, the local store or the number of notifications.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "app/common/common_repository_exception.h"
#include "app/repositories/sync/sync_exchange.h"
#include "tests/providers/tasks_provider_fixture.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::IsEmpty;
using json = nlohmann::json;

// A server that keeps the newest version of every task row: a row sent with a version it already
// holds (or below) loses, and the reply carries the server's copy back.
class VersionedServer {
 public:
  // Holds the lock for the whole request, so row() never sees a half-applied one. Every sent id is
  // answered with the copy held after the comparison, whether or not the sent one won.
  ScriptedResponse operator()(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    json reply = {{"cursor", "2024-01-01T00:00:00.000Z"},
                  {"lists", json::array()},
                  {"tags", json::array()},
                  {"tasks", json::array()}};
    const json sent = request.json();
    for (const auto& row : sent["tasks"]) {
      const std::string id = row["id"];
      auto found = rows_.find(id);
      // Strictly lower: with version 3 held, a sent 3 is dropped and a sent 4 replaces it.
      if (found == rows_.end() || found->second["version"].get<int64_t>() < row["version"]) {
        rows_[id] = row;
      }
      reply["tasks"].push_back(rows_[id]);
    }
    return ScriptedResponse::json(reply);
  }
  // Throws for an id that no request has brought yet, so call it after a sync.
  json row(const std::string& id) {
    std::lock_guard lock(mutex_);
    return rows_.at(id);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, json> rows_;
};

class TasksProviderSyncTest : public TasksProviderTest {
 public:
  void sync(bool fullResync = false) {
    awaitTask(holder->synchronize("tok", std::nullopt, fullResync, nullptr));
  }
};

TEST_F(TasksProviderSyncTest, TheUndoOfARewriteSurvivesTheNextExchange) {
  auto server = std::make_shared<VersionedServer>();
  // Handler and test share one server through the pointer, so the rows outlast a single request.
  backend.on("POST", "/api/sync/tasks",
             [server](const RecordedRequest& request) { return (*server)(request); });
  start();
  auto task = holder->createTask(holder->lists()[0]->id, "original");
  sync();
  const std::vector<TaskPtr> before = {repo().getTask(task->id)};

  time.advance(1s);
  awaitTask(holder->applyAiRewrite(before, {{task->id, "rewritten", std::nullopt, {}}}));
  sync();
  EXPECT_EQ(server->row(task->id)["text"], "rewritten");

  time.advance(1s);
  // The snapshot's version is below the one the server got with the rewrite. The undo therefore
  // has to store the old text under a newer version, or the next exchange would bring "rewritten"
  // back.
  awaitTask(holder->restoreTasksSnapshot(before));
  sync();
  EXPECT_EQ(server->row(task->id)["text"], "original");
  auto local = repo().getTask(task->id);
  EXPECT_EQ(local->text, "original");
  EXPECT_FALSE(hasPendingSync(*local));
  EXPECT_EQ(holder->tasks()[0]->text, "original");
}

TEST_F(TasksProviderSyncTest, AnEmptyAccountGetsItsInboxOnlyFromAFullResync) {
  backend.on("POST", "/api/sync/tasks",
             ScriptedResponse::json({{"cursor", "2024-01-01T00:00:00.000Z"},
                                     {"lists", json::array()},
                                     {"tags", json::array()},
                                     {"tasks", json::array()}}));
  start(false);
  EXPECT_THAT(holder->lists(), IsEmpty());
  sync(false);
  EXPECT_THAT(holder->lists(), IsEmpty());
  notified = 0;
  sync(true);
  ASSERT_EQ(holder->lists().size(), 1u);
  EXPECT_EQ(holder->selectedListId(), holder->lists()[0]->id);
  // Creating the inbox, selecting it and finishing the sync reach listeners as a single
  // notification.
  EXPECT_EQ(notified, 1);

  // A failed exchange leaves the holder as it was.
  backend.on("POST", "/api/sync/tasks", ScriptedResponse::json({{"nothing", true}}));
  notified = 0;
  EXPECT_THROW(sync(), CommonRepositoryException);
  EXPECT_EQ(notified, 0);
}

TEST_F(TasksProviderSyncTest, AnAttachmentTheServerLostIsReportedAndTheFailureRaised) {
  start();
  TaskAttachment file = attachmentOf("att", "", "user/tasks/att.pdf");
  auto task = edit(holder->createTask(holder->lists()[0]->id, "t")->id,
                   [&](TaskItem& t) { t.attachments = {file}; });
  EXPECT_FALSE(holder->holdsAttachmentFile(file));
  // Never uploaded: nothing to fetch.
  EXPECT_EQ(awaitTask(holder->ensureAttachmentAvailable(attachmentOf("new"), "tok", nullptr,
                                                        nullptr, task->id)),
            std::nullopt);
  // No download is scripted at this point. The failure has to reach the caller with its status,
  // and the lost file has to be reported as well.
  try {
    awaitTask(holder->ensureAttachmentAvailable(file, "tok", nullptr, nullptr, task->id));
    ADD_FAILURE() << "a missing file must fail";
  } catch (const CommonRepositoryException& error) {
    EXPECT_EQ(error.statusCode(), 404);
  }
  auto reports = backend.requestsTo("/api/sync/files/report-missing");
  // One report: the attachment that was never uploaded caused none.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].body.find("user/tasks/att.pdf"), std::string::npos);

  // A file the server still has is fetched, and the task learns where it lies.
  backend.on("GET", "/api/sync/files/download", ScriptedResponse::text("bytes"));
  auto fetched =
      awaitTask(holder->ensureAttachmentAvailable(file, "tok", nullptr, nullptr, task->id));
  ASSERT_TRUE(fetched);
  auto stored = repo().getTask(task->id);
  EXPECT_FALSE(stored->attachments[0].filePath.empty());
  // Where the file lies is local knowledge, so recording it must not raise the version, which
  // would make the task look edited.
  EXPECT_EQ(stored->version, task->version);
  EXPECT_TRUE(holder->holdsAttachmentFile(stored->attachments[0]));
}

}  // namespace
}  // namespace quorvel::testing
