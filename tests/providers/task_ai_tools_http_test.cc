/*
 * Runs the AI task tools against a scripted backend and checks three things after a run: the
 * outcome handed back, the slot for a pending change, and the tasks in the store. A run first asks
 * whether the pending slot refuses the tool and only then awaits the tool with a context whose
 * callbacks read the fixture's session, goal and visibility at call time. Tools that change tasks
 * leave a pending change behind, and undoing it has to bring the stored tasks back. The last test
 * skips the backend and calls the rewrite on the target directly to pin down how subtasks merge.
 */
#include "app/providers/ai/task_ai_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/providers/ai/tasks_provider_ai_target.h"
#include "app/repositories/tasks/task_sync_rows.h"
#include "tests/providers/tasks_provider_fixture.h"

namespace quorvel::testing {
namespace {

using json = nlohmann::json;
using Kind = TaskAiOutcome::Kind;
using namespace std::chrono_literals;

// The tools on the tasks holder, its store and the assistant on the fake backend.
class TaskAiToolsTest : public TasksProviderTest {
 public:
  // The list and its two tasks go into the repository before start(), so the holder finds them
  // when it initializes. No default list is asked for, which leaves "Trip" as the list the tools
  // work on once it is selected.
  void SetUp() override {
    TasksProviderTest::SetUp();
    target = std::make_unique<TasksProviderAiTarget>(*holder);
    list = repo().createList(1, "Trip");
    repo().createTask(list->id, "Book flights", "", {});
    repo().createTask(list->id, "Pack", "", {});
    start(false);
    holder->selectList(list->id);
  }

  // Each callback captures this, so a context must not outlive the test object. isShown may change
  // its answer in the middle of a run, which the abandoned-request test relies on.
  TaskAiToolsContext context() {
    TaskAiToolsContext c;
    c.tasks = target.get();
    c.pending = &pending;
    c.catalog = &catalog;
    c.requestContext = [this] { return session; };
    c.makeRepository = [this] {
      return std::make_unique<AiRepository>(std::make_unique<BackendApiService>(backend.url("")));
    };
    // Counts the prompts, so a test can tell a tool that stopped before asking from one that
    // stopped after.
    c.askGoal = [this]() -> Task<std::optional<std::string>> {
      ++goalsAsked;
      co_return goal;
    };
    c.isShown = [this] { return shown; };
    return c;
  }
  // A refused tool returns here without a context being built, so neither the goal prompt nor the
  // backend is touched.
  TaskAiOutcome run(TaskAiTool tool) {
    if (auto refused = refuseTaskAiTool(tool, pending, catalog.l10n())) return *refused;
    return awaitTask(runTaskAiTool(tool, context()));
  }
  std::vector<std::string> liveTexts() {
    std::vector<std::string> texts;
    for (const auto& task : repo().getTasksForList(list->id)) texts.push_back(task->text);
    return texts;
  }

  CatalogHolder catalog{"en"};
  AiPendingChangeProvider pending;
  std::unique_ptr<TasksProviderAiTarget> target;
  TaskListPtr list;
  std::optional<AiRequestContext> session = AiRequestContext{"tok", "Bearer", "me@example.com"};
  std::optional<std::string> goal = " Plan the trip ";
  int goalsAsked = 0;
  bool shown = true;
};

TEST_F(TaskAiToolsTest, GeneratedTasksLandInTheListAndUndoRemovesExactlyThem) {
  backend.on(
      "POST", "/api/ai/tasks/generate",
      ScriptedResponse::json(
          {{"tasks",
            json::array({{{"text", "Renew passport"},
                          {"notes", "before May"},
                          {"subtasks", json::array({{{"text", "Photos"}}, {{"text", "Form"}}})}},
                         {{"text", "Buy adapter"}},
                         {{"text", "Check in"}}})}}));
  const std::vector<std::string> before = liveTexts();

  // The default outcome means there is nothing to show for the tool itself; the user learns of the
  // result from the pending change.
  EXPECT_EQ(run(TaskAiTool::generateTasks), TaskAiOutcome{});
  EXPECT_EQ(backend.requestsTo("/api/ai/tasks/generate").back().json()["prompt"], "Plan the trip");
  std::vector<std::string> after = liveTexts();
  EXPECT_EQ(after.size(), 5u);
  const auto tasks = repo().getTasksForList(list->id);
  auto created = *std::find_if(tasks.begin(), tasks.end(),
                               [](const TaskPtr& t) { return t->text == "Renew passport"; });
  EXPECT_EQ(created->notes, "before May");
  ASSERT_EQ(created->subtasks.size(), 2u);
  EXPECT_EQ(created->subtasks[1].text, "Form");
  EXPECT_EQ(created->subtasks[1].sortOrder, 1);
  EXPECT_FALSE(created->projectId);
  ASSERT_TRUE(pending.pendingChange());
  EXPECT_EQ(pending.pendingChange()->message,
            "AI added 3 tasks. Accept to keep them or Undo to remove them.");

  // A second change-making tool waits for this one; the summaries do not.
  EXPECT_EQ(run(TaskAiTool::rewriteList).text, catalog.l10n().aiTaskChangesResolveFirst());
  EXPECT_EQ(run(TaskAiTool::generateTasks).kind, Kind::snack);
  backend.on("POST", "/api/ai/tasks/summarize-list", ScriptedResponse::json({{"summary", "Go"}}));
  EXPECT_EQ(run(TaskAiTool::summarizeList), (TaskAiOutcome{Kind::resultDialog, "Go"}));

  awaitTask(pending.undo());
  EXPECT_EQ(liveTexts(), before);
  EXPECT_FALSE(pending.isTaken());
}

TEST_F(TaskAiToolsTest, RewriteUndoRestoresTheListAndWinsOverTheSyncedRewrite) {
  auto first = repo().getTasksForList(list->id)[0];
  TaskCopyOptions withSubtasks;
  std::vector<TaskSubtask> subtasks;
  for (std::string id : {"s0", "s1", "s2"}) {
    TaskSubtask subtask;
    subtask.id = id;
    subtask.text = "sub " + id;
    subtask.sortOrder = static_cast<int64_t>(subtasks.size());
    subtasks.push_back(subtask);
  }
  withSubtasks.subtasks = subtasks;
  withSubtasks.notes = "keep me";
  awaitTask(holder->updateTask(first->copyWith(withSubtasks)));
  // Taken after the edit, so the undo is measured against the subtasks and notes just added and
  // not against the bare task.
  const std::vector<TaskPtr> snapshot = repo().getTasksForList(list->id);
  const std::string a = snapshot[0]->id, b = snapshot[1]->id;

  // The answer swaps the two tasks, gives b notes but a none, leaves out subtask s1, and names a
  // subtask and a task that don't exist. The latter two must be passed over.
  backend.on(
      "POST", "/api/ai/tasks/rewrite-list",
      ScriptedResponse::json(
          {{"tasks", json::array({{{"id", b}, {"text", "Pack light"}, {"notes", "one bag"}},
                                  {{"id", a},
                                   {"text", "Book cheap flights"},
                                   {"subtasks", json::array({{{"id", "s2"}, {"text", "C"}},
                                                             {{"id", "x"}, {"text", "X"}},
                                                             {{"id", "s0"}, {"text", "A"}}})}},
                                  {{"id", "unknown"}, {"text", "ignored"}}})}}));
  EXPECT_EQ(run(TaskAiTool::rewriteList), TaskAiOutcome{});
  ASSERT_TRUE(pending.pendingChange());
  // The message counts the three entries of the answer, the unknown id among them; two stored
  // tasks change.
  EXPECT_EQ(pending.pendingChange()->message,
            "AI updated 3 tasks. Accept to keep the changes or Undo to restore the previous list.");
  auto rewrittenA = repo().getTask(a);
  auto rewrittenB = repo().getTask(b);
  EXPECT_EQ(rewrittenB->text, "Pack light");
  EXPECT_EQ(rewrittenB->sortOrder, 0);
  EXPECT_EQ(rewrittenA->sortOrder, 1);
  EXPECT_EQ(rewrittenA->notes, "keep me");  // no notes in the answer keep the old ones
  std::vector<std::pair<std::string, int64_t>> order;
  for (const auto& s : rewrittenA->subtasks) order.emplace_back(s.text, s.sortOrder);
  // C and A take their index in the answer, 0 and 2, as the unknown x held index 1. The omitted s1
  // follows with its old text and gets 2, its place in the merged list.
  EXPECT_EQ(order,
            (std::vector<std::pair<std::string, int64_t>>{{"C", 0}, {"A", 2}, {"sub s1", 2}}));

  // The rewrite syncs: the server now holds it.
  auto serverRow = [](const TaskPtr& task) { return json::parse(dumpJson(taskToSyncRow(*task))); };
  const json syncedRewrite = json::array({serverRow(rewrittenA), serverRow(rewrittenB)});
  // This reply stays scripted for the rest of the test, so the second exchange gets the same
  // rewritten rows again, now out of date.
  backend.on("POST", "/api/sync/tasks",
             ScriptedResponse::json({{"cursor", "2024-01-01T00:00:00.000Z"},
                                     {"lists", json::array()},
                                     {"tags", json::array()},
                                     {"tasks", syncedRewrite}}));
  awaitTask(repo().synchronize("tok", std::nullopt, false, nullptr));

  time.advance(1s);
  awaitTask(pending.undo());
  for (const TaskPtr& saved : snapshot) {
    auto restored = repo().getTask(saved->id);
    EXPECT_EQ(restored->text, saved->text);
    EXPECT_EQ(restored->notes, saved->notes);
    EXPECT_EQ(restored->subtasks, saved->subtasks);
    EXPECT_EQ(restored->sortOrder, saved->sortOrder);
  }
  // A higher version is what lets the restored row win; with the snapshot's old version the
  // server's copy of the rewrite would count as newer.
  EXPECT_GT(repo().getTask(a)->version, rewrittenA->version);

  // The next pass sends the restored wording and a late echo of the rewrite does not undo it.
  time.advance(1s);
  awaitTask(repo().synchronize("tok", std::nullopt, false, nullptr));
  json sent = backend.requestsTo("/api/sync/tasks").back().json();
  std::vector<std::string> sentTexts;
  for (const auto& row : sent["tasks"]) sentTexts.push_back(row["text"]);
  std::sort(sentTexts.begin(), sentTexts.end());
  EXPECT_EQ(sentTexts, (std::vector<std::string>{"Book flights", "Pack"}));
  EXPECT_EQ(repo().getTask(a)->text, "Book flights");
  EXPECT_EQ(repo().getTask(b)->text, "Pack");
}

TEST_F(TaskAiToolsTest, ToolsThatStopEarlySayWhyAndChangeNothing) {
  const std::vector<std::string> before = liveTexts();
  struct Case {
    std::string name;
    std::function<void()> arrange;
    TaskAiTool tool;
    TaskAiOutcome outcome;
  };
  const AppLocalizations& l10n = catalog.l10n();
  // The two tasks from SetUp have no due date, which is why the first case needs no arranging. The
  // signed-out cases keep a filled list selected, so the missing session is the sole reason to
  // stop.
  const std::vector<Case> cases = {
      {"nothing due", [] {}, TaskAiTool::summarizeDueToday, {Kind::snack, l10n.dueTodayEmpty()}},
      {"no list",
       [&] { holder->selectList(std::nullopt); },
       TaskAiTool::summarizeList,
       {Kind::snack, l10n.aiToolsNoListSelected()}},
      {"no list",
       [&] { holder->selectList(std::nullopt); },
       TaskAiTool::rewriteList,
       {Kind::snack, l10n.aiToolsNoListSelected()}},
      {"no list",
       [&] { holder->selectList(std::nullopt); },
       TaskAiTool::generateTasks,
       {Kind::snack, l10n.aiToolsNoListSelected()}},
      {"empty list",
       [&] { holder->selectList(holder->createList("Empty")->id); },
       TaskAiTool::rewriteList,
       {Kind::snack, l10n.aiNoTasksInList()}},
      {"signed out",
       [&] { session.reset(); },
       TaskAiTool::rewriteList,
       {Kind::resultDialog, l10n.accountSubscriptionSignInRequired()}},
      {"signed out",
       [&] { session.reset(); },
       TaskAiTool::generateTasks,
       {Kind::resultDialog, l10n.accountSubscriptionSignInRequired()}},
      {"no goal", [&] { goal = "   "; }, TaskAiTool::generateTasks, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    holder->selectList(list->id);
    session = AiRequestContext{"tok", "Bearer", "me@example.com"};
    goal = "goal";
    c.arrange();
    EXPECT_EQ(run(c.tool), c.outcome);
    EXPECT_FALSE(pending.isTaken());
  }
  // Zero requests proves that each of these checks comes before the network call.
  EXPECT_EQ(backend.requestCount(), 0u);
  // The two prompts come from the signed-out and the blank-goal cases of generateTasks; without a
  // list it stops before asking.
  EXPECT_EQ(goalsAsked, 2);  // signed out, the goal is still asked first
  EXPECT_EQ(liveTexts(), before);
}

TEST_F(TaskAiToolsTest, FailedOrAbandonedRequestsFreeTheSlotAndChangeNothing) {
  const std::vector<std::string> before = liveTexts();
  // A string, and below it an object, where an array of tasks is expected: both must be reported
  // as an invalid response rather than read as an empty answer.
  backend.on("POST", "/api/ai/tasks/generate", ScriptedResponse::json({{"tasks", "many"}}));
  backend.on("POST", "/api/ai/tasks/rewrite-list",
             ScriptedResponse::json({{"tasks", {{"id", 1}}}}));
  for (TaskAiTool tool : {TaskAiTool::generateTasks, TaskAiTool::rewriteList}) {
    EXPECT_EQ(run(tool),
              (TaskAiOutcome{Kind::resultDialog, catalog.l10n().invalidBackendResponse()}));
    EXPECT_FALSE(pending.isTaken());
  }

  // The dialog was dismissed while the request ran: the answer is dropped.
  backend.on("POST", "/api/ai/tasks/generate",
             ScriptedResponse::json({{"tasks", json::array({{{"text", "A"}}})}}));
  auto context = this->context();
  // The repository is built after the tool has started and before the answer is in, so hiding the
  // dialog here imitates a dismissal during the request. The scripted answer is valid, so the
  // dismissal alone explains why no task appears.
  context.makeRepository = [this] {
    shown = false;
    return std::make_unique<AiRepository>(std::make_unique<BackendApiService>(backend.url("")));
  };
  EXPECT_EQ(awaitTask(runTaskAiTool(TaskAiTool::generateTasks, context)), TaskAiOutcome{});
  EXPECT_FALSE(pending.isTaken());
  EXPECT_EQ(liveTexts(), before);
}

TEST_F(TaskAiToolsTest, AnUnansweredCardGoesAfterSixtySecondsAndTheTasksStay) {
  backend.on("POST", "/api/ai/tasks/generate",
             ScriptedResponse::json({{"tasks", json::array({{{"text", "A"}}})}}));
  run(TaskAiTool::generateTasks);
  ASSERT_TRUE(pending.pendingChange());
  // The card expires on the fake clock, with no real waiting. Expiry counts as keeping the change:
  // two tasks plus the generated one make three.
  time.advance(60s);
  EXPECT_FALSE(pending.isTaken());
  EXPECT_EQ(liveTexts().size(), 3u);
}

TEST_F(TaskAiToolsTest, RewrittenSubtasksAreReorderedNeverAddedOrRemoved) {
  auto subtask = [](std::string id, bool deleted = false) {
    TaskSubtask s;
    s.id = std::move(id);
    s.text = "old " + s.id;
    if (deleted) s.deletedAt = DateTime::utc(2023);
    return s;
  };
  auto withSubtasks = [&](const TaskPtr& task, std::vector<TaskSubtask> subtasks) {
    TaskCopyOptions options;
    options.subtasks = std::move(subtasks);
    awaitTask(repo().updateTask(task->copyWith(options)));
    return repo().getTask(task->id);
  };
  auto rewrite = [&](const TaskPtr& task, std::vector<AiRewrittenSubtask> subtasks) {
    awaitTask(target->applyAiRewrite({task}, {{task->id, task->text, std::nullopt, subtasks}}));
    return repo().getTask(task->id)->subtasks;
  };
  const auto tasks = repo().getTasksForList(list->id);
  time.advance(1s);
  // The fake clock stands still from here on, so a subtask touched by the merge must carry exactly
  // this time.
  const DateTime now = DateTime::now();

  // The answer gives c index 0, the unknown x index 1, a index 2, and c once more, which is
  // ignored since its first mention wins. The live b was left out and follows at 2; the deleted
  // one goes last, untouched.
  auto merged = rewrite(
      withSubtasks(tasks[0], {subtask("a"), subtask("gone", true), subtask("b"), subtask("c")}),
      {{"c", "C"}, {"x", "X"}, {"a", "A"}, {"c", "again"}});
  std::vector<std::tuple<std::string, std::string, int64_t>> shape;
  for (const auto& s : merged) shape.emplace_back(s.id, s.text, s.sortOrder);
  EXPECT_EQ(shape, (std::vector<std::tuple<std::string, std::string, int64_t>>{
                       {"c", "C", 0}, {"a", "A", 2}, {"b", "old b", 2}, {"gone", "old gone", 0}}));
  EXPECT_EQ(merged[0].updatedAt, now);

  // With no live subtask there is nothing to merge: even an entry naming the deleted one must
  // leave the list exactly as it was.
  const TaskPtr onlyDeleted = withSubtasks(tasks[1], {subtask("gone", true)});
  EXPECT_EQ(rewrite(onlyDeleted, {{"gone", "G"}}), onlyDeleted->subtasks);
}

}  // namespace
}  // namespace quorvel::testing
