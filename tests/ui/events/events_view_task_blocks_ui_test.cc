// Tasks dropped on the day and week timeline: the strip, the block, its undo and its due date.
#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <memory>

#include "app/common/async/fake_timer_service.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/links/links_provider.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/repositories/sync_files_repository.h"
#include "app/services/backend_api_service.h"
#include "app/services/calendar/calendar_failure.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/views/events/task_block_actions.h"
#include "app/ui/views/events/timeline_view.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_backend.h"
#include "tests/support/main_loop.h"
#include "tests/support/ui/overlay_window.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Drives a real timeline view in week mode over real providers, a store in a temporary directory
// and a fake backend. A task dropped on the canvas becomes an event, a link between the two and a
// new due date; the tests read the results back from the providers, the strip of unplaced tasks
// and the snack bar. Creating the block is asynchronous, so the main loop has to be drained
// between a drop and its checks. The clock and the zone are fixed, which makes 3 to 9 March 2025
// the week shown. This helper gives local times in that year.
DateTime berlin(int month, int day, int hour, int minute = 0) {
  return DateTime::local(2025, month, day, hour, minute);
}

// Owns the whole chain from store to view. A test prepares its tasks and events first, then calls
// show(), then acts through drop() or the canvas.
class TaskBlocksTest : public OverlayWindowTest {
 protected:
  // Builds from the bottom up: files and store, then the tasks, then the events, and last the
  // links, which need both providers.
  void SetUp() override {
    OverlayWindowTest::SetUp();
    ManagedFileLocations locations;
    // Keeps the managed files inside the test's temporary directory; there is no documents
    // directory.
    locations.supportDirectory = [this] { return tempPath() / "support"; };
    locations.documentsDirectory = [] { return std::nullopt; };
    locations.rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
      std::filesystem::rename(from, to);
    };
    files_ = std::make_unique<ManagedFileService>(locations);
    // The adapters have to be known to the store before init() opens it, since the repositories
    // read typed records from it.
    registerVurnAdapters(store_);
    store_.init((tempPath() / "vurn").string());
    auto repository = std::make_unique<TasksRepository>(
        std::make_unique<BackendApiService>(backend_.url("")),
        std::make_unique<SyncFilesRepository>(std::make_unique<BackendApiService>(backend_.url("")),
                                              *files_),
        store_, *files_);
    // The repository is initialised while this function still holds it; the next statement moves
    // it into the provider.
    awaitTask(repository->init());
    tasks_ = std::make_unique<TasksProvider>(
        std::move(repository), &preferences_,
        std::make_unique<SyncedFileAccess>(
            *files_, std::make_unique<SyncFilesRepository>(
                         std::make_unique<BackendApiService>(backend_.url("")), *files_)));
    awaitTask(tasks_->init(true));
    // Relies on the provider having at least one list after init(); new tasks go into the first
    // one.
    listId_ = tasks_->lists().front()->id;
    events_ =
        std::make_unique<EventsProvider>(std::make_unique<EventsRepository>(store_), &preferences_);
    awaitTask(events_->init());
    // The links hold plain pointers to both providers, so they must be built after them and
    // destroyed before them.
    links_ = std::make_unique<LinksProvider>(std::make_unique<ItemLinksRepository>(store_),
                                             LinkSources::of(tasks_.get(), nullptr, events_.get()));
    links_->init();
    events_->setViewMode(EventViewMode::week);
  }

  // The view goes first because it refers to the providers, and work still queued in the main loop
  // runs while they are alive. The providers then go in the reverse order of their creation, links
  // first.
  void TearDown() override {
    if (view_) page_.remove(*view_);
    view_.reset();
    drainMainLoop();
    pumpEvents();
    OverlayWindowTest::TearDown();
    links_.reset();
    events_.reset();
    tasks_.reset();
  }

  // Shows the week that contains the fixed date. A test that needs its own way to create the event
  // sets createBlockEvent_ before this call. Names and ids passed to the two callbacks are
  // collected, so a test can tell an opened event from an opened task.
  ui::TimelineView& show() {
    ui::EventsViewContext context{
        *events_,
        catalog_,
        [this](const StoredEvent& event) { opened_.push_back(event->name); },
        {},
        tasks_.get(),
        links_.get(),
        [this](const std::string& id) { openedTasks_.push_back(id); },
        createBlockEvent_};
    view_ = std::make_unique<ui::TimelineView>(context, EventViewMode::week);
    page_.pack_start(*view_, true, true);
    view_->show();
    pumpEvents();
    return *view_;
  }

  // Content coordinates of a time on a day of the shown week (Monday = 0).
  std::pair<double, double> pointAt(int weekday, double hours) {
    auto& canvas = view_->canvas();
    // The hour labels take a fixed width on the left, and the days share the rest equally.
    const double column =
        (canvas.get_allocated_width() - kTimelineHourColumnWidth) / canvas.days().size();
    // Half a column is added to land in the middle of the day. The grid's top moves when the strip
    // appears or empties, so a point has to be worked out again after such a change.
    return {kTimelineHourColumnWidth + column * (weekday + 0.5),
            canvas.gridTop() + canvas.geometry().dayHeight() * hours / 24};
  }

  // Returns whether the canvas took the task. The event, link and due date are written later by a
  // coroutine, so the loop is drained here and callers can check the results at once.
  bool drop(const TaskPtr& task, int weekday, double hours) {
    auto [x, y] = pointAt(weekday, hours);
    const bool taken = view_->canvas().dropTask(task, x, y);
    drainMainLoop();
    pumpEvents();
    return taken;
  }

  // A strip that is missing or hidden reads as an empty list, so tests need not tell the two
  // apart.
  std::vector<std::string> stripTexts() {
    std::vector<std::string> texts;
    if (view_->strip() == nullptr || !view_->strip()->get_visible()) return texts;
    for (const auto& task : view_->strip()->tasks()) texts.push_back(task->text);
    return texts;
  }

  // Reads the current record from the repository. A TaskPtr fetched before an update still shows
  // the old values.
  TaskPtr stored(const std::string& id) { return tasks_->repository().getTask(id); }
  const ui::SnackBar* snack() { return overlay_.snackBars().current(); }

  // The zone and the clock stand first among the members, so they are set before anything else is
  // built and are restored last.
  ZoneGuard zone_{"Europe/Berlin"};
  ScopedFakeTime time_{1'741'190'400'000'000};  // 2025-03-05T16:00Z, a Wednesday, 17:00 here
  CatalogHolder catalog_{"en"};
  FakeBackend backend_;
  // The preferences, files and store are declared above the providers that use them, so they also
  // outlive them if a test ends early.
  MemoryPreferenceStore preferences_;
  std::unique_ptr<ManagedFileService> files_;
  vurn::VurnImpl store_;
  std::unique_ptr<TasksProvider> tasks_;
  std::unique_ptr<EventsProvider> events_;
  std::unique_ptr<LinksProvider> links_;
  std::string listId_;
  // Empty by default, in which case the block is created through the events provider.
  std::function<Task<StoredEvent>(NewEvent)> createBlockEvent_;
  std::unique_ptr<ui::TimelineView> view_;
  std::vector<std::string> opened_;
  std::vector<std::string> openedTasks_;
};

TEST_F(TaskBlocksTest, ATaskDroppedOnHalfPastTenBecomesABlockAndUndoPutsEverythingBack) {
  TaskPtr task = tasks_->createTask(listId_, "Write report", {.dueDate = berlin(3, 5, 18)});
  task = stored(task->id);
  // The estimate sets the length of the block and the colour key is carried over to the event, so
  // both are given before the drop.
  awaitTask(tasks_->updateTask(task->copyWith({.estimateMinutes = 45, .backgroundColorKey = 3})));
  task = stored(task->id);
  show();
  EXPECT_THAT(stripTexts(), ElementsAre("Write report"));
  // The strip stands above the day headers and scrolls away with them.
  auto& canvas = view_->canvas();
  // The space between the day headers and the grid is what the strip takes up; without a strip it
  // would be 0.
  const double band = canvas.gridTop() - canvas.headerHeight();
  EXPECT_GE(band, view_->strip()->get_allocated_height());
  EXPECT_GT(band, 40);
  auto stripTop = [&] {
    int x = 0, y = 0;
    view_->strip()->translate_coordinates(canvas, 0, 0, x, y);
    return y;
  };
  EXPECT_EQ(stripTop(), 0);
  view_->scroll()->set_value(30);
  // The strip's position follows the scroll value on a later turn of the main loop, so it is
  // waited for.
  EXPECT_TRUE(waitUntil([&] { return stripTop() == -30; }));
  view_->scroll()->set_value(0);

  ASSERT_TRUE(drop(task, 2, 10.6));  // Wednesday, 10:36 snaps to 10:30
  ASSERT_EQ(events_->allEvents().size(), 1u);
  const StoredEvent event = events_->allEvents().front();
  EXPECT_EQ(event->name, "Write report");
  EXPECT_FALSE(event->isAllDay);
  EXPECT_TRUE(event->startAt.isAtSameMomentAs(berlin(3, 5, 10, 30)));
  // 10:30 plus the estimate of 45 minutes.
  EXPECT_TRUE(event->endAt.isAtSameMomentAs(berlin(3, 5, 11, 15)));
  EXPECT_EQ(event->backgroundColorKey, 3);
  // The drop moves the due date from 18:00 to the start of the block; the undo below has to bring
  // 18:00 back.
  EXPECT_TRUE(stored(task->id)->dueDate->isAtSameMomentAs(berlin(3, 5, 10, 30)));
  ASSERT_EQ(links_->linksFor(AppModule::events, event->id).size(), 1u);
  EXPECT_EQ(links_->linksFor(AppModule::events, event->id).front().id, task->id);
  // Placed: off the strip; the block shows the task and opens it.
  EXPECT_THAT(stripTexts(), IsEmpty());
  ASSERT_NE(view_->canvas().blockTask(event->id), nullptr);
  // 10:45 lies inside the block. The point is worked out after the drop, because the empty strip
  // has moved the grid.
  auto [x, y] = pointAt(2, 10.75);
  view_->canvas().tapAt(x, y);
  EXPECT_THAT(openedTasks_, ElementsAre(task->id));
  EXPECT_THAT(opened_, IsEmpty());
  // So does its accessible child's action.
  const DrawnItem* block = nullptr;
  for (const auto& item : canvas.accessibleItems().items()) {
    if (item.name == "Write report") block = &item;
  }
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(block->activate);
  block->activate();
  // The same id twice: once from the tap and once from the accessible action.
  EXPECT_THAT(openedTasks_, ElementsAre(task->id, task->id));

  ASSERT_NE(snack(), nullptr);
  EXPECT_EQ(snack()->text, "\u201cWrite report\u201d is on the calendar");
  // The message stays until it is dismissed, so the undo does not run out.
  EXPECT_TRUE(snack()->persist);
  ASSERT_NE(overlay_.snackBars().actionButton(), nullptr);
  overlay_.snackBars().actionButton()->clicked();
  drainMainLoop();
  pumpEvents();
  EXPECT_THAT(events_->allEvents(), IsEmpty());
  // Looked up from the task's side, since the event at the other end of the link is gone by now.
  EXPECT_TRUE(links_->repository().linksFor(AppModule::tasks, task->id).empty());
  EXPECT_TRUE(stored(task->id)->dueDate->isAtSameMomentAs(berlin(3, 5, 18)));
  EXPECT_THAT(stripTexts(), ElementsAre("Write report"));
}

TEST_F(TaskBlocksTest, UndoClearsADueDateThatWasNotThereAndSurvivesADeletedTask) {
  show();
  for (const bool deleteTask : {false, true}) {
    SCOPED_TRACE(deleteTask);
    const TaskPtr task = tasks_->createTask(listId_, "Call the bank");
    // Without an estimate the block lasts an hour, so a drop just before midnight is moved up to
    // start at 23:00. Weekday 0 is Monday, 3 March.
    ASSERT_TRUE(drop(task, 0, 23.99));  // a drop at the bottom ends by midnight
    ASSERT_EQ(events_->allEvents().size(), 1u);
    const StoredEvent event = events_->allEvents().front();
    EXPECT_TRUE(event->startAt.isAtSameMomentAs(berlin(3, 3, 23)));
    // On the second round the task is gone before the undo, which must still remove the event and
    // the link and report success.
    if (deleteTask) tasks_->deleteTask(task->id);

    // Built by hand, as the drop's own undo would be, with nullopt for the due date the task had
    // before. Undo then clears the date the drop has set.
    ui::TaskBlockUndo undo{event, events_.get(), tasks_.get(), links_.get(), &catalog_,
                           {},    std::nullopt,  task->id};
    EXPECT_TRUE(awaitTask(ui::undoTaskBlock(undo)));
    // The next round counts on this too, since it expects exactly one event after its drop.
    EXPECT_THAT(events_->allEvents(), IsEmpty());
    EXPECT_TRUE(links_->repository().linksFor(AppModule::events, event->id).empty());
    if (!deleteTask) {
      EXPECT_FALSE(stored(task->id)->dueDate.has_value());
    }
  }
}

TEST_F(TaskBlocksTest, AFailingCreateShowsTheCalendarMessageAndWritesNothing) {
  createBlockEvent_ = [](NewEvent) -> Task<StoredEvent> {
    throw CalendarFailure(CalendarFailureKind::writeFailed);
    // Not reached, but co_return is what makes this lambda a coroutine. The exception is then
    // raised inside the task and not by the plain call.
    co_return nullptr;
  };
  const TaskPtr task = tasks_->createTask(listId_, "Pay rent", {.dueDate = berlin(3, 6, 9)});
  show();
  drop(task, 3, 9);
  EXPECT_THAT(events_->allEvents(), IsEmpty());
  EXPECT_TRUE(links_->repository().linksFor(AppModule::tasks, task->id).empty());
  EXPECT_TRUE(stored(task->id)->dueDate->isAtSameMomentAs(berlin(3, 6, 9)));
  ASSERT_NE(snack(), nullptr);
  EXPECT_EQ(snack()->text, catalog_.l10n().eventsCalendarFailureWriteFailed());
  // Nothing was created, so the message offers no undo.
  EXPECT_TRUE(snack()->actionLabel.empty());
}

TEST_F(TaskBlocksTest, AChipDragsItsTaskDownwardsAndScrollsTheStripSideways) {
  std::vector<TaskPtr> made;
  // Thirty long titles are wider than the window, which gives the strip something to scroll.
  for (int i = 0; i < 30; ++i) {
    made.push_back(tasks_->createTask(listId_, "Task with a long title " + std::to_string(i),
                                      {.dueDate = berlin(3, 5, 18)}));
  }
  show();
  Gtk::Widget* chip = view_->strip()->chipFor(made[0]->id);
  ASSERT_NE(chip, nullptr);
  // The scrolled window is three levels above the chip. A change to the widgets in between makes
  // the cast return null, and the assertion after it stops the test.
  auto* scroller =
      dynamic_cast<Gtk::ScrolledWindow*>(chip->get_parent()->get_parent()->get_parent());
  ASSERT_NE(scroller, nullptr);
  auto sideways = scroller->get_hadjustment();
  ASSERT_GT(sideways->get_upper() - sideways->get_page_size(), 100);
  // Starts away from 0 so that a pull to the right has room to scroll back.
  sideways->set_value(100);
  int drags = 0;
  Glib::RefPtr<Gdk::DragContext> dragged;
  chip->signal_drag_begin().connect([&](const Glib::RefPtr<Gdk::DragContext>& context) {
    ++drags;
    dragged = context;
  });

  // The chip as the pointer moves it: a press, then movement by (dx, dy).
  auto gesture = [&](double dx, double dy) {
    GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
    // Freeing a GDK event also releases its window, so the event needs a reference of its own.
    press->button.window = GDK_WINDOW(g_object_ref(chip->get_window()->gobj()));
    press->button.button = 1;
    press->button.x = press->button.x_root = 10;
    press->button.y = press->button.y_root = 10;
    // Events made by hand carry no device, and GTK needs the pointer device to follow a gesture or
    // start a drag.
    gdk_event_set_device(
        press, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_widget_event(chip->gobj(), press);
    // The movement comes in four equal steps, as from a real pointer, so the chip sees it grow
    // before it has to choose a direction.
    for (int step = 1; step <= 4; ++step) {
      GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
      motion->motion.window = GDK_WINDOW(g_object_ref(chip->get_window()->gobj()));
      motion->motion.state = GDK_BUTTON1_MASK;
      motion->motion.x = motion->motion.x_root = 10 + dx * step / 4;
      motion->motion.y = motion->motion.y_root = 10 + dy * step / 4;
      gdk_event_set_device(motion, gdk_event_get_device(press));
      gtk_widget_event(chip->gobj(), motion);
      gdk_event_free(motion);
    }
    // Press and release share one event structure, so a copy with another type will do. It keeps
    // the position of the press, not that of the last movement.
    GdkEvent* release = gdk_event_copy(press);
    release->type = GDK_BUTTON_RELEASE;
    gtk_widget_event(chip->gobj(), release);
    gdk_event_free(release);
    gdk_event_free(press);
    pumpEvents();
  };
  gesture(40, 4);  // sideways: the strip follows the pointer, no drag
  // The content moves with the pointer: 40 to the right takes the value from 100 to 60.
  EXPECT_DOUBLE_EQ(sideways->get_value(), 60);
  EXPECT_EQ(drags, 0);
  gesture(5, 30);  // downwards: the task is dragged, the strip stays
  EXPECT_DOUBLE_EQ(sideways->get_value(), 60);
  EXPECT_EQ(drags, 1);
  ASSERT_TRUE(dragged);
  // Ends the drag that has just begun, so that it does not reach into the teardown.
  gtk_drag_cancel(dragged->gobj());
  pumpEvents();
}

TEST_F(TaskBlocksTest, TheStripListsEachOpenUnplacedTaskOnceInOrder) {
  struct Case {
    const char* text;
    std::optional<DateTime> due;
    TaskImportance importance = TaskImportance::none;
  };
  // The first five belong in the strip, out of their final order. The others are left out for one
  // reason each: due after the shown week, no due date, completed, deleted, or already linked to
  // an event.
  const Case cases[] = {
      {"Thursday", berlin(3, 6, 9)},
      {"High late", berlin(3, 5, 20), TaskImportance::high},
      {"High early", berlin(3, 5, 18), TaskImportance::high},
      {"Critical", berlin(3, 5, 21), TaskImportance::critical},
      {"Overdue", berlin(3, 4, 10)},  // schedulable on every day, listed with Monday
      {"Next week", berlin(3, 10, 9)},
      {"No due date", std::nullopt},
      {"Completed", berlin(3, 5, 19)},
      {"Deleted", berlin(3, 5, 19)},
      {"Linked by hand", berlin(3, 5, 19)},
  };
  std::map<std::string, TaskPtr> made;
  for (const auto& c : cases) {
    made[c.text] =
        tasks_->createTask(listId_, c.text, {.dueDate = c.due, .importance = c.importance});
  }
  // The copy is made from the stored record, so the other fields keep their values.
  awaitTask(tasks_->updateTask(stored(made["Completed"]->id)->copyWith({.completed = true})));
  tasks_->deleteTask(made["Deleted"]->id);
  // The meeting lies in the following week, so a link counts as a placement even when its event is
  // not in view.
  const StoredEvent meeting = events_->createEvent(
      {.name = "Meeting", .startAt = berlin(3, 12, 9), .endAt = berlin(3, 12, 10)});
  links_->link(made["Linked by hand"]->id, AppModule::tasks, meeting->id, AppModule::events);

  show();
  // Day by day from Monday, and within Wednesday by importance and then by due time. The overdue
  // task could be placed on any day, but it appears once.
  EXPECT_THAT(stripTexts(),
              ElementsAre("Overdue", "Critical", "High early", "High late", "Thursday"));
  ASSERT_NE(view_->strip()->chipFor(made["Overdue"]->id), nullptr);

  // The hand-made link counts only while its event lives.
  events_->deleteEvent(meeting->id);
  pumpEvents();
  // With the meeting deleted, the task linked by hand is open again and joins the five.
  EXPECT_EQ(stripTexts().size(), 6u);
}

TEST_F(TaskBlocksTest, TheLinkedTaskFollowsTheEventsStartAfterASave) {
  const TaskPtr task = tasks_->createTask(listId_, "Draft slides", {.dueDate = berlin(3, 5, 9)});
  StoredEvent event = events_->createEvent(
      {.name = "Draft slides", .startAt = berlin(3, 5, 9), .endAt = berlin(3, 5, 10)});
  links_->link(task->id, AppModule::tasks, event->id, AppModule::events);

  int writes = 0;
  // Each notification from the tasks provider counts as a write, which makes an unneeded save
  // visible.
  auto counting = tasks_->addListener([&] { ++writes; });
  awaitTask(ui::syncTaskBlockDueDate(*tasks_, links_.get(), event));
  EXPECT_EQ(writes, 0);  // the same start writes nothing

  events_->updateEvent(event->copyWith(
      {.name = event->name, .startAt = berlin(3, 7, 14), .endAt = berlin(3, 7, 15)}));
  // Fetched again because the older record still has the old start.
  event = events_->allEvents().front();
  awaitTask(ui::syncTaskBlockDueDate(*tasks_, links_.get(), event));
  EXPECT_TRUE(stored(task->id)->dueDate->isAtSameMomentAs(berlin(3, 7, 14)));
  EXPECT_EQ(ui::taskBlockedBy(*tasks_, links_.get(), event->id)->id, task->id);
  // Without the links holder there is nothing to follow.
  EXPECT_EQ(ui::taskBlockedBy(*tasks_, nullptr, event->id), nullptr);
  // The listener refers to a local variable, so it must be gone before the test returns.
  counting.disconnect();
}

}  // namespace
}  // namespace quorvel::testing
