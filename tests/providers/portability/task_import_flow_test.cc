/*
 * Runs runTaskImport against an in-memory target and checks where tasks land, what a failure
 * leaves behind and how progress is reported. The target resolves or creates lists by id, stores
 * batches of placed tasks and is told to settle when the import is over. FakeTarget counts these
 * calls and can refuse a chosen task or list, or work slowly. awaitTask waits for the outcome, and
 * the last test relies on the main loop running other work meanwhile.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/common/text/unicode_text.h"
#include "app/providers/portability/task_import_flow.h"
#include "tests/support/await_task.h"

namespace quorvel::testing {
namespace {

// Lists by name, the tasks each received; the n-th task or the list named `failingList` fails.
class FakeTarget final : public TaskImportTarget {
 public:
  std::vector<std::shared_ptr<const TaskList>> lists() const override { return lists_; }
  // A refusal throws before the list is added, so it leaves no trace. Lists the import makes are
  // noted in created, while those a test sets up through addList are not, which keeps the two
  // apart.
  std::string createList(const std::string& name) override {
    if (name == failingList) throw std::runtime_error("list refused");
    addList(name);
    created.push_back(name);
    return lists_.back()->id;
  }
  // Returns how many tasks of the batch were stored. A failure is told by a count below the batch
  // size, not by an exception, and the tasks after the failing one are not tried.
  size_t createTasks(std::vector<PlacedImport> tasks) override {
    ++batches;
    size_t stored = 0;
    for (const PlacedImport& task : tasks) {
      if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      // calls is raised before the comparison and runs on across batches, so it includes the
      // failing task, and a failAt of 0 matches none.
      if (++calls == failAt) return stored;
      for (const auto& list : lists_) {
        if (list->id == task.listId) placed[list->name].push_back(task.task.title);
      }
      ++stored;
    }
    return stored;
  }
  void settle() override {
    // Remembers how many tasks had been tried by then, so a test can tell whether settling came
    // after the last of them. It stays at -1 if settle() is not called.
    settledAfter = calls;
    ++settles;
  }
  void addList(const std::string& name) {
    auto list = std::make_shared<TaskList>();
    // Lists are never removed, so the current size gives a fresh id: id-0, id-1 and so on.
    list->id = "id-" + std::to_string(lists_.size());
    list->name = name;
    lists_.push_back(list);
  }

  int failAt = 0;
  // No list in these tests has this name, so createList refuses nothing until a test sets another.
  std::string failingList = "\x01";
  int calls = 0;
  int batches = 0;
  int settledAfter = -1;
  int settles = 0;
  bool slow = false;
  std::vector<std::string> created;
  std::map<std::string, std::vector<std::string>> placed;

 private:
  std::vector<std::shared_ptr<const TaskList>> lists_;
};

ImportedTask task(std::string title, std::optional<std::string> list = std::nullopt) {
  ImportedTask made;
  made.title = std::move(title);
  made.listName = std::move(list);
  return made;
}

ImportedTasks tasksOf(const std::vector<ImportedTask>& tasks) {
  ImportedTasks kept;
  for (const ImportedTask& task : tasks) kept.push_back(task);
  return kept;
}

// Two spellings of one list, a second list, a task without a list and one whose list name is
// blank. The last two count as having no list.
ImportedTasks fileTasks() {
  return tasksOf(
      {task("a", "Work"), task("b", "work "), task("c", "Home"), task("d"), task("e", "  ")});
}

TEST(TaskImportFlowTest, SourceLabels) {
  EXPECT_EQ(importSourceLabel(TaskImportSource::todoist, "Imported"), "Todoist");
  EXPECT_EQ(importSourceLabel(TaskImportSource::genericCsv, "Imported"), "Imported");
  EXPECT_EQ(importSourceLabel(TaskImportSource::unknown, "Imported"), "Imported");
}

TEST(TaskImportFlowTest, TasksGoToTheirListsOrToTheSourcesList) {
  struct Case {
    const char* what;
    bool keepLists;
    std::vector<std::string> created;
    std::map<std::string, std::vector<std::string>> placed;
  };
  // With lists kept, a and b join the existing WORK, c needs a new Home, and d and e go to the
  // list of the source. With the box cleared all five go there and no list is created.
  const std::vector<Case> cases = {
      // "work" exists in another case; "Todoist" is found in any letter case.
      {"lists kept",
       true,
       {"Home"},
       {{"WORK", {"a", "b"}}, {"Home", {"c"}}, {"todoist", {"d", "e"}}}},
      {"box cleared", false, {}, {{"todoist", {"a", "b", "c", "d", "e"}}}},
  };
  for (const Case& c : cases) {
    auto target = std::make_shared<FakeTarget>();
    target->addList("WORK");
    target->addList(" todoist ");
    TaskImportOutcome outcome = awaitTask(runTaskImport(
        target, fileTasks(), ImportDestination{c.keepLists, std::nullopt}, "Todoist", "Inbox"));
    EXPECT_EQ(outcome.created, 5) << c.what;
    EXPECT_FALSE(outcome.stopped) << c.what;
    EXPECT_EQ(target->created, c.created) << c.what;
    // The target's list is stored with spaces around its name, so the names are trimmed before
    // they are compared with the expected ones.
    std::map<std::string, std::vector<std::string>> placed;
    for (auto& [name, titles] : target->placed) placed[std::string(trimUnicode(name))] = titles;
    EXPECT_EQ(placed, c.placed) << c.what;
  }
}

TEST(TaskImportFlowTest, AFileWithoutListsGetsANewListNamedAfterTheSource) {
  auto target = std::make_shared<FakeTarget>();
  std::vector<int64_t> counts;
  TaskImportOutcome outcome =
      awaitTask(runTaskImport(target, tasksOf({task("a"), task("b")}), ImportDestination{}, "",
                              "Inbox", [&counts](int64_t created) { counts.push_back(created); }));
  EXPECT_EQ(outcome.created, 2);
  EXPECT_EQ(target->created, (std::vector<std::string>{"Inbox"}));
  // The callback gets the number of tasks created so far, and it runs once here, after both tasks
  // are stored.
  EXPECT_EQ(counts, (std::vector<int64_t>{2}));
}

TEST(TaskImportFlowTest, TheFirstFailureStopsAndKeepsWhatWasCreated) {
  struct Case {
    int failAt;
    std::string failingList;
    int64_t created;
  };
  // Failing on the fourth task keeps a, b and c; failing on the first keeps none. When Home is
  // refused, a and b are already stored, and the exception from createList ends in a stopped
  // outcome instead of reaching the caller.
  const std::vector<Case> cases = {{4, "\x01", 3}, {1, "\x01", 0}, {0, "Home", 2}};
  for (const Case& c : cases) {
    auto target = std::make_shared<FakeTarget>();
    target->failAt = c.failAt;
    target->failingList = c.failingList;
    TaskImportOutcome outcome = awaitTask(runTaskImport(
        target, fileTasks(), ImportDestination{true, std::nullopt}, "Todoist", "Inbox"));
    EXPECT_TRUE(outcome.stopped) << c.failAt << c.failingList;
    EXPECT_EQ(outcome.created, c.created) << c.failAt << c.failingList;
    EXPECT_EQ(target->settledAfter, target->calls) << "what was created is shown";
  }
}

// Showing what was created reloads every task stored: a long import (above half a second here)
// does it once, at the end, whatever the tasks already stored.
TEST(TaskImportFlowTest, ALongImportLetsTheLoopRunAndShowsEverythingAtTheEnd) {
  auto target = std::make_shared<FakeTarget>();
  target->slow = true;
  // At 2 ms or more per task, 300 tasks take at least 600 ms, long enough for the import to give
  // way to the loop on the way.
  ImportedTasks tasks = tasksOf(std::vector<ImportedTask>(300, task("t", "Work")));
  int64_t created = 0;
  int64_t createdWhenIdle = -1;
  // The GLib callback is a plain function and cannot capture, so it gets pointers to both counters
  // through its data argument. This object has to outlive the queued callback.
  struct Seen {
    int64_t* created;
    int64_t* createdWhenIdle;
  } seen{&created, &createdWhenIdle};
  // Idle work queued before the import runs while it is still going.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* s = static_cast<Seen*>(data);
        *s->createdWhenIdle = *s->created;
        return G_SOURCE_REMOVE;
      },
      &seen, nullptr);
  TaskImportOutcome outcome =
      awaitTask(runTaskImport(target, std::move(tasks), ImportDestination{true, std::nullopt},
                              "Todoist", "Inbox", [&created](int64_t n) { created = n; }));
  EXPECT_EQ(outcome.created, 300);
  // A value of -1 would mean the idle callback had not run and 0 that it ran before any progress
  // was reported; 300 would mean it had to wait for the whole import.
  EXPECT_GT(createdWhenIdle, 0);
  EXPECT_LT(createdWhenIdle, 300);
  EXPECT_EQ(target->settledAfter, 300);
  EXPECT_EQ(target->settles, 1);
}

}  // namespace
}  // namespace quorvel::testing
