// The tasks page: scopes and layouts, completion by check box and by swipe, the board's drops,
// reordering, the menus of a task and the cards' sizes.
#include <gmock/gmock.h>
#include <gtkmm.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/l10n/catalog_holder.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/projects_provider.h"
#include "app/providers/sync_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/card_drag.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/views/tasks/task_row.h"
#include "app/ui/views/tasks/tasks_module_page.h"
#include "app/vurn/vurn_impl.h"
#include "tests/providers/sync_provider_fakes.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;
using ::testing::ElementsAre;

// Drives the real tasks page inside a test window, on top of a repository and store kept in a
// temporary directory and a fake backend. A test creates tasks through the provider, puts the page
// up with show(), then acts on widgets or on the provider and calls settle() before it looks at
// the result. Results are read twice over: from the widgets, looked up anew by task id, and from
// the repository through stored(). Fake time moves only when a test advances it, while waits in
// milliseconds let animations and pointer holds run. The page points into the providers, so it has
// to go before they do.
class TasksViewTest : public OverlayWindowTest {
 protected:
  // Builds the layers from the bottom up, since each is handed the ones below it: files, store,
  // repository, projects, then tasks. The tests' list is the first one after init, so init must
  // leave at least one list behind for front() to be valid.
  void SetUp() override {
    OverlayWindowTest::SetUp();
    window_.resize(1200, 900);
    ManagedFileLocations locations;
    locations.supportDirectory = [this] { return tempPath() / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
      std::filesystem::rename(from, to);
    };
    files_ = std::make_unique<ManagedFileService>(locations);
    store_ = std::make_unique<vurn::VurnImpl>();
    // The adapters are registered before init opens the store on its directory, so they are in
    // place for whatever it reads there.
    registerVurnAdapters(*store_);
    store_->init((tempPath() / "vurn").string());
    // Each call makes a new service on the fake backend, because every owner below takes its own
    // by unique_ptr: the repository, its file repository and the one inside the file access.
    auto api = [this] { return std::make_unique<BackendApiService>(backend_.url("")); };
    auto repository = std::make_unique<TasksRepository>(
        api(), std::make_unique<SyncFilesRepository>(api(), *files_), *store_, *files_);
    awaitTask(repository->init());
    projects_ = std::make_unique<ProjectsProvider>(std::make_unique<ProjectsRepository>(*store_));
    projects_->init();
    // The repository moves into the provider here, so from now on it is reached through
    // tasks_->repository().
    tasks_ = std::make_unique<TasksProvider>(
        std::move(repository), &preferences_,
        std::make_unique<SyncedFileAccess>(*files_,
                                           std::make_unique<SyncFilesRepository>(api(), *files_)));
    // The projects provider is bound before init, so it is already there while the tasks load.
    tasks_->bindProjectsProvider(projects_.get());
    awaitTask(tasks_->init(true));
    listId_ = tasks_->lists().front()->id;
  }

  // The page leaves its container before the module is destroyed, and the main loop is drained
  // while the providers still exist, so that work queued by the page does not run after them. The
  // providers then go before the store they were built on. module_ is null here when a test never
  // called show() or took the page down itself.
  void TearDown() override {
    if (module_) page_.remove(module_->page());
    module_.reset();
    drainMainLoop();
    pumpEvents();
    OverlayWindowTest::TearDown();
    tasks_.reset();
    projects_.reset();
    store_.reset();
  }

  // Creates the page and packs it into the window, once per test: a second call would replace
  // module_ while the first page still sits in page_. Without an argument the pull actions are
  // empty, so the page has neither a sync nor a search to start.
  TasksModulePage& show(TasksPagePullActions pull = {}) {
    module_ = std::make_unique<TasksModulePage>(
        TaskDetailServices{*tasks_, catalog_, projects_.get()}, nullptr, std::move(pull));
    page_.pack_start(module_->page(), true, true);
    module_->page().show();
    settle();
    return *module_;
  }
  TasksView& view() { return module_->view(); }

  // Lets pending work reach the widgets. The last wait has a condition that never holds, so it
  // lasts its full 60 ms; the fake clock is not advanced by it here, which is why tests that
  // depend on timers call time_.advance as well.
  void settle() {
    drainMainLoop();
    pumpEvents();
    waitUntil([] { return false; }, std::chrono::milliseconds(60));
  }

  // Creates the task in listId_, whatever list or filter is selected at that moment.
  TaskPtr add(const std::string& text, NewTaskFields fields = {}) {
    return tasks_->createTask(listId_, text, std::move(fields));
  }
  // Reads the task afresh from the repository. Tests check changes through this, not through the
  // pointer add() gave them, which may still describe the task as it was.
  TaskPtr stored(const std::string& id) { return tasks_->repository().getTask(id); }
  // The copy starts from the task passed in, not from the stored one, so a second update needs a
  // pointer fetched with stored() in between or it would start from old values.
  void update(const TaskPtr& task, const TaskCopyOptions& options) {
    awaitTask(tasks_->updateTask(task->copyWith(options)));
  }
  // Adds a task, then stores its subtasks in a single update and returns the task as stored. The
  // position gives both id and sort order: for "pack" the subtasks are pack-0, pack-1 and so on.
  // With lastDeleted the last one carries a deletion time but stays in the vector, so {"tent",
  // "stove", "gone"} means two live subtasks out of three stored.
  TaskPtr withSubtasks(const std::string& text, std::vector<std::pair<std::string, bool>> parts,
                       bool lastDeleted = false) {
    TaskPtr task = add(text);
    std::vector<TaskSubtask> subtasks;
    int order = 0;
    for (const auto& [name, done] : parts) {
      TaskSubtask subtask;
      subtask.id = text + "-" + std::to_string(order);
      subtask.text = name;
      subtask.completed = done;
      subtask.sortOrder = order++;
      subtasks.push_back(subtask);
    }
    if (lastDeleted && !subtasks.empty()) subtasks.back().deletedAt = DateTime::now();
    update(task, {.subtasks = subtasks});
    return stored(task->id);
  }
  // Reads the view's items and not its widgets, so the order can be checked in any layout, even
  // for rows that are not built.
  std::vector<std::string> itemTexts() {
    std::vector<std::string> texts;
    for (const auto& task : view().items()) texts.push_back(task->text);
    return texts;
  }
  // Null while no snack bar is current.
  const SnackBar* snack() { return overlay_.snackBars().current(); }

  // Declared first, so fake time is in place before the members below are built and outlasts them
  // when they are destroyed.
  ScopedFakeTime time_;
  CatalogHolder catalog_{"en"};
  FakeBackend backend_;
  MemoryPreferenceStore preferences_;
  std::unique_ptr<ManagedFileService> files_;
  std::unique_ptr<vurn::VurnImpl> store_;
  std::unique_ptr<ProjectsProvider> projects_;
  std::unique_ptr<TasksProvider> tasks_;
  std::unique_ptr<TasksModulePage> module_;
  std::string listId_;
};

TEST_F(TasksViewTest, EveryLayoutShowsTheOpenTasksThenTheCompletedOnesInTheirOrder) {
  TaskPtr one = add("one");
  TaskPtr done = add("done");
  TaskPtr two = add("two");
  add("three");
  awaitTask(tasks_->toggleTaskCompleted(done));
  // Three seconds outlast a completed task's stay among the open ones. Tasks created as one, done,
  // two, three are therefore expected as one, two, three, done.
  time_.advance(std::chrono::seconds(3));
  settle();
  show();
  struct Case {
    TaskViewLayout layout;
    const char* key;
  };
  for (const Case& c : {Case{TaskViewLayout::list, "list"}, Case{TaskViewLayout::tiles, "tiles"},
                        Case{TaskViewLayout::cards, "cards"}, Case{TaskViewLayout::grid, "grid"},
                        Case{TaskViewLayout::board, "board"}}) {
    SCOPED_TRACE(c.key);
    tasks_->setViewLayout(c.layout);
    settle();
    EXPECT_EQ(view().contentKey(), c.key);
    EXPECT_THAT(itemTexts(), ElementsAre("one", "two", "three", "done"));
    EXPECT_TRUE(view().addButtonShown());
    // Rows exist only in the list layout; the other layouts, the board included, are asked for a
    // card.
    if (c.layout == TaskViewLayout::list) {
      ASSERT_NE(view().rowFor(done->id), nullptr);
      EXPECT_TRUE(view().rowFor(done->id)->check().get_active());
      // Completed rows have no drag handle.
      EXPECT_FALSE(view().rowFor(done->id)->dragHandle().get_sensitive());
    } else {
      ASSERT_NE(view().cardFor(done->id), nullptr);
    }
  }
  // The board deals the items into their status columns.
  tasks_->setViewLayout(TaskViewLayout::board);
  settle();
  EXPECT_EQ(view().board()->column(TaskStatus::todo).countText(), "3");
  EXPECT_EQ(view().board()->column(TaskStatus::done).countText(), "1");
  EXPECT_TRUE(view().board()->column(TaskStatus::doing).showsEmptyHint());
  // A column's cards stand one under the other, 8 px apart.
  auto placed = [&](const TaskPtr& task) {
    Gtk::Widget* card = view().board()->column(TaskStatus::todo).cards().widgetFor(task->id);
    // The y position is a child property of the Gtk::Layout that holds the card, and the height is
    // the card's size request. A missing card or another kind of parent gives -1, so the checks
    // fail instead of dereferencing null.
    auto* canvas = card ? dynamic_cast<Gtk::Layout*>(card->get_parent()) : nullptr;
    int width = 0, height = -1;
    if (card) card->get_size_request(width, height);
    return std::pair{canvas ? canvas->child_property_y(*card).get_value() : -1, height};
  };
  const auto [oneTop, oneHeight] = placed(one);
  // Rules out the -1 for a missing card or an unset height, which would make the sum below
  // meaningless. With a first card at y 0 and 100 px high, the second has to stand at 108.
  ASSERT_GT(oneHeight, 0);
  EXPECT_EQ(placed(two).first, oneTop + oneHeight + 8);
  // Hidden completed tasks leave every layout.
  tasks_->toggleShowCompleted();
  settle();
  EXPECT_THAT(itemTexts(), ElementsAre("one", "two", "three"));
  EXPECT_EQ(view().board()->column(TaskStatus::done).countText(), "0");
}

TEST_F(TasksViewTest, ARowOrCardReachedByTabShowsARingInEveryLayout) {
  TaskPtr task = add("ringed");
  show();
  for (TaskViewLayout layout : {TaskViewLayout::list, TaskViewLayout::tiles, TaskViewLayout::cards,
                                TaskViewLayout::grid, TaskViewLayout::board}) {
    tasks_->setViewLayout(layout);
    settle();
    // In the list the focus lands on the row's header, in the other layouts on the card itself.
    Gtk::Widget* item = layout == TaskViewLayout::list
                            ? static_cast<Gtk::Widget*>(&view().rowFor(task->id)->header())
                            : view().cardFor(task->id);
    ASSERT_NE(item, nullptr);
    expectRingWhenTabbedTo(*item, view().contentKey());
  }
}

TEST_F(TasksViewTest, EmptyScopesShowTheirOwnStateAndOnlyAPlainListTakesNewTasks) {
  TasksModulePage& page = show();
  const AppLocalizations& l10n = catalog_.l10n();
  // An empty list: the plus hint and the add button.
  EXPECT_EQ(view().contentKey(), "plusHint");
  EXPECT_TRUE(view().addButtonShown());
  EXPECT_EQ(page.title(l10n), tasks_->selectedList()->name);
  EXPECT_EQ(page.count(), 0u);

  // A completed task stays among the open ones for two seconds.
  TaskPtr task = add("only");
  awaitTask(tasks_->toggleTaskCompleted(task));
  // Completed tasks are hidden from here on, yet the list stays, because the task just completed
  // still counts among the open ones. Once the clock passes that stay, nothing is left to show and
  // the plus hint returns.
  tasks_->toggleShowCompleted();
  settle();
  EXPECT_EQ(view().contentKey(), "list");
  time_.advance(std::chrono::seconds(3));
  settle();
  EXPECT_EQ(view().contentKey(), "plusHint");

  tasks_->selectDueDateFilter(TaskDueDateFilter::today);
  settle();
  EXPECT_EQ(view().contentKey(), "emptyText");
  EXPECT_EQ(view().emptyText(), l10n.dueFilterEmpty());
  // The add button takes no input at once, shrinks away and leaves; it grows back in a list.
  EXPECT_FALSE(view().addButtonShown());
  EXPECT_FALSE(view().addButton().get_can_focus());
  // Input is cut off first and the button is unmapped only when its shrinking ends, so this has to
  // wait while the checks above need not.
  EXPECT_TRUE(waitUntil([&] { return !view().addButton().get_mapped(); }));
  EXPECT_EQ(view().addButtonScale(), 0);
  // Choosing a list also ends the due date filter, which is why the add button comes back.
  tasks_->selectList(listId_);
  settle();
  EXPECT_TRUE(view().addButtonShown());
  EXPECT_TRUE(view().addButton().get_mapped());
  EXPECT_TRUE(waitUntil([&] { return view().addButtonScale() == 1; }));
  tasks_->selectDueDateFilter(TaskDueDateFilter::today);
  settle();

  TaskTagPtr tag = tasks_->createTag(0xFF2196F3, "home");
  // No task carries the new tag, so the filter has nothing to show, and a tag view is no plain
  // list that could take a new task.
  tasks_->selectTagFilter({tag->id});
  settle();
  EXPECT_EQ(view().contentKey(), "nothing");
  EXPECT_FALSE(view().addButtonShown());
  EXPECT_EQ(page.title(l10n), l10n.taskTagView());

  // With neither a list nor a tag chosen the page covers all tasks. The only task there is has
  // been completed, so the count is 0.
  tasks_->selectList(std::nullopt);
  tasks_->selectTagFilter({});
  settle();
  EXPECT_EQ(page.title(l10n), l10n.allTasks());
  EXPECT_EQ(page.count(), 0u);
  EXPECT_FALSE(view().headerShown());
  EXPECT_EQ(view().topInset(), 64);
}

TEST_F(TasksViewTest, AddButtonOpensTheSheetForANewTaskInTheSelectedList) {
  show();
  view().addButton().tap();
  settle();
  ASSERT_NE(module_->openSheet(), nullptr);
  EXPECT_TRUE(module_->openSheet()->isOpen());
  // An existing task opens through its id; an unknown id opens nothing.
  TaskPtr task = add("existing");
  EXPECT_FALSE(module_->openItem("no-such-id"));
  // The capture gesture asks for quick capture once the page is given it.
  int captures = 0;
  // The callback is set after the page is built, and the long press calls it directly, so the
  // count can be checked without settling.
  view().setQuickCapture([&captures] { ++captures; });
  view().addButton().longPress();
  EXPECT_EQ(captures, 1);
}

TEST_F(TasksViewTest, TheCheckBoxAndTheSwipeToggleCompletion) {
  TaskPtr first = add("first");
  TaskPtr second = add("second");
  TaskPtr third = add("third");
  show();
  TaskRow* row = view().rowFor(first->id);
  ASSERT_NE(row, nullptr);
  row->check().set_active(true);
  settle();
  EXPECT_TRUE(stored(first->id)->completed);

  // Swipes measured against the row's width: 39 % slowly springs back, 40 % completes.
  row = view().rowFor(second->id);
  ASSERT_NE(row, nullptr);
  // The swipe distances below are fractions of the real allocated width, so the test does not
  // depend on the window's size. The lower bound makes sure the row has been laid out and the 12
  // and 30 px drags stay well under 40 %.
  const double width = row->swipe().get_allocated_width();
  ASSERT_GT(width, 100);
  row->swipe().dragBy(20);  // rightward: the row stays
  EXPECT_EQ(row->swipe().offset(), 0);
  row->swipe().dragBy(-width * 0.39);
  EXPECT_LT(row->swipe().offset(), 0);
  // The argument is the speed at release, negative to the left like the distances. At -10 it does
  // not count as a flick, so only the distance decides, and 39 % is too short.
  row->swipe().endDrag(-10);
  settle();
  EXPECT_FALSE(stored(second->id)->completed);
  // The extra pixel keeps rounding from leaving the drag just under the limit. On a row 1000 px
  // wide this is 401 px, against the 390 px that sprang back.
  row->swipe().dragBy(-width * 0.40 - 1);
  row->swipe().endDrag(0);
  settle();
  EXPECT_TRUE(stored(second->id)->completed);
  // Completing the task can replace its row, so the row is looked up on every poll and may be
  // missing for a moment.
  EXPECT_TRUE(waitUntil([&] {
    return view().rowFor(second->id) && view().rowFor(second->id)->swipe().offset() == 0;
  }));

  // A short fast flick completes; a cancelled drag does not.
  row = view().rowFor(third->id);
  row->swipe().dragBy(-30);
  row->swipe().cancelDrag();
  settle();
  EXPECT_FALSE(stored(third->id)->completed);
  row->swipe().dragBy(-12);
  // Twelve pixels are far below 40 %, so the speed of -60 alone completes the task. The cancelled
  // drag before it went farther, 30 px, and still changed nothing.
  row->swipe().endDrag(-60);
  settle();
  EXPECT_TRUE(stored(third->id)->completed);

  // Swiping a completed task reopens it.
  row = view().rowFor(first->id);
  ASSERT_NE(row, nullptr);
  // The width measured on the second row serves here too, since rows of one list are equally wide.
  // Half of it is past the limit, and the same swipe that completes an open task reopens this one.
  row->swipe().dragBy(-width * 0.5);
  row->swipe().endDrag(0);
  settle();
  EXPECT_FALSE(stored(first->id)->completed);
}

TEST_F(TasksViewTest, CompletingATaskThatWaitsForAnOpenOneIsRefusedWithASnackBar) {
  TaskPtr blocker = add("pour the concrete");
  TaskPtr task = add("build the walls");
  update(task, {.blockedByTaskId = blocker->id});
  show();
  TaskRow* row = view().rowFor(task->id);
  ASSERT_NE(row, nullptr);
  row->check().set_active(true);
  settle();
  EXPECT_FALSE(stored(task->id)->completed);
  // The refusal has to put the check box back as well, or the row would show a completion that was
  // never stored.
  EXPECT_FALSE(view().rowFor(task->id)->check().get_active());
  ASSERT_NE(snack(), nullptr);
  EXPECT_EQ(snack()->text, catalog_.l10n().taskBlockedBySnack("pour the concrete"));

  // The board refuses the same move onto Done; the card stays in To do.
  overlay_.snackBars().clear();
  // Removes the first refusal's snack bar, so the last check can only be met by a new one.
  tasks_->setViewLayout(TaskViewLayout::board);
  settle();
  // True means that the column accepted the drop, not that the status changed: the blocked task is
  // turned down afterwards, which is why the stored status is checked separately.
  EXPECT_TRUE(view().board()->column(TaskStatus::done).drop(task->id));
  settle();
  EXPECT_EQ(stored(task->id)->status, TaskStatus::todo);
  ASSERT_NE(snack(), nullptr);
}

// A board card is held, then dragged with the pointer over the columns.
TEST_F(TasksViewTest, AHeldBoardCardIsDraggedAsItsPictureAndOnlyColumnsThatTakeItLightUp) {
  TaskPtr task = add("paint");
  tasks_->setViewLayout(TaskViewLayout::board);
  show();
  settle();
  focusWindow();
  BoardColumn& todo = view().board()->column(TaskStatus::todo);
  BoardColumn& doing = view().board()->column(TaskStatus::doing);
  auto* card = dynamic_cast<TaskCard*>(todo.cards().widgetFor(task->id));
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(waitUntil([&] { return card->get_mapped(); }));
  EXPECT_EQ(card->get_allocated_width(), 272);
  // Empty until the drag begins, so it doubles as the sign that one has started. It also keeps the
  // context for the cancel at the end.
  Glib::RefPtr<Gdk::DragContext> drag;
  card->signal_drag_begin().connect(
      [&](const Glib::RefPtr<Gdk::DragContext>& context) { drag = context; });
  auto rest = [this](int ms) { waitUntil([] { return false; }, std::chrono::milliseconds(ms)); };

  // Shorter than the hold: a tap, which opens the task.
  button(*card, GDK_BUTTON_PRESS, 40, 20);
  // Released after 150 ms, the press is still a tap. The 300 ms rest further down also ends before
  // the hold does, so the drag is expected only in the wait that follows it.
  rest(150);
  button(*card, GDK_BUTTON_RELEASE, 40, 20);
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 1; }));
  EXPECT_FALSE(drag);
  // The opened task is closed again, and the wait sees the modal gone, so it cannot cover the card
  // when the next press comes.
  dynamic_cast<ModalRoute*>(overlay_.topModal())->barrierTapped();
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));

  // Held: the drag starts, the card stays behind faded, the pointer carries its picture.
  button(*card, GDK_BUTTON_PRESS, 40, 20);
  rest(300);
  EXPECT_FALSE(drag) << "before the hold's end";
  ASSERT_TRUE(waitUntil([&] { return static_cast<bool>(drag); }, std::chrono::seconds(2)));
  EXPECT_NEAR(card->get_opacity(), 0.35, 0.01);
  EXPECT_EQ(draggedCard(), task->id);
  auto picture = card->dragPicture();
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->get_width(), 272);
  // The device offset is the press point negated. Pressed at 40, 20, the picture has the offset
  // -40, -20, which keeps the grabbed spot of the card under the pointer.
  double dx = 0, dy = 0;
  cairo_surface_get_device_offset(picture->cobj(), &dx, &dy);
  EXPECT_EQ(dx, -40);
  EXPECT_EQ(dy, -20);

  // The pointer moves as the user's would: over its own column nothing lights up, over another
  // the column does.
  GdkWindow* window = window_.get_window()->gobj();
  // Warping needs screen coordinates, so the widget's point is first translated into the window
  // and then shifted by the window's origin on the screen.
  auto moveTo = [&](Gtk::Widget& widget, int x, int y) {
    int wx = 0, wy = 0, ox = 0, oy = 0;
    widget.translate_coordinates(window_, x, y, wx, wy);
    gdk_window_get_origin(window, &ox, &oy);
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    gdk_device_warp(pointer, gdk_window_get_screen(window), ox + wx, oy + wy);
  };
  // The x position changes by a pixel each time, so every warp is a real movement that the drag
  // can notice, and the column gets several chances to light up wrongly.
  for (int step = 0; step < 4; ++step) {
    moveTo(todo, 150 + step, 200);
    rest(100);
  }
  EXPECT_FALSE(todo.lit());
  int wiggle = 0;
  // Every poll moves the pointer before it looks, with x cycling through 150 to 154, because a
  // pointer at rest may give the drag no further motion to react to.
  EXPECT_TRUE(waitUntil([&] {
    moveTo(doing, 150 + (++wiggle % 5), 200);
    return doing.lit();
  }));
  // Ends the drag without a drop. The dragged id and the faded card must both be restored, or
  // later drags would start from a stale state.
  gtk_drag_cancel(drag->gobj());
  EXPECT_TRUE(waitUntil([&] { return draggedCard().empty() && card->get_opacity() == 1; }));
}

TEST_F(TasksViewTest, BoardDropsChangeTheStatusAndAColumnRefusesItsOwnCards) {
  TaskPtr task = add("paint");
  add("sand");  // To do keeps a card: nothing else about the board changes with the drop
  // The board reached from another layout, as the options menu switches it.
  tasks_->setViewLayout(TaskViewLayout::grid);
  show();
  tasks_->setViewLayout(TaskViewLayout::board);
  settle();
  // Nothing satisfies this wait, so it lasts the full 300 ms and gives the change from grid to
  // board time to finish before the columns are used.
  waitUntil([] { return false; }, std::chrono::milliseconds(300));
  TaskBoard* board = view().board();
  ASSERT_NE(board, nullptr);
  // The card already stands in this column, so the drop is refused outright, unlike the blocked
  // move onto Done, which is accepted and then turned down.
  EXPECT_FALSE(board->column(TaskStatus::todo).drop(task->id));
  EXPECT_TRUE(board->column(TaskStatus::doing).drop(task->id));
  settle();
  waitUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(stored(task->id)->status, TaskStatus::doing);
  EXPECT_THAT(view().board()->column(TaskStatus::doing).tasks().size(), 1u);
  // The column that was empty shows the card at once, not only after some later redraw.
  {
    BoardColumn& doing = view().board()->column(TaskStatus::doing);
    EXPECT_FALSE(doing.showsEmptyHint());
    EXPECT_EQ(doing.countText(), "1");
    Gtk::Widget* card = doing.cards().widgetFor(task->id);
    ASSERT_NE(card, nullptr);
    // The hint and the count can be right while the card is not on screen, so its mapping and its
    // allocated size are checked too.
    EXPECT_TRUE(card->get_mapped());
    EXPECT_GT(card->get_allocated_width(), 100);
    EXPECT_GT(card->get_allocated_height(), 40);
  }
  // No other task blocks this one, so the drop on Done completes it.
  EXPECT_TRUE(view().board()->column(TaskStatus::done).drop(task->id));
  settle();
  EXPECT_TRUE(stored(task->id)->completed);
  // Dropping a completed task on To do reopens it.
  EXPECT_TRUE(view().board()->column(TaskStatus::todo).drop(task->id));
  settle();
  EXPECT_FALSE(stored(task->id)->completed);
  EXPECT_EQ(stored(task->id)->status, TaskStatus::todo);
}

TEST_F(TasksViewTest, ReorderingByRowsAndByCardsIsStored) {
  TaskPtr a = add("a");
  TaskPtr b = add("b");
  TaskPtr c = add("c");
  show();
  // A row dragged down lands after its target; up, before it.
  view().dropRow(a->id, c->id);
  settle();
  EXPECT_THAT(itemTexts(), ElementsAre("b", "c", "a"));
  view().dropRow(a->id, b->id);
  settle();
  EXPECT_THAT(itemTexts(), ElementsAre("a", "b", "c"));
  view().dropRow(a->id, a->id);
  settle();
  EXPECT_THAT(itemTexts(), ElementsAre("a", "b", "c"));

  // The drop below happens in a sorted view. It starts from the order on screen, c, b, a, puts a
  // before c and switches to manual order, since the alphabetical one could not keep the result.
  tasks_->setSortOrder(TaskSortOrder::alphaDesc);
  tasks_->setViewLayout(TaskViewLayout::grid);
  settle();
  EXPECT_THAT(itemTexts(), ElementsAre("c", "b", "a"));
  view().dropCard(a->id, c->id);
  settle();
  EXPECT_EQ(tasks_->sortOrder(), TaskSortOrder::manual);
  EXPECT_THAT(itemTexts(), ElementsAre("a", "c", "b"));
  // The order is in the store: a new holder on the same store reads it back.
  std::vector<std::pair<int64_t, std::string>> orders;
  // The pairs sort by stored sort order first; the text would only decide between equal orders.
  for (const auto& task : tasks_->repository().getAllTasks())
    orders.emplace_back(task->sortOrder, task->text);
  std::sort(orders.begin(), orders.end());
  EXPECT_EQ(orders[0].second, "a");
  EXPECT_EQ(orders[1].second, "c");
  EXPECT_EQ(orders[2].second, "b");
}

TEST_F(TasksViewTest, AltWithArrowKeysMovesTheFocusedRowOrCard) {
  TaskPtr a = add("a");
  add("b");
  add("c");
  TaskPtr done = add("done");
  awaitTask(tasks_->toggleTaskCompleted(done));
  time_.advance(std::chrono::seconds(3));
  show();
  const std::string hint = catalog_.l10n().taskReorderKeysHint();
  TaskRow* row = view().rowFor(a->id);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->header().get_accessible()->get_description(), hint);
  ASSERT_NE(view().rowFor(done->id), nullptr);
  // The hint is given only to rows that the keys can move, so a completed row has an empty
  // description.
  EXPECT_EQ(view().rowFor(done->id)->header().get_accessible()->get_description(), "");

  const auto alt = GDK_MOD1_MASK;
  struct Step {
    guint key;
    GdkModifierType modifiers;
    std::vector<std::string> order;
  };
  row->header().grab_focus();
  for (const Step& step : std::vector<Step>{
           {GDK_KEY_Down, alt, {"b", "a", "c", "done"}},
           {GDK_KEY_Down, alt, {"b", "c", "a", "done"}},
           {GDK_KEY_Down, alt, {"b", "c", "a", "done"}},  // the last open row stays
           {GDK_KEY_Up, alt, {"b", "a", "c", "done"}},
       }) {
    pressKey(step.key, step.modifiers);
    settle();
    EXPECT_THAT(itemTexts(), ::testing::ElementsAreArray(step.order));
    // The moved row keeps the focus for the next key.
    ASSERT_NE(view().rowFor(a->id), nullptr);
    // The header is looked up again because the move may have rebuilt the row; focus on an old
    // widget would leave the next key without effect.
    EXPECT_EQ(window_.get_focus(), &view().rowFor(a->id)->header());
  }
  // A completed row has no place to move to.
  view().rowFor(done->id)->header().grab_focus();
  pressKey(GDK_KEY_Up, alt);
  settle();
  EXPECT_THAT(itemTexts(), ElementsAre("b", "a", "c", "done"));

  // Cards move along the reading order, completed ones included.
  tasks_->setViewLayout(TaskViewLayout::grid);
  settle();
  TaskCard* card = view().cardFor(a->id);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->get_accessible()->get_description(), hint);
  card->grab_focus();
  // The grid starts from b, a, c, done. One step left gives a, b, c, done, and the two steps right
  // give b, c, a, done. Those two keys come without settling in between, so the second must
  // already act on the moved card.
  pressKey(GDK_KEY_Left, alt);
  settle();
  EXPECT_THAT(itemTexts(), ElementsAre("a", "b", "c", "done"));
  pressKey(GDK_KEY_Right, alt);
  pressKey(GDK_KEY_Right, alt);
  settle();
  EXPECT_THAT(itemTexts(), ElementsAre("b", "c", "a", "done"));
  EXPECT_EQ(window_.get_focus(), view().cardFor(a->id));
  EXPECT_EQ(tasks_->sortOrder(), TaskSortOrder::manual);
}

TEST_F(TasksViewTest, PullingThePageStartsTheSyncPassOrTheSearch) {
  EventLog log;
  auto session = std::make_shared<FakeSession>();
  auto module = std::make_shared<ScriptedModule>("tasks", &log);
  SyncProviderDependencies dependencies;
  dependencies.session = session;
  dependencies.modules.push_back(module);
  dependencies.preferences = std::make_shared<MemoryPreferenceStore>();
  SyncProvider sync(std::move(dependencies));
  sync.markModulesReady(false);
  int searches = 0;
  add("a");
  show({&sync, [&searches] { ++searches; }});
  const AppLocalizations& l10n = catalog_.l10n();
  // Performs one whole pull and returns the hint as it stood just before letting go, because
  // releasing is what starts the action and can change the label.
  auto pull = [&](double distance) {
    PullToSearchWrapper& wrapper = *view().pullWrapper();
    wrapper.beginPull();
    wrapper.pullBy(distance);
    const std::string label = wrapper.hintLabel();
    wrapper.releasePull();
    settle();
    return label;
  };

  // Signed out a short pull already searches.
  EXPECT_EQ(pull(120), l10n.pullReleaseToSearch());
  EXPECT_EQ(searches, 1);
  EXPECT_TRUE(module->calls.empty());

  session->signIn("ann@example.com", "token");
  // Signing in starts a pass of its own. It has to be over before the calls are counted, or the
  // pull's single extra call could not be told apart from it.
  time_.advance(std::chrono::seconds(5));  // the sign-in's own pass
  settle();
  const std::size_t before = module->calls.size();
  EXPECT_EQ(pull(120), l10n.pullReleaseToSync());
  EXPECT_EQ(module->calls.size(), before + 1);
  EXPECT_TRUE(sync.isSyncing());
  // While that pass runs, and in the cool-down after it, letting go starts nothing.
  EXPECT_EQ(pull(120), l10n.syncStatusSyncing());
  // Two seconds of fake time end the running pass but not the cool-down after it. The call count
  // checked below therefore covers both pulls that must start nothing.
  time_.advance(std::chrono::seconds(2));
  settle();
  EXPECT_EQ(pull(120), l10n.pullJustSynced());
  EXPECT_EQ(module->calls.size(), before + 1);
  // A long pull searches.
  EXPECT_EQ(pull(250), l10n.pullReleaseToSearch());
  EXPECT_EQ(searches, 2);

  session->signOut();
  // Timers due within these ten minutes fire while the sync provider still exists.
  time_.advance(std::chrono::minutes(10));
  settle();
  sync.dispose();
  // The page was given a pointer to the local sync provider, so it is taken down here; TearDown
  // would come only after that provider has gone out of scope.
  page_.remove(module_->page());
  module_.reset();
}

// A wheel pull at the top waits for a pause before it lets go; a sync that fills the empty list
// replaces the page's content (and its pull wrapper) before that. The pause goes with the old
// wrapper: nothing searches, and nothing touches the wrapper that is gone.
TEST_F(TasksViewTest, AWheelPullEndsWhenTheContentChangesUnderIt) {
  int searches = 0;
  show({nullptr, [&searches] { ++searches; }});
  PullToSearchWrapper* before = view().pullWrapper();
  ASSERT_NE(before, nullptr);
  ASSERT_TRUE(waitUntil([&] { return before->get_realized(); }));
  wheelUp(*before, 6);
  // Makes sure a pull is really under way; otherwise the missing search at the end would prove
  // nothing. The old wrapper is not touched again once the task is added.
  ASSERT_GT(before->gesture().distance(), 0);

  TaskPtr task = add("from the sync");
  settle();
  ASSERT_NE(view().rowFor(task->id), nullptr);  // the empty hint and its wrapper are gone
  waitUntil([] { return false; }, std::chrono::milliseconds(400));
  EXPECT_EQ(searches, 0);
  EXPECT_EQ(view().pullWrapper()->gesture().distance(), 0);
}

// A row's due date line, icons and expand button are made when a task first needs them: they must
// come in their places when the row's task gains them, and go again when it loses them.
TEST_F(TasksViewTest, ARowShowsWhatItsTaskGainsInItsPlaceAndHidesWhatItLoses) {
  TaskPtr task = add("plain");
  show();
  auto shownTrailing = [this, &task] {
    TaskRow* row = view().rowFor(task->id);
    std::vector<std::string> names;
    // Walks the children in their order in the box, so the result checks places as well as
    // presence. Hidden children are skipped, and a widget of another kind adds no name.
    for (Gtk::Widget* child : row->moreButton().get_parent()->get_children()) {
      if (!child->get_visible()) continue;
      if (auto* icon = dynamic_cast<AppIcon*>(child)) {
        names.emplace_back(icon->iconName());
      } else if (child == &row->moreButton()) {
        names.emplace_back("more");
      } else if (child == &row->dragHandle()) {
        names.emplace_back("handle");
      } else if (child == &row->expandButton()) {
        names.emplace_back("expand");
      }
    }
    return names;
  };
  ASSERT_NE(view().rowFor(task->id), nullptr);
  EXPECT_THAT(shownTrailing(), ElementsAre("more", "handle"));
  EXPECT_FALSE(view().rowFor(task->id)->dueLine().get_visible());

  TaskSubtask subtask;
  subtask.id = "s";
  subtask.text = "part";
  update(task, {.dueDate = DateTime::now().addCalendarDays(3),
                .notifications = std::vector<DateTime>{DateTime::now().addCalendarDays(2)},
                .subtasks = std::vector<TaskSubtask>{subtask}});
  settle();
  // The next update copies this pointer, so it must be the version that already has the date, the
  // notification and the subtask.
  task = stored(task->id);
  TaskRow* row = view().rowFor(task->id);
  ASSERT_NE(row, nullptr);
  EXPECT_THAT(shownTrailing(), ElementsAre("notifications", "expand", "more", "handle"));
  EXPECT_TRUE(row->dueLine().get_visible());
  EXPECT_TRUE(row->subtitleCount().get_parent()->get_visible());
  EXPECT_EQ(row->subtitleCount().get_text(), "0/1");

  // Empty vectors clear the lists, while the due date has a flag of its own, because leaving it
  // out of the options would not say that it should go.
  update(task, {.notifications = std::vector<DateTime>{},
                .subtasks = std::vector<TaskSubtask>{},
                .clearDueDate = true});
  settle();
  task = stored(task->id);
  row = view().rowFor(task->id);
  ASSERT_NE(row, nullptr);
  EXPECT_THAT(shownTrailing(), ElementsAre("more", "handle"));
  EXPECT_FALSE(row->dueLine().get_parent()->get_visible());
}

TEST_F(TasksViewTest, RowsShowLiveSubtasksAndFollowExpandAndCollapseAll) {
  // One of the two live subtasks is done, so the row counts 1/2; the deleted one enters neither
  // number. The second task has only a deleted subtask and is treated as having none, so it gets
  // no expand button and expanding all passes it by.
  TaskPtr with = withSubtasks("with", {{"x", true}, {"y", false}, {"gone", false}}, true);
  TaskPtr none = withSubtasks("deleted only", {{"gone", false}}, true);
  show();
  TaskRow* row = view().rowFor(with->id);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->subtitleCount().get_text(), "1/2");
  EXPECT_TRUE(row->expandButton().get_visible());
  TaskRow* plain = view().rowFor(none->id);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->expandButton().get_visible());

  tasks_->expandAll();
  settle();
  EXPECT_TRUE(view().expanded(with->id));
  EXPECT_FALSE(view().expanded(none->id));
  EXPECT_EQ(view().rowFor(with->id)->subtaskLines().get_children().size(), 2u);
  tasks_->collapseAll();
  settle();
  EXPECT_FALSE(view().expanded(with->id));

  // The expand button flips one row; a subtask line toggles its subtask.
  view().rowFor(with->id)->expandButton().clicked();
  settle();
  ASSERT_TRUE(view().rowFor(with->id)->expanded());
  auto children = view().rowFor(with->id)->subtaskLines().get_children();
  ASSERT_EQ(children.size(), 2u);
  // A line is a container around a box whose first child is the check box. The second line matches
  // subtasks[1] in the store because the deleted subtask comes last.
  auto* line = dynamic_cast<Gtk::Container*>(children[1]);
  auto* box = dynamic_cast<Gtk::Container*>(line->get_children().front());
  auto* check = dynamic_cast<Gtk::CheckButton*>(box->get_children().front());
  ASSERT_NE(check, nullptr);
  check->set_active(true);
  settle();
  EXPECT_TRUE(stored(with->id)->subtasks[1].completed);
}

// A click on a control of a row or card does that control's action only; the body opens the
// task.
TEST_F(TasksViewTest, AControlOfARowOrCardDoesOnlyItsOwnAction) {
  TaskPtr task = withSubtasks("with parts", {{"one", false}, {"two", false}});
  show();
  auto closeMenus = [] {
    // An open GTK menu sits in a toplevel window of its own, as that window's child, so it is
    // found through the list of toplevels. Left open, it would catch the clicks that follow.
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
      if (auto* menu = dynamic_cast<Gtk::Menu*>(window->get_child())) menu->deactivate();
    }
  };
  auto sheetOpen = [&] { return module_->openSheet() && module_->openSheet()->isOpen(); };
  auto noSheet = [&](const char* what) {
    settle();
    EXPECT_FALSE(sheetOpen()) << what;
    // A wrongly opened sheet would take the next clicks.
    if (sheetOpen()) {
      module_->openSheet()->close(std::nullopt);
      waitUntil([&] { return overlay_.modalCount() == 0; });
    }
  };
  TaskRow* row = view().rowFor(task->id);
  ASSERT_NE(row, nullptr);
  click(row->check());
  noSheet("check box");
  EXPECT_TRUE(stored(task->id)->completed);
  // The row is fetched again after each action, since the change to the task may have replaced the
  // widget.
  row = view().rowFor(task->id);
  ASSERT_NE(row, nullptr);
  click(row->check());
  noSheet("check box again");
  EXPECT_FALSE(stored(task->id)->completed);

  row = view().rowFor(task->id);
  click(row->expandButton());
  noSheet("subtask chevron");
  EXPECT_TRUE(view().expanded(task->id));
  waitUntil([] { return false; }, std::chrono::milliseconds(400));  // the lines slide open
  row = view().rowFor(task->id);
  auto* line = dynamic_cast<Gtk::Container*>(row->subtaskLines().get_children().front());
  ASSERT_NE(line, nullptr);
  auto* lineRow = dynamic_cast<Gtk::Container*>(line->get_children().front());
  // The line's first child is clicked with the pointer, not activated in code, so a click passed
  // on to the line as well would toggle twice and leave the subtask open.
  click(*lineRow->get_children().front());  // the subtask's check box: one toggle
  noSheet("subtask check box");
  EXPECT_TRUE(stored(task->id)->subtasks[0].completed);

  row = view().rowFor(task->id);
  click(row->moreButton());
  settle();
  EXPECT_EQ(view().actions().menuTask(), stored(task->id));
  closeMenus();
  noSheet("more button");

  row = view().rowFor(task->id);
  click(row->dragHandle());
  noSheet("drag handle");

  // The row's body opens the task.
  row = view().rowFor(task->id);
  click(row->header());
  settle();
  ASSERT_TRUE(sheetOpen());
  module_->openSheet()->close(std::nullopt);
  EXPECT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));

  // The same on a card.
  tasks_->setViewLayout(TaskViewLayout::cards);
  settle();
  TaskCard* card = view().cardFor(task->id);
  ASSERT_NE(card, nullptr);
  click(card->check());
  noSheet("card check box");
  EXPECT_TRUE(stored(task->id)->completed);
  card = view().cardFor(task->id);
  // Takes the second subtask, because the first was already completed through the row.
  auto* cardLine = dynamic_cast<Gtk::Container*>(card->subtaskLines().get_children()[1]);
  ASSERT_NE(cardLine, nullptr);
  auto* cardLineRow = dynamic_cast<Gtk::Container*>(cardLine->get_children().front());
  click(*cardLineRow->get_children().front());
  noSheet("card subtask check box");
  EXPECT_TRUE(stored(task->id)->subtasks[1].completed);
  card = view().cardFor(task->id);
  click(card->dragHandle());
  noSheet("card drag handle");
  click(card->titleLabel());
  settle();
  EXPECT_TRUE(sheetOpen());
}

TEST_F(TasksViewTest, TheTaskMenuOffersTheRightToggleAndItsDialogsActOnlyOnAnAnswer) {
  TaskPtr task = add("menu task");
  TaskListPtr other = tasks_->createList("Elsewhere");
  // Goes back to the tests' list, so the task's row is in view whatever creating a list does to
  // the selection.
  tasks_->selectList(listId_);
  awaitTask(tasks_->toggleTaskCompleted(task));
  show();
  TaskRow* row = view().rowFor(task->id);
  ASSERT_NE(row, nullptr);
  auto menu = view().actions().showMenu(row->moreButton(), stored(task->id));
  ASSERT_NE(menu, nullptr);
  // Items are found by their full action name. The task is completed, so the toggle has to offer
  // marking it as undone.
  Gtk::MenuItem* toggle = menu->item(view().actions().actions().detailed("toggle"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(accessibleName(*toggle), catalog_.l10n().taskMarkAsUndone());
  menu->close();
  settle();

  // Delete asks first; a dismissed dialog keeps the task.
  view().actions().confirmDelete(stored(task->id));
  settle();
  ASSERT_NE(overlay_.topModal(), nullptr);
  pressKey(GDK_KEY_Escape);
  EXPECT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  settle();
  EXPECT_NE(stored(task->id), nullptr);
  EXPECT_FALSE(stored(task->id)->deletedAt.has_value());

  // The move dialog lists every list; the task's own list cannot be chosen.
  view().actions().showMoveToList(stored(task->id));
  settle();
  ASSERT_NE(overlay_.topModal(), nullptr);
  std::vector<Gtk::Button*> rows;
  // Collects the dialog's buttons depth first. Check and toggle buttons also derive from
  // Gtk::Button, so the cast alone would let them in; the accessible role keeps those presented as
  // push buttons. The std::function lets the lambda call itself.
  std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
    if (auto* b = dynamic_cast<Gtk::Button*>(&w); b && accessibleRole(*b) == ATK_ROLE_PUSH_BUTTON)
      rows.push_back(b);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : c->get_children()) collect(*child);
  };
  collect(*overlay_.topModal());
  Gtk::Button* own = nullptr;
  Gtk::Button* target = nullptr;
  for (Gtk::Button* b : rows) {
    if (accessibleName(*b) == tasks_->selectedList()->name) own = b;
    if (accessibleName(*b) == "Elsewhere") target = b;
  }
  ASSERT_NE(own, nullptr);
  ASSERT_NE(target, nullptr);
  // The button for the task's own list is shown but disabled, so it has to be present and
  // insensitive, not missing.
  EXPECT_FALSE(own->get_sensitive());
  target->clicked();
  settle();
  EXPECT_EQ(stored(task->id)->listId, other->id);
}

TEST_F(TasksViewTest, CardsShowWhatTheirHeightAllows) {
  NewTaskFields fields;
  fields.dueDate = DateTime::now().addCalendarDays(3);
  TaskPtr task = add("a card", fields);
  tasks_->setViewLayout(TaskViewLayout::grid);
  show();
  TaskCard* card = view().cardFor(task->id);
  ASSERT_NE(card, nullptr);
  // The grid's tiles are 210 px: not compact, with the due date.
  EXPECT_TRUE(waitUntil([&] { return !card->compact() && card->dueShown(); }));
  struct Case {
    double height;
    bool compact, due;
    int padding, lines;
  };
  // The heights lie on either side of two limits: the due date goes somewhere between 140 and 120,
  // and compactness ends between 140 and 200. A compact card has 8 px of padding and 4 title
  // lines, a full one 10 px and 8 lines.
  for (const Case& c :
       {Case{140, true, true, 8, 4}, Case{120, true, false, 8, 4}, Case{200, false, true, 10, 8}}) {
    SCOPED_TRACE(c.height);
    card->setOfferedHeight(c.height);
    EXPECT_EQ(card->compact(), c.compact);
    EXPECT_EQ(card->dueShown(), c.due);
    EXPECT_EQ(card->padding(), c.padding);
    EXPECT_EQ(card->titleLines(), c.lines);
  }
  // Without an offered height nothing limits the card, so it returns to its full form.
  card->setOfferedHeight(std::nullopt);
  EXPECT_FALSE(card->compact());
  EXPECT_TRUE(card->dueShown());
}

// Every card layout lists a task's live subtasks under its title, each a check box and its text.
TEST_F(TasksViewTest, CardsListTheirLiveSubtasks) {
  TaskPtr task = withSubtasks("pack", {{"tent", false}, {"stove", true}, {"gone", false}}, true);
  show();
  for (TaskViewLayout layout : {TaskViewLayout::tiles, TaskViewLayout::cards, TaskViewLayout::grid,
                                TaskViewLayout::board}) {
    SCOPED_TRACE(name(layout));
    tasks_->setViewLayout(layout);
    settle();
    TaskCard* card = view().cardFor(task->id);
    ASSERT_NE(card, nullptr);
    std::vector<std::string> shown;
    std::function<void(Gtk::Widget&)> collect = [&](Gtk::Widget& w) {
      // Only labels that are visible and mapped count, so text that is built but hidden in a
      // layout would be missing from the list.
      if (auto* label = dynamic_cast<Gtk::Label*>(&w); label && label->get_is_drawable())
        shown.push_back(label->get_text());
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (Gtk::Widget* child : c->get_children()) collect(*child);
    };
    collect(card->subtaskLines());
    EXPECT_THAT(shown, ElementsAre("tent", "stove"));
    int checks = 0;
    std::function<void(Gtk::Widget&)> count = [&](Gtk::Widget& w) {
      if (dynamic_cast<Gtk::CheckButton*>(&w) && w.get_is_drawable()) ++checks;
      if (auto* c = dynamic_cast<Gtk::Container*>(&w))
        for (Gtk::Widget* child : c->get_children()) count(*child);
    };
    count(card->subtaskLines());
    EXPECT_EQ(checks, 2);
  }
}

TEST_F(TasksViewTest, AnOverdueTaskIsMarkedAndACompletedOneIsNot) {
  NewTaskFields fields;
  fields.dueDate = DateTime::now().addCalendarDays(-2);
  TaskPtr late = add("late", fields);
  TaskPtr doneLate = add("done late", fields);
  awaitTask(tasks_->toggleTaskCompleted(doneLate));
  show();
  ASSERT_NE(view().rowFor(late->id), nullptr);
  ASSERT_NE(view().rowFor(doneLate->id), nullptr);
  auto badgeShown = [](TaskRow& row) {
    auto children = row.dueLine().get_children();
    // The badge is the third child of the due line. It may be absent altogether or present but
    // hidden, and both count as not shown.
    return children.size() == 3 && children[2]->get_visible();
  };
  EXPECT_TRUE(badgeShown(*view().rowFor(late->id)));
  EXPECT_FALSE(badgeShown(*view().rowFor(doneLate->id)));
}

TEST_F(TasksViewTest, ContentScoreWeighsTextSubtasksAndDetails) {
  // No page is needed: the score is computed from the item alone, and one without content gives
  // exactly 0.
  TaskItem empty;
  EXPECT_DOUBLE_EQ(taskContentScore(empty), 0);
  TaskItem full;
  full.text = std::string(120, 'a');
  full.notes = std::string(100, 'b');
  for (int i = 0; i < 5; ++i) {
    TaskSubtask subtask;
    subtask.id = std::to_string(i);
    full.subtasks.push_back(subtask);
  }
  full.dueDate = DateTime::now();
  full.attachments.push_back(TaskAttachment{});
  EXPECT_DOUBLE_EQ(taskContentScore(full), 1);
  // Deleted subtasks do not count.
  full.subtasks.back().deletedAt = DateTime::now();
  // The five subtasks are worth 0.35 together, 0.07 each, so deleting one lowers the score from 1
  // to 0.93. It also shows that the fifth subtask still counted.
  EXPECT_NEAR(taskContentScore(full), 1 - 0.35 / 5, 1e-9);
}

TEST_F(TasksViewTest, AThousandsLongListBuildsOnlyTheRowsInView) {
  for (int i = 0; i < 3000; ++i) add("task " + std::to_string(i));
  show();
  auto* grid = view().grid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->itemCount(), 3000u);
  EXPECT_LT(grid->builtCount(), 80u);
  // Completing one task keeps the other rows' widgets.
  TaskRow* row = view().rowFor(tasks_->activeTasks()[1]->id);
  // The pointer is kept to compare identity later: after the first task is completed, the second
  // row must be the very same widget. The fake clock does not move, so the completed task keeps
  // its place and index 1 still names the same task.
  ASSERT_NE(row, nullptr);
  view().rowFor(tasks_->activeTasks()[0]->id)->check().set_active(true);
  settle();
  EXPECT_EQ(view().rowFor(tasks_->activeTasks()[1]->id), row);

  // Halfway down, the rows built are the ones around the middle of the list.
  auto adjustment = grid->get_vadjustment();
  // The largest scroll value is the upper end less one page, so half of that shows the middle of
  // the list.
  adjustment->set_value((adjustment->get_upper() - adjustment->get_page_size()) / 2);
  settle();
  const auto active = tasks_->activeTasks();
  std::vector<std::size_t> built;
  for (std::size_t i = 0; i < active.size(); ++i) {
    // A row that is not built gives null, so the indexes collected are exactly the tasks with a
    // widget. Of 3000 tasks the middle is near 1500, and the built rows must lie between 1200 and
    // 1800.
    if (view().rowFor(active[i]->id) != nullptr) built.push_back(i);
  }
  ASSERT_FALSE(built.empty());
  EXPECT_GT(built.front(), 1200u);
  EXPECT_LT(built.back(), 1800u);
  EXPECT_LT(grid->builtCount(), 80u);
}

}  // namespace
}  // namespace quorvel::testing
