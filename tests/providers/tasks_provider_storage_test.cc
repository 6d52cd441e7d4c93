/*
 * Covers the tasks holder on the local store with no server replies: start-up and wipe, the scopes
 * and filters that choose the shown tasks, sort orders, completion and blocking, and the edits
 * that write new versions. Tests often write straight to the repository through add() or edit(),
 * which do not reload the holder, so reloadFromRepository() follows where its view matters. A fake
 * clock drives what depends on time, and many checks compare versions or notification counts to
 * prove that a step wrote, or left alone, what it should.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "app/l10n/app_localizations.h"
#include "app/models/copy_rules.h"
#include "app/repositories/view_preferences.h"
#include "tests/providers/tasks_provider_fixture.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// ---- Start, selection and the wipe

TEST_F(TasksProviderTest, StartRestoresTheViewAndKeepsAListSelected) {
  // No sort order has this name, so start-up falls back to manual. The layout and the completed
  // flag are valid and must come back.
  preferences.setString(kTasksSortOrderKey, "byMood");
  preferences.setString(kTasksViewLayoutKey, "board");
  preferences.setBool(kTasksShowCompletedKey, false);
  start();
  EXPECT_EQ(holder->sortOrder(), TaskSortOrder::manual);
  EXPECT_EQ(holder->viewLayout(), TaskViewLayout::board);
  EXPECT_FALSE(holder->showCompleted());
  // A signed-out start fills an empty store with the inbox list and selects it.
  ASSERT_EQ(holder->lists().size(), 1u);
  EXPECT_EQ(holder->lists()[0]->name, defaultInboxListName());
  EXPECT_EQ(holder->lists()[0]->colorValue, TasksProvider::kDefaultListColor);
  EXPECT_EQ(holder->selectedListId(), holder->lists()[0]->id);
  EXPECT_EQ(preferences.getString(kTasksSelectedListKey), holder->lists()[0]->id);

  // The stored selection comes back; deleting or archiving it selects the first list left, and
  // deleting the last list creates a new inbox.
  auto work = holder->createList("Work");
  auto home = holder->createList("Home");
  holder->selectList(home->id);
  // A second holder on the same store and preferences stands in for an app restart.
  TasksProvider again(std::make_unique<TasksRepository>(*store, *files), &preferences,
                      std::make_unique<SyncedFileAccess>(*files));
  awaitTask(again.init());
  EXPECT_EQ(again.selectedListId(), home->id);
  holder->setListArchived(home->id, true);
  EXPECT_EQ(holder->selectedListId(), holder->lists()[0]->id);
  holder->selectList(work->id);
  holder->deleteList(work->id);
  EXPECT_EQ(holder->selectedListId(), holder->lists()[0]->id);
  // Work is deleted and Home archived, so this removes the last list shown. The archived one
  // doesn't count, and a new inbox takes its place, selected.
  holder->deleteList(holder->lists()[0]->id);
  ASSERT_EQ(holder->lists().size(), 1u);
  EXPECT_EQ(holder->lists()[0]->name, defaultInboxListName());
  EXPECT_EQ(holder->selectedListId(), holder->lists()[0]->id);
}

TEST_F(TasksProviderTest, TheSignOutWipeEmptiesAndASignedInStartWaitsForTheServer) {
  start();
  const std::string inbox = holder->lists()[0]->id;
  holder->createTask(inbox, "keep me");
  // Each setting is moved off its default first, otherwise the checks after the wipe would pass
  // without it.
  holder->setSortOrder(TaskSortOrder::alphaDesc);
  holder->setViewLayout(TaskViewLayout::cards);
  holder->toggleShowCompleted();
  holder->collapseAll();
  EXPECT_TRUE(holder->hasMeaningfulLocalData());

  notified = 0;
  awaitTask(holder->clearLocalData());
  // Emptying lists, tasks and view settings must reach listeners as one change, with no
  // half-cleared state announced in between.
  EXPECT_EQ(notified, 1);
  EXPECT_THAT(holder->lists(), IsEmpty());
  EXPECT_THAT(holder->tasks(), IsEmpty());
  EXPECT_FALSE(holder->selectedListId());
  EXPECT_EQ(holder->sortOrder(), TaskSortOrder::manual);
  EXPECT_EQ(holder->viewLayout(), TaskViewLayout::list);
  EXPECT_TRUE(holder->showCompleted());
  EXPECT_EQ(holder->subtaskExpansionSignal(), 0);
  for (auto key : {kTasksSortOrderKey, kTasksViewLayoutKey, kTasksShowCompletedKey}) {
    EXPECT_FALSE(preferences.containsKey(key)) << key;
  }
  EXPECT_FALSE(holder->hasMeaningfulLocalData());

  // The seeding of a signed-in account: no default list until a full resync finds none.
  awaitTask(holder->initLocalData({.createDefaults = false}));
  EXPECT_THAT(holder->lists(), IsEmpty());
  EXPECT_FALSE(holder->selectedListId());
}

TEST_F(TasksProviderTest, ScopesExcludeEachOtherAndTheProjectViewWins) {
  ZoneGuard zone("UTC");
  start();
  const std::string inbox = holder->lists()[0]->id;
  auto other = holder->createList("Other");
  auto tag = holder->createTag(0xFF2196F3, "tag");
  auto project = projects->createProject("P");
  // Written past the holder, hence the reload below. The filters count from the fake clock, which
  // stands on 1 January 2024, a Monday, so the task of 3 January is in this week but not today.
  add(inbox, "in inbox", {.dueDate = DateTime::local(2024, 1, 1, 18)});
  add(other->id, "tagged", {.tagIds = {tag->id}});
  add(other->id, "in project", {.dueDate = DateTime::local(2024, 1, 3), .projectId = project->id});
  holder->reloadFromRepository();

  struct Case {
    const char* what;
    std::function<void()> choose;
    std::vector<std::string> expected;
  };
  // The cases run in this order on one holder and build on each other: each choice has to clear
  // the scope left by the one before, as the project case shows by following a due filter.
  const Case cases[] = {
      {"the selected list", [&] { holder->selectList(inbox); }, {"in inbox"}},
      {"every task",
       [&] { holder->selectList(std::nullopt); },
       {"in inbox", "tagged", "in project"}},
      {"a tag filter", [&] { holder->selectTagFilter({tag->id}); }, {"tagged"}},
      {"a due filter",
       [&] { holder->selectDueDateFilter(TaskDueDateFilter::today); },
       {"in inbox"}},
      {"this week",
       [&] { holder->selectDueDateFilter(TaskDueDateFilter::thisWeek); },
       {"in inbox", "in project"}},
      {"the project, whatever came before",
       [&] { projects->selectProject(project->id); },
       {"in project"}},
      {"a list clears the project", [&] { holder->selectList(inbox); }, {"in inbox"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.choose();
    auto texts = textsOf(holder->tasks());
    std::sort(texts.begin(), texts.end());
    auto expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts, expected);
  }
  EXPECT_FALSE(projects->selectedProjectId());

  // Deleting the only tag of the filter shows every task.
  holder->selectTagFilter({tag->id});
  // An empty filter must not mean no matches: with its last tag gone the filter is cleared and the
  // three tasks of both lists return.
  holder->deleteTag(tag->id);
  EXPECT_THAT(holder->tagFilter(), IsEmpty());
  EXPECT_EQ(holder->tasks().size(), 3u);
}

TEST_F(TasksProviderTest, SortOrdersAndTheAssigneeFilter) {
  start();
  const std::string inbox = holder->lists()[0]->id;
  add(inbox, "b", {.dueDate = DateTime::local(2024, 2, 1)});
  time.advance(1s);
  add(inbox, "a");
  time.advance(1s);
  add(inbox, "C", {.dueDate = DateTime::local(2024, 1, 5)});
  time.advance(1s);
  add(inbox, "\xF0\x9F\x98\x80");  // above U+FFFF: after "a" in UTF-16 too
  holder->reloadFromRepository();

  // Tasks without a due date come last in both date directions and keep their manual order among
  // themselves. The alphabetical order goes by character code, so the capital C stands before a.
  const std::pair<TaskSortOrder, std::vector<std::string>> cases[] = {
      {TaskSortOrder::manual, {"b", "a", "C", "\xF0\x9F\x98\x80"}},
      {TaskSortOrder::dueDateAsc, {"C", "b", "a", "\xF0\x9F\x98\x80"}},
      {TaskSortOrder::dueDateDesc, {"b", "C", "a", "\xF0\x9F\x98\x80"}},
      {TaskSortOrder::alphaAsc, {"C", "a", "b", "\xF0\x9F\x98\x80"}},
      {TaskSortOrder::alphaDesc, {"\xF0\x9F\x98\x80", "b", "a", "C"}},
      {TaskSortOrder::addedAsc, {"b", "a", "C", "\xF0\x9F\x98\x80"}},
      {TaskSortOrder::addedDesc, {"\xF0\x9F\x98\x80", "C", "a", "b"}},
  };
  for (const auto& [order, expected] : cases) {
    holder->setSortOrder(order);
    EXPECT_EQ(textsOf(holder->tasks()), expected) << name(order);
    EXPECT_EQ(preferences.getString(kTasksSortOrderKey), std::string(name(order)));
  }

  // Only on a shared list with a signed-in account; any other choice turns it off.
  auto a = holder->tasks()[0];
  // The letter case differs from the bound address, which is trimmed and lowercased; the match has
  // to ignore that.
  edit(a->id, [](TaskItem& task) { task.assigneeEmail = "Me@Example.org"; });
  holder->bindAccountEmail("  ME@example.org ");
  EXPECT_EQ(holder->accountEmail(), "me@example.org");
  // The wish is remembered while the list is unshared: it has no effect yet, and sharing the list
  // turns it on without a second call.
  holder->setAssignedToMeOnly(true);
  EXPECT_FALSE(holder->assignedToMeOnly());
  holder->shareList(inbox, "friend@example.org");
  EXPECT_TRUE(holder->assignedToMeOnly());
  EXPECT_THAT(textsOf(holder->tasks()), ElementsAre(a->text));
  EXPECT_EQ(holder->activeCount(), 1u) << "counted within the same filters";
  holder->setViewLayout(TaskViewLayout::grid);
  EXPECT_FALSE(holder->assignedToMeOnly());
  holder->setAssignedToMeOnly(true);
  holder->bindAccountEmail(std::nullopt);
  EXPECT_FALSE(holder->assignedToMeOnly());
  EXPECT_EQ(holder->tasks().size(), 4u);
}

TEST_F(TasksProviderTest, DueDateRangesAndMatches) {
  ZoneGuard zone("Europe/Berlin");
  auto day = [](int month, int d) { return DateTime::local(2024, month, d); };
  // The 14th is a Sunday, the last day of a week that starts on Monday the 8th. Upper bounds are
  // the first moment no longer included, so this week ends at the 15th and next week begins there.
  const DateTime sunday = DateTime::local(2024, 1, 14, 15);
  const std::pair<TaskDueDateFilter, std::pair<DateTime, DateTime>> ranges[] = {
      {TaskDueDateFilter::today, {day(1, 14), day(1, 15)}},
      {TaskDueDateFilter::tomorrow, {day(1, 15), day(1, 16)}},
      {TaskDueDateFilter::thisWeek, {day(1, 8), day(1, 15)}},
      {TaskDueDateFilter::nextWeek, {day(1, 15), day(1, 22)}},
      {TaskDueDateFilter::thisMonth, {day(1, 1), day(2, 1)}},
      {TaskDueDateFilter::nextMonth, {day(2, 1), day(3, 1)}},
  };
  for (const auto& [filter, range] : ranges) {
    EXPECT_EQ(dueDateFilterBoundsFor(filter, sunday), range) << name(filter);
  }
  // From 31 January next month must be February; adding a month to the day itself would overshoot
  // into March.
  EXPECT_EQ(dueDateFilterBoundsFor(TaskDueDateFilter::nextMonth, DateTime::local(2024, 1, 31, 23)),
            std::make_pair(day(2, 1), day(3, 1)));

  const DateTime evening = DateTime::local(2024, 1, 14, 23, 58);
  struct Case {
    std::optional<DateTime> due;
    TaskDueDateFilter filter;
    DateTime now;
    bool expected;
  };
  // A due time at midnight stands for the whole day: the 14th is not overdue at 23:58 that day but
  // is one second into the 15th. One with a time of 23:59 isn't overdue at 23:58 and is by
  // midnight. The 15th falls on the upper bound of the week and is outside it.
  const Case cases[] = {
      {DateTime::local(2024, 1, 14, 23, 59), TaskDueDateFilter::today, evening, true},
      {DateTime::local(2024, 1, 14, 23, 59), TaskDueDateFilter::overdue, evening, false},
      {DateTime::local(2024, 1, 14, 23, 59), TaskDueDateFilter::overdue,
       DateTime::local(2024, 1, 15), true},
      {day(1, 13), TaskDueDateFilter::overdue, evening, true},
      {day(1, 14), TaskDueDateFilter::overdue, evening, false},
      {day(1, 14), TaskDueDateFilter::overdue, DateTime::local(2024, 1, 15, 0, 0, 1), true},
      {day(1, 15), TaskDueDateFilter::thisWeek, evening, false},
      {std::nullopt, TaskDueDateFilter::today, evening, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesDueDateFilterAt(c.due, c.filter, c.now), c.expected)
        << name(c.filter) << " " << (c.due ? c.due->toIso8601String() : "none");
  }

  auto l10n = *AppLocalizations::forLanguageCode("en");
  // Without a filter the label is the bare word; a range is put after it, while overdue stands
  // alone.
  EXPECT_EQ(taskDueDateFilterDisplayLabel(l10n, std::nullopt), "Due");
  EXPECT_EQ(taskDueDateFilterDisplayLabel(l10n, TaskDueDateFilter::overdue), "Overdue");
  EXPECT_EQ(taskDueDateFilterDisplayLabel(l10n, TaskDueDateFilter::thisWeek), "Due This week");
}

// ---- Completion and blocking

TEST_F(TasksProviderTest, CompletionWaitsForBlockersAndRollsRepeatingTasks) {
  ZoneGuard zone("UTC");
  start();
  const std::string inbox = holder->lists()[0]->id;
  auto blocker = add(inbox, "first");
  auto waiting =
      edit(add(inbox, "second")->id, [&](TaskItem& task) { task.blockedByTaskId = blocker->id; });
  holder->reloadFromRepository();

  EXPECT_EQ(holder->blockerFor(*waiting)->id, blocker->id);
  // A blocked toggle hands back the blocker and changes nothing; null means the toggle went
  // through.
  EXPECT_EQ(awaitTask(holder->toggleTaskCompleted(waiting))->id, blocker->id);
  EXPECT_FALSE(repo().getTask(waiting->id)->completed);

  // Completing stays among the active tasks for two seconds.
  EXPECT_EQ(awaitTask(holder->toggleTaskCompleted(blocker)), nullptr);
  EXPECT_THAT(textsOf(holder->activeTasks()), ElementsAre("first", "second"));
  EXPECT_EQ(holder->activeCount(), 2u);
  EXPECT_TRUE(repo().getTask(blocker->id)->completedAt);
  // When the two seconds are up the task moves to the completed ones without another call, and the
  // count follows.
  time.advance(2s);
  EXPECT_THAT(textsOf(holder->activeTasks()), ElementsAre("second"));
  EXPECT_THAT(textsOf(holder->completedTasks()), ElementsAre("first"));
  EXPECT_EQ(holder->activeCount(), 1u);

  // A done blocker blocks nothing; a reopened task always reopens, and leaves the set at once.
  EXPECT_EQ(holder->blockerFor(*waiting), nullptr);
  awaitTask(holder->toggleTaskCompleted(repo().getTask(waiting->id)));
  awaitTask(holder->toggleTaskCompleted(repo().getTask(blocker->id)));
  EXPECT_FALSE(repo().getTask(blocker->id)->completed);
  // The blocker is open again here, yet this goes through: an open blocker holds back completing,
  // not reopening.
  awaitTask(holder->toggleTaskCompleted(repo().getTask(waiting->id)));
  EXPECT_FALSE(repo().getTask(waiting->id)->completed);
  EXPECT_THAT(holder->recentlyCompletedIds(), IsEmpty());
  // A blocker in the trash blocks nothing.
  holder->deleteTask(blocker->id);
  EXPECT_EQ(holder->blockerFor(*repo().getTask(waiting->id)), nullptr);

  // Board states: done on a repeating dated task moves it on and keeps it todo; doing reopens a
  // done task and forgets when it was done.
  auto repeating = edit(add(inbox, "daily", {.dueDate = DateTime::local(2023, 12, 31, 8)})->id,
                        [](TaskItem& task) { task.repeat = TaskRepeatInterval::daily; });
  EXPECT_EQ(awaitTask(holder->setTaskStatus(repeating, TaskStatus::done)), nullptr);
  auto rolled = repo().getTask(repeating->id);
  EXPECT_EQ(rolled->status, TaskStatus::todo);
  EXPECT_EQ(rolled->dueDate, DateTime::local(2024, 1, 1, 8));
  EXPECT_FALSE(holder->recentlyCompletedIds().contains(repeating->id));

  awaitTask(holder->setTaskStatus(repo().getTask(waiting->id), TaskStatus::done));
  EXPECT_TRUE(repo().getTask(waiting->id)->completedAt);
  awaitTask(holder->setTaskStatus(repo().getTask(waiting->id), TaskStatus::doing));
  auto doing = repo().getTask(waiting->id);
  EXPECT_EQ(doing->status, TaskStatus::doing);
  EXPECT_FALSE(doing->completed);
  EXPECT_FALSE(doing->completedAt);
}

TEST_F(TasksProviderTest, BlockingLinksNeverCloseACycle) {
  start();
  const std::string inbox = holder->lists()[0]->id;
  std::vector<TaskPtr> chain;
  for (int i = 0; i < 150; ++i) chain.push_back(add(inbox, "t" + std::to_string(i)));
  // t(i) waits for t(i-1): a chain of 149 links from the last task back to the first.
  for (int i = 1; i < 150; ++i) {
    edit(chain[i]->id, [&](TaskItem& task) { task.blockedByTaskId = chain[i - 1]->id; });
  }
  const TaskItem& first = *chain[0];
  // The first argument is the task that would wait, the second its would-be blocker. t1 already
  // waits for t0, so letting it block t0 would close a circle; the reverse direction, t149 waiting
  // for t0, adds none.
  EXPECT_FALSE(holder->canBlock(first, first));
  EXPECT_FALSE(holder->canBlock(first, *chain[1]));
  // Only a walk along all 149 links finds t0 here, so a shorter limit on the walk would let this
  // cycle through.
  EXPECT_FALSE(holder->canBlock(first, *chain[149]));
  EXPECT_TRUE(holder->canBlock(*chain[149], first));
  EXPECT_TRUE(holder->canBlock(*chain[5], *chain[3]));

  // A loop that never passes the task ends the walk; a candidate outside the store is allowed.
  auto x = add(inbox, "x");
  auto y = add(inbox, "y");
  edit(x->id, [&](TaskItem& task) { task.blockedByTaskId = y->id; });
  edit(y->id, [&](TaskItem& task) { task.blockedByTaskId = x->id; });
  // x and y wait for each other, so a walk that stopped only at the end of a chain would never
  // finish.
  EXPECT_TRUE(holder->canBlock(first, *x));
  TaskItem stranger;
  stranger.id = "elsewhere";
  EXPECT_TRUE(holder->canBlock(first, stranger));
}

// ---- Mutations

TEST_F(TasksProviderTest, AnEditAfterAReorderKeepsTheNewOrder) {
  start();
  holder->createList("B");
  holder->reorderLists(1, 0);
  // The edit starts from the holder's own copy, so that copy has to carry the new position; a
  // stale one would put the list back at its old place.
  auto shown = holder->lists()[0];
  ASSERT_EQ(shown->name, "B");
  holder->updateList(*editedCopy(*shown, [](TaskList& list) { list.name = "Bee"; }));
  EXPECT_EQ(holder->lists()[0]->name, "Bee");
  EXPECT_EQ(repo().getList(shown->id)->sortOrder, 0);
}

TEST_F(TasksProviderTest, CreatingMovingAndReorderingTasks) {
  start();
  const std::string inbox = holder->lists()[0]->id;
  auto other = holder->createList("Other");
  auto project = projects->createProject("P");
  projects->selectProject(project->id);
  // This path takes over the project that is selected at the moment; the AI drafts and the imports
  // below stay without one.
  auto captured = holder->createTask(inbox, "captured");
  EXPECT_EQ(captured->projectId, project->id);
  auto drafts = awaitTask(
      holder->createTasksFromAiDrafts({{"draft", "notes", {"s1", "s2"}}}, holder->lists()[0]));
  ASSERT_EQ(drafts.size(), 1u);
  EXPECT_FALSE(drafts[0]->projectId);
  ASSERT_EQ(drafts[0]->subtasks.size(), 2u);
  EXPECT_EQ(drafts[0]->subtasks[1].sortOrder, 1);
  const DateTime doneAt = DateTime::local(2023, 6, 1, 12);
  auto imported = awaitTask(holder->createTaskFromImport(inbox, {.title = "old",
                                                                 .completed = true,
                                                                 .completedAt = doneAt,
                                                                 .importance = TaskImportance::high,
                                                                 .subtasks = {"x"}}));
  EXPECT_EQ(imported->completedAt, doneAt);
  EXPECT_EQ(imported->importance, TaskImportance::high);
  EXPECT_FALSE(imported->projectId);
  auto open =
      awaitTask(holder->createTaskFromImport(inbox, {.title = "open", .completedAt = doneAt}));
  // A completion time without the completed flag is dropped, so an open import doesn't carry one.
  EXPECT_FALSE(open->completedAt);
  projects->clearSelectedProject();
  holder->deleteTasksBatch({drafts[0]->id, imported->id, open->id});

  // Four live tasks in the target list: the moved task comes fifth; its own list does nothing.
  for (int i = 0; i < 4; ++i) add(other->id, "o" + std::to_string(i));
  awaitTask(holder->moveTaskToList(captured, other->id));
  // o0 to o3 hold positions 0 to 3.
  EXPECT_EQ(repo().getTask(captured->id)->sortOrder, 4);
  const int64_t version = repo().getTask(captured->id)->version;
  awaitTask(holder->moveTaskToList(repo().getTask(captured->id), other->id));
  // An unchanged version shows that moving a task to the list it is in writes nothing.
  EXPECT_EQ(repo().getTask(captured->id)->version, version);

  // The first of five dragged to gap 3 lands third; the order turns manual.
  holder->selectList(other->id);
  holder->setSortOrder(TaskSortOrder::alphaDesc);
  EXPECT_THAT(textsOf(holder->activeTasks()), ElementsAre("o3", "o2", "o1", "o0", "captured"));
  notified = 0;
  // The gap is counted before the dragged task leaves: o3 at index 0 is taken out, gap 3 becomes
  // index 2, and it lands behind o1. The starting point is the order shown, so the alphabetical
  // order becomes the manual one.
  holder->reorderTasks(0, 3);
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(holder->sortOrder(), TaskSortOrder::manual);
  EXPECT_EQ(preferences.getString(kTasksSortOrderKey), "manual");
  EXPECT_THAT(textsOf(holder->activeTasks()), ElementsAre("o2", "o1", "o3", "o0", "captured"));
  EXPECT_EQ(repo().getTask(holder->activeTasks()[2]->id)->sortOrder, 2);
}

// The undo of AI-made tasks: a task the user deleted meanwhile keeps its own deletion (its time
// and version, so it neither moves in the trash nor goes to the server again); a purged one is
// passed over.
TEST_F(TasksProviderTest, ABatchDeleteSkipsTasksDeletedOrPurgedMeanwhile) {
  start();
  auto made = awaitTask(holder->createTasksFromAiDrafts(
      {{"first", "", {}}, {"second", "", {}}, {"third", "", {}}}, holder->lists()[0]));
  ASSERT_EQ(made.size(), 3u);
  holder->deleteTask(made[0]->id);
  const TaskPtr deletedMeanwhile = repo().getTask(made[0]->id);
  holder->deleteTask(made[1]->id);
  ASSERT_TRUE(repo().purgeDeleted(made[1]->id));

  notified = 0;
  holder->deleteTasksBatch({made[0]->id, made[1]->id, made[2]->id});
  EXPECT_EQ(notified, 1);
  const TaskPtr kept = repo().getTask(made[0]->id);
  EXPECT_EQ(kept->version, deletedMeanwhile->version);
  EXPECT_EQ(kept->deletedAt, deletedMeanwhile->deletedAt);
  EXPECT_EQ(kept->updatedAt, deletedMeanwhile->updatedAt);
  EXPECT_FALSE(repo().getTask(made[1]->id));
  EXPECT_TRUE(repo().getTask(made[2]->id)->deletedAt);
  EXPECT_THAT(holder->tasks(), IsEmpty());

  // Nothing left to delete: nothing written, nobody told.
  const int64_t version = repo().getTask(made[2]->id)->version;
  holder->deleteTasksBatch({made[1]->id, made[2]->id});
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(repo().getTask(made[2]->id)->version, version);
}

TEST_F(TasksProviderTest, AnAiRewriteMergesSubtasksAndItsUndoWritesNewVersions) {
  start();
  const std::string inbox = holder->lists()[0]->id;
  auto make = [](std::string id, std::optional<DateTime> deleted = std::nullopt) {
    TaskSubtask subtask;
    subtask.id = subtask.text = std::move(id);
    subtask.deletedAt = deleted;
    return subtask;
  };
  auto task = edit(add(inbox, "task")->id, [&](TaskItem& t) {
    t.notes = "old notes";
    t.subtasks = {make("a"), make("b"), make("c"), make("gone", DateTime::now())};
  });
  auto bare = edit(add(inbox, "bare")->id,
                   [&](TaskItem& t) { t.subtasks = {make("dead", DateTime::now())}; });
  const std::vector<TaskPtr> before = {repo().getTask(task->id), repo().getTask(bare->id)};

  awaitTask(holder->applyAiRewrite(
      before,
      {{bare->id, "Bare", std::nullopt, {{"dead", "x"}}},
       {"unknown", "?", std::nullopt, {}},
       {task->id, "Task", "new notes", {{"c", "C"}, {"x", "X"}, {"a", "A"}, {"c", "again"}}}}));
  auto rewritten = repo().getTask(task->id);
  EXPECT_EQ(rewritten->text, "Task");
  EXPECT_EQ(rewritten->notes, "new notes");
  // Its entry is third in the answer, and the unknown id still takes up position 1, so the task
  // gets 2.
  EXPECT_EQ(rewritten->sortOrder, 2);
  std::vector<std::pair<std::string, int64_t>> subtasks;
  for (const auto& s : rewritten->subtasks) subtasks.emplace_back(s.text, s.sortOrder);
  // c has index 0 and a index 2, with the unknown x between them; the repeated c is ignored. The
  // omitted b comes after the two matches at 2, and the deleted subtask closes the list with its
  // 0.
  EXPECT_THAT(subtasks, ElementsAre(std::pair<std::string, int64_t>{"C", 0},
                                    std::pair<std::string, int64_t>{"A", 2},
                                    std::pair<std::string, int64_t>{"b", 2},
                                    std::pair<std::string, int64_t>{"gone", 0}));
  auto bareAfter = repo().getTask(bare->id);
  EXPECT_EQ(bareAfter->notes, "");
  // Its one subtask is deleted, so the entry naming it changes nothing.
  EXPECT_EQ(bareAfter->subtasks, before[1]->subtasks);

  // The undo stores the old content above the rewrite's version.
  awaitTask(holder->restoreTasksSnapshot(before));
  auto undone = repo().getTask(task->id);
  EXPECT_EQ(undone->text, "task");
  EXPECT_EQ(undone->subtasks, before[0]->subtasks);
  // If the snapshot had version 5 and the rewrite made it 6, the undo must store 7: reusing 5 or 6
  // would lose or tie against a server that already has the rewrite.
  EXPECT_EQ(undone->version, rewritten->version + 1);
  EXPECT_GT(undone->version, before[0]->version + 1);
}

TEST_F(TasksProviderTest, ProjectReferencesAreClearedInThePickersForm) {
  start();
  auto project = projects->createProject("P");
  auto task = holder->createTask(holder->lists()[0]->id, "t", {.projectId = project->id});
  bool done = false;
  // The loop isn't drained here, so the callback has to have run by the time the call returns.
  holder->clearProjectReferences(project->id, [&] { done = true; });
  EXPECT_TRUE(done);
  EXPECT_FALSE(repo().getTask(task->id)->projectId);
}

}  // namespace
}  // namespace quorvel::testing
