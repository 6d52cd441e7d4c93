/*
 * Runs the repository's synchronisation against a scripted backend and checks both directions: the
 * rows and files that go out, and how the reply's rows are merged into what is stored. A test
 * first stores its records, then scripts the answer with reply, then calls sync, which returns
 * once the exchange has ended. After that it reads the request through sentBody and the outcome
 * from the repository. Tests with files script the upload routes too, as uploads run before the
 * rows are sent. The test of row parsing needs no backend and calls the reader directly.
 */
#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

#include "app/repositories/sync/sync_exchange.h"
#include "app/repositories/tasks/task_sync_rows.h"
#include "tests/repositories/tasks/tasks_fixture.h"

namespace quorvel::testing::tasks_sync_test {
namespace {

using ::testing::ElementsAre;
using namespace std::chrono_literals;
using json = nlohmann::json;

// Dereferences the result unchecked, so it is meant for times that have an ISO form, as the ones
// in these tests do.
std::string iso(const DateTime& time) { return *toIsoString(time); }

class TasksSyncTest : public TasksRepositoryTest {
 public:
  // Answers the sync call with these rows, the server's time `syncedAt`.
  void reply(json lists, json tags, json tasks, std::optional<DateTime> syncedAt = std::nullopt) {
    json body = {{"cursor", "2024-01-01T00:00:00.000Z"},
                 {"lists", std::move(lists)},
                 {"tags", std::move(tags)},
                 {"tasks", std::move(tasks)}};
    // Left out unless a test gives a time, so most replies carry no synced_at at all.
    if (syncedAt) body["synced_at"] = iso(*syncedAt);
    backend.on("POST", "/api/sync/tasks", ScriptedResponse::json(body));
  }
  void sync(bool fullResync = false) {
    awaitTask(repository->synchronize("tok", std::nullopt, fullResync, nullptr));
  }
  // Gives the latest sync request, or a null value when none was sent.
  json sentBody() {
    auto requests = backend.requestsTo("/api/sync/tasks");
    return requests.empty() ? json() : requests.back().json();
  }
  // A task as the last exchange left it: synced, nothing pending.
  std::shared_ptr<TaskItem> syncedTask(std::string id, std::string listId) {
    auto task = std::make_shared<TaskItem>();
    task->id = std::move(id);
    task->listId = std::move(listId);
    task->createdAt = task->updatedAt = DateTime::now().subtract(24h);
    // Equal to updatedAt, which is what makes the task count as synced. A test that moves
    // updatedAt on makes it pending.
    task->syncedAt = task->updatedAt;
    return task;
  }
};

TEST_F(TasksSyncTest, PendingRowsGoOutAndRepliesApplyUnderTheVersionRules) {
  const DateTime now = DateTime::now();
  // Longer than the 255 characters a row may carry. The cut is made in the outgoing row only, so
  // the stored list is expected to keep all 300.
  auto list = repository->createList(1, std::string(300, 'n'));
  repository->updateList(*repository->getList(list->id));
  repository->updateList(*repository->getList(list->id));  // version 3, pending
  auto tag = repository->createTag(2, "tag");
  repository->updateTag(*repository->getTag(tag->id));
  repository->updateTag(*repository->getTag(tag->id));
  // The text exceeds its limit and goes out cut to 5000 characters, while 20000 characters of
  // notes go out whole.
  auto task = repository->createTask(list->id, std::string(6000, 'x'), std::string(20000, 'y'), {});
  repository->reorderTasks({repository->getTask(task->id)});
  repository->reorderTasks({repository->getTask(task->id)});

  // Built from the stored task, so the versions tie. The later updated_at is then what lets the
  // server's text win.
  json taskRow = taskToSyncRow(*repository->getTask(task->id));
  taskRow["text"] = "from the server";
  taskRow["updated_at"] = iso(now.add(30min));
  // The list row has version 2 against the local 3 and loses although its time is later, so
  // version is compared before time. The tag row ties at 3 and loses by being an hour older. The
  // two tombstones name ids that are not stored here.
  reply(
      {{{"id", list->id}, {"name", "older"}, {"version", 2}, {"updated_at", iso(now.add(1min))}},
       {{"id", "gone-list"}, {"name", "x"}, {"deleted_at", iso(now)}}},
      {{{"id", tag->id}, {"name", "older"}, {"version", 3}, {"updated_at", iso(now.subtract(1h))}}},
      json::array({taskRow, {{"id", "unknown"}, {"list_id", "l"}, {"deleted_at", iso(now)}}}),
      now.add(1h));
  sync();

  json sent = sentBody();
  EXPECT_EQ(sent["cursor"], nullptr);
  EXPECT_EQ(sent["lists"][0]["name"].get<std::string>().size(), 255u);
  EXPECT_EQ(sent["tags"][0]["version"], 3);
  ASSERT_EQ(sent["tasks"].size(), 1u);
  EXPECT_EQ(sent["tasks"][0]["text"].get<std::string>().size(), 5000u);
  EXPECT_EQ(sent["tasks"][0]["notes"].get<std::string>().size(), 20000u);
  // Member order is checked on the raw text, because the parsed json type sorts its keys and would
  // hide the order in which they were sent.
  auto raw = backend.requestsTo("/api/sync/tasks").back().body;
  EXPECT_LT(raw.find("\"list_id\""), raw.find("\"project_id\""));
  EXPECT_LT(raw.find("\"background_color_key\""), raw.find("\"tag_ids\""));

  auto storedList = repository->getList(list->id);
  EXPECT_EQ(storedList->name, std::string(300, 'n')) << "a lower remote version is skipped";
  // The skipped row must not mark the list as synced, or its own pending edit would never go out.
  EXPECT_FALSE(storedList->syncedAt);
  EXPECT_EQ(repository->getTag(tag->id)->name, "tag") << "same version, local later";
  auto storedTask = repository->getTask(task->id);
  EXPECT_EQ(storedTask->text, "from the server") << "same version, remote later";
  EXPECT_EQ(storedTask->syncedAt, now) << "a future server time is clamped to the local clock";
  // The row said 30 minutes ahead, so updated_at is held to the local clock just as the server's
  // sync time is.
  EXPECT_EQ(storedTask->updatedAt, now);
  EXPECT_TRUE(repository->getList("gone-list")) << "list tombstones of unknown ids are kept";
  EXPECT_FALSE(repository->getTask("unknown")) << "task tombstones of unknown ids are not";
}

TEST(TaskSyncRows, StatusDueDayAndAnchorFollowTheRowAndTheLocalTask) {
  const DateTime marker = DateTime::utc(2024, 1, 1);
  TaskItem local;
  local.repeatAnchorDay = 31;
  struct Case {
    json row;
    TaskStatus status;
    bool completed;
  };
  for (const Case& c :
       std::vector<Case>{{{{"status", "doing"}, {"completed", true}}, TaskStatus::doing, false},
                         {{{"status", "todo"}, {"completed", true}}, TaskStatus::done, true},
                         {{{"completed", true}}, TaskStatus::done, true},
                         {{{"status", "done"}, {"completed", false}}, TaskStatus::done, true},
                         {{{"status", "later"}}, TaskStatus::todo, false}}) {
    OrderedJson row = OrderedJson::parse(c.row.dump());
    auto task = taskFromSyncRow(row, marker, nullptr);
    EXPECT_EQ(task->status, c.status) << c.row;
    EXPECT_EQ(task->completed, c.completed) << c.row;
  }

  const std::string midnight = iso(DateTime::local(2024, 3, 5));
  // Passes the local task along, so that a field the row leaves out can be taken from it.
  auto read = [&](json row) {
    return taskFromSyncRow(OrderedJson::parse(row.dump()), marker, &local);
  };
  // A missing due_day is worked out from a due date at local midnight, while an explicit null
  // means there is none.
  EXPECT_EQ(read({{"due_date", midnight}})->dueDay, "2024-03-05");
  EXPECT_EQ(read({{"due_date", midnight}, {"due_day", nullptr}})->dueDay, std::nullopt);
  // There is no 30 February. The bad day must not cost the row its due date.
  auto invalidDay = read({{"due_date", midnight}, {"due_day", "2023-02-30"}});
  EXPECT_EQ(invalidDay->dueDate, DateTime::local(2024, 3, 5));
  // Absent and null differ: without the key the local 31 stays, with null it is cleared.
  EXPECT_EQ(read(json::object())->repeatAnchorDay, 31);
  EXPECT_EQ(read({{"repeat_anchor_day", nullptr}})->repeatAnchorDay, std::nullopt);
}

TEST_F(TasksSyncTest, AListRevokedByItsOwnerTakesTheLocalFilesWithIt) {
  for (const char* id : {"shared", "own"}) {
    auto list = std::make_shared<TaskList>();
    list->id = id;
    list->updatedAt = DateTime::now().subtract(24h);
    list->syncedAt = list->updatedAt;
    // The sharing fields are the only difference in kind between the two lists, so the different
    // fate of their files comes from these alone.
    if (std::string(id) == "shared") {
      list->sharedByUserId = "owner-1";
      list->sharingRole = "subscriber";
    }
    put(list);
    auto task = syncedTask(std::string("task-") + id, id);
    // Each task gets a real file on disk, so that its removal or survival can be checked there and
    // not just in the record.
    task->attachments.push_back(attachmentOf(
        std::string("f-") + id, managedFile(std::string("files/task_attachments/") + id, "abc"),
        "u/1/" + std::string(id)));
    put(task);
  }
  const DateTime now = DateTime::now();
  // Both tombstones carry version 5 and so outrank the stored lists. Both lists lose their tasks,
  // but only the shared one was taken away by somebody else.
  reply({{{"id", "shared"},
          {"deleted_at", iso(now)},
          {"updated_at", iso(now)},
          {"version", 5},
          {"shared_by_user_id", "owner-1"},
          {"sharing_role", "subscriber"}},
         {{"id", "own"}, {"deleted_at", iso(now)}, {"updated_at", iso(now)}, {"version", 5}}},
        json::array(), json::array());
  sync();

  auto shared = repository->getTask("task-shared");
  EXPECT_TRUE(shared->deletedAt);
  EXPECT_EQ(shared->attachments[0].filePath, "");
  EXPECT_FALSE(managedFileExists("files/task_attachments/shared"));
  auto own = repository->getTask("task-own");
  EXPECT_TRUE(own->deletedAt);
  // Deleting the task along with its list raises its version from 1 to 2, as a local deletion
  // does.
  EXPECT_EQ(own->version, 2);
  EXPECT_TRUE(managedFileExists("files/task_attachments/own")) << "own lists keep their files";
  // The one entry is the own list's task. The task of the revoked list is a tombstone too but is
  // not offered for restoring.
  EXPECT_EQ(repository->getDeleted().size(), 1u);
}

TEST_F(TasksSyncTest, FullResyncRemovesOnlyWhatTheServerDroppedAndWasSynced) {
  auto gone = syncedTask("gone", "l");
  gone->attachments.push_back(attachmentOf("f", managedFile("files/task_attachments/gone", "abc")));
  put(gone);
  put(syncedTask("mentioned", "l"));
  auto edited = syncedTask("edited", "l");
  // Later than syncedAt, so the task has a pending edit. It is missing from the reply just like
  // gone, yet removing it would lose that edit.
  edited->updatedAt = DateTime::now();
  put(edited);
  repository->createTask("l", "never synced", "", {});
  json mentioned = taskToSyncRow(*syncedTask("mentioned", "l"));
  reply(json::array(), json::array(), json::array({mentioned}));
  // In a full resync, absence from the reply means the server no longer has the row. Three tasks
  // remain: the mentioned one, the edited one and the one never synced.
  sync(true);

  EXPECT_FALSE(repository->getTask("gone"));
  EXPECT_FALSE(managedFileExists("files/task_attachments/gone"));
  EXPECT_TRUE(repository->getTask("mentioned"));
  EXPECT_TRUE(repository->getTask("edited"));
  EXPECT_EQ(repository->getTasksForList("l").size(), 3u);
}

TEST_F(TasksSyncTest, AttachmentsUploadBeforeTheirRowGoesOut) {
  // The first round uploads through a signed address, the second through the multipart route. File
  // names include the task id, which keeps the rounds apart.
  for (bool signedRoute : {true, false}) {
    backend.clearRequests();
    auto task = repository->createTask("l", "with file", "", {});
    std::string stored = managedFile("files/task_attachments/" + task->id, "abc");
    put(editedCopy(*task, [&](TaskItem& t) {
      t.attachments.push_back(attachmentOf("file-" + task->id, stored));
    }));
    if (signedRoute) {
      // Three steps: a ticket names the address, the file is put there, and the completion call
      // confirms the storage path that ends up in the row.
      backend.on("POST", "/api/sync/files/upload-ticket",
                 ScriptedResponse::json(
                     {{"url", backend.url("storage/o?sig=s")}, {"storage_path", "u/1/signed"}}));
      backend.on("PUT", "/storage/o", ScriptedResponse::text("", 200));
      backend.on("POST", "/api/sync/files/upload-complete",
                 ScriptedResponse::json({{"storage_path", "u/1/signed"}, {"file_hash", "h"}}));
    } else {
      // A 404 for the ticket sends the repository on to the multipart upload instead of failing
      // the sync.
      backend.on("POST", "/api/sync/files/upload-ticket",
                 ScriptedResponse::json({{"message", "notFound"}}, 404));
      backend.on("POST", "/api/sync/files/upload",
                 ScriptedResponse::json({{"storage_path", "u/1/multi"}, {"file_size", 3}}));
    }
    reply(json::array(), json::array(), json::array());
    sync();

    const std::string expected = signedRoute ? "u/1/signed" : "u/1/multi";
    json sentFile = sentBody()["tasks"][0]["attachments"][0];
    EXPECT_EQ(sentFile["file_path"], expected);
    // The length of abc. Neither reply of the signed route mentions a size.
    EXPECT_EQ(sentFile["file_size"], 3);
    EXPECT_EQ(sentBody().dump().find(stored), std::string::npos) << "local paths stay here";
    auto after = repository->getTask(task->id);
    EXPECT_EQ(after->attachments[0].storagePath, expected);
    EXPECT_EQ(after->attachments[0].filePath, stored);
    EXPECT_EQ(after->version, task->version) << "the upload is no edit";
    // Leaves nothing pending behind. Otherwise this task would go out again in the next round and
    // could take the first place in the tasks, where the checks look.
    repository->deleteTask(task->id);
    put(editedCopy(*repository->getTask(task->id), [](TaskItem& t) { t.syncedAt = t.updatedAt; }));
  }
}

TEST_F(TasksSyncTest, AnEditMadeDuringTheUploadIsKept) {
  auto task = repository->createTask("l", "before", "", {});
  std::string stored = managedFile("files/task_attachments/t", "abc");
  put(editedCopy(*task, [&](TaskItem& t) { t.attachments.push_back(attachmentOf("f", stored)); }));
  // Holds all that the idle callback needs, since g_idle_add takes a plain function and one
  // pointer. It lives on the test's stack, which outlasts the sync that triggers the callback.
  struct Edit {
    TasksSyncTest* test;
    std::string id;
    std::promise<void> done;
  } edit{this, task->id, {}};
  backend.on("POST", "/api/sync/files/upload-ticket",
             ScriptedResponse::json({{"message", "notFound"}}, 404));
  backend.on("POST", "/api/sync/files/upload", [&](const RecordedRequest&) {
    // The user renames the task on the UI thread while the file is on its way.
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto* e = static_cast<Edit*>(data);
          auto current = e->test->repository->getTask(e->id);
          e->test->put(touchedCopy(*current, [](TaskItem& t) { t.text = "during"; }));
          e->done.set_value();
          // Makes the callback run once. A second run would set the promise again, which throws.
          return G_SOURCE_REMOVE;
        },
        &edit);
    // Holds back the upload's answer until the rename is stored, so the edit surely falls within
    // the upload. The limit of five seconds keeps a stuck main loop from hanging the test.
    edit.done.get_future().wait_for(5s);
    return ScriptedResponse::json({{"storage_path", "u/1/f"}});
  });
  reply(json::array(), json::array(), json::array());
  sync();

  auto after = repository->getTask(task->id);
  // The upload's result must be merged into the task as it is now, not into the copy taken before
  // the upload. Both the new text and the storage path survive, and the row sent afterwards has
  // the new text.
  EXPECT_EQ(after->text, "during");
  EXPECT_EQ(after->attachments[0].storagePath, "u/1/f");
  EXPECT_EQ(sentBody()["tasks"][0]["text"], "during");
}

TEST_F(TasksSyncTest, ARowThatLostItsUploadMakesTheTaskPendingAgain) {
  auto task = syncedTask("t", "l");
  std::string stored = managedFile("files/task_attachments/t", "abc");
  task->attachments.push_back(attachmentOf("f", stored));
  put(task);
  json row = taskToSyncRow(*task);
  // Above the local version, so the row is applied. It was built from a task whose file has no
  // storage path.
  row["version"] = 2;
  reply(json::array(), json::array(), json::array({row}));
  sync();
  auto after = repository->getTask("t");
  EXPECT_EQ(after->attachments[0].filePath, stored) << "an empty server path keeps the local one";
  // The row has just been applied, yet the file still exists only on this device. The task has to
  // count as pending so that a later sync uploads it.
  EXPECT_TRUE(hasPendingSync(*after));
}

}  // namespace
}  // namespace quorvel::testing::tasks_sync_test
