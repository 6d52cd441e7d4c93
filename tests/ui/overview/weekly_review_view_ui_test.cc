// The weekly review page: its sections and buttons, rescheduling and completing in place, the
// recorded time, and the offer on the Today panel that opens it above the panel.
#include <gmock/gmock.h>

#include <memory>

#include "app/providers/app_settings_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/page_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/shell/window_title_strip.h"
#include "app/ui/views/overview/today_view.h"
#include "app/ui/views/overview/weekly_review_view.h"
#include "tests/support/main_loop.h"
#include "tests/ui/overview/overview_fixture.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Tests act through real widgets: open() puts the page into the overlay, rowNames() and
// rowButton() read the current section, and stored() shows what reached the task provider. A click
// that changes a task is followed by settleTasks() before the result is read. The page's time
// comes from the fixture's clock, so a test that needs another hour sets the clock before opening.
class WeeklyReviewViewTest : public OverviewUiTest {
 protected:
  void SetUp() override {
    OverviewUiTest::SetUp();
    // Sunday 13 December 2026, 17:00 here: the review's window is open.
    startHolders(DateTime::local(2026, 12, 13, 17));
  }

  // Views come down before the base class does. settings_ and pages_ belong to this class and are
  // destroyed before the overlay of the base, so a page left in it would outlive what it refers
  // to. today_ is null unless a test showed the panel, and the root route stays.
  void TearDown() override {
    if (today_) today_->close(std::nullopt);
    while (overlay_.routeCount() > 1) overlay_.popRoute();
    OverviewUiTest::TearDown();
  }

  // Notes and events are passed as plain pointers that the fixture keeps owning. The pages go in
  // as a callback that reads pages_ when it is called, so a test fills pages_ before the view
  // asks.
  ui::WeeklyReviewServices services() {
    ui::WeeklyReviewServices made{*tasks_, *projects_, settings_, navigation_, catalog_};
    made.notes = notes_.get();
    made.events = events_.get();
    made.scratchpadPages = [this] { return pages_; };
    return made;
  }

  // Clearing closed_ first lets one test open the page twice and still tell the second closing
  // from the first. The check is EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  ui::WeeklyReviewView& open() {
    closed_ = false;
    ui::WeeklyReviewView::open(pageButton_, services(), [this] { closed_ = true; });
    pumpEvents();
    auto* view = findInTree<ui::WeeklyReviewView>(overlay_);
    EXPECT_NE(view, nullptr);
    return *view;
  }

  // The names of the section's rows, as assistive technology reads them.
  static std::vector<std::string> rowNames(ui::WeeklyReviewView& view) {
    std::vector<std::string> names;
    for (Gtk::Widget* child : view.rows().get_children()) {
      // Separators sit among the rows as children of the same container; counting them would break
      // the exact lists that the tests compare.
      if (dynamic_cast<Gtk::Separator*>(child)) continue;
      names.push_back(ui::accessibleName(*child));
    }
    return names;
  }

  // A button of the section's rows by its accessible name, the `index`-th of that name.
  static Gtk::Button* rowButton(ui::WeeklyReviewView& view, const std::string& name,
                                size_t index = 0) {
    // The walk is depth first, so buttons are found in the order of the rows and `index` picks the
    // row when several carry the same button. An index past the end gives null, which the tests
    // also use to show that a button is absent.
    std::vector<Gtk::Button*> found;
    std::function<void(Gtk::Widget&)> walk = [&](Gtk::Widget& widget) {
      auto* button = dynamic_cast<Gtk::Button*>(&widget);
      if (button && ui::accessibleName(*button) == name) found.push_back(button);
      if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
        for (Gtk::Widget* child : container->get_children()) walk(*child);
    };
    walk(view.rows());
    return index < found.size() ? found[index] : nullptr;
  }

  // Looks the task up afresh, because the pointer from addTask() is the task as it was when added.
  // Null when no task has the id.
  TaskPtr stored(const std::string& id) {
    for (const TaskPtr& task : tasks_->allTasks())
      if (task->id == id) return task;
    return nullptr;
  }

  // The main loop is drained first so that pending task work is done, then the events let the
  // views show its result.
  void settleTasks() {
    drainMainLoop();
    pumpEvents();
  }

  // Held in memory and built anew with the fixture for each test, so no review recorded by one
  // test is seen by another.
  AppSettingsProvider settings_{std::make_shared<MemoryPreferenceStore>()};
  std::vector<std::shared_ptr<const ScratchpadPage>> pages_;
  std::shared_ptr<ui::DialogHandle<bool>> today_;
  bool closed_ = false;
};

// No tasks, projects or pages are added, so each section shows its empty message and the four
// steps can be walked without touching a row.
TEST_F(WeeklyReviewViewTest, TheButtonsAndTheProgressFollowTheSteps) {
  ui::WeeklyReviewView& view = open();
  EXPECT_EQ(view.appBar().title().get_text(), "Weekly review");
  ASSERT_NE(view.appBar().backButton(), nullptr);
  const std::vector<std::string> headings = {"Overdue", "No date", "Quiet projects",
                                             "Scratchpad left behind"};
  const std::vector<std::string> empties = {
      "Nothing overdue. Good week.", "Everything open has a date.",
      "Every project has been touched recently.", "No scratchpad pages left sitting."};
  for (int step = 0; step < 4; ++step) {
    SCOPED_TRACE(step);
    EXPECT_EQ(view.step(), step);
    // The first section already counts: step 0 gives 0.25 and step 3 gives 1.0.
    EXPECT_DOUBLE_EQ(view.progress().get_fraction(), (step + 1) / 4.0);
    EXPECT_EQ(view.heading().get_text(), headings[step]);
    EXPECT_TRUE(view.emptyMessage().get_visible());
    EXPECT_EQ(view.emptyMessage().get_text(), empties[step]);
    EXPECT_EQ(view.backButton().get_visible(), step > 0);
    EXPECT_EQ(ui::accessibleName(view.nextButton()), step == 3 ? "Done" : "Next");
    EXPECT_EQ(ui::accessibleName(view.finishButton()), "Finish now");
    // The last step is left alone here, since its button is Done and would finish the review
    // before the Back button is tried.
    if (step < 3) view.nextButton().clicked();
  }
  view.backButton().clicked();
  EXPECT_EQ(view.step(), 2);
  EXPECT_FALSE(settings_.lastWeeklyReviewAt().has_value());

  // Done on the last section records the page's time and closes it.
  view.nextButton().clicked();
  // Copied while the page is still open; the next click closes it.
  const DateTime opened = view.now();
  view.nextButton().clicked();
  pumpEvents();
  EXPECT_TRUE(closed_);
  ASSERT_TRUE(settings_.lastWeeklyReviewAt().has_value());
  EXPECT_EQ(*settings_.lastWeeklyReviewAt(), opened);
}

// Leaving and finishing both close the page, so closed_ alone cannot tell them apart; the recorded
// time does.
TEST_F(WeeklyReviewViewTest, FinishNowRecordsAtOnceAndTheBackButtonRecordsNothing) {
  ui::WeeklyReviewView& first = open();
  first.appBar().backButton()->clicked();
  pumpEvents();
  EXPECT_TRUE(closed_);
  EXPECT_FALSE(settings_.lastWeeklyReviewAt().has_value());

  ui::WeeklyReviewView& second = open();
  const DateTime opened = second.now();
  // Pressed on the first section: finishing does not require the others to have been visited.
  second.finishButton().clicked();
  pumpEvents();
  EXPECT_TRUE(closed_);
  EXPECT_EQ(settings_.lastWeeklyReviewAt(), opened);
}

TEST_F(WeeklyReviewViewTest, RowsRescheduleToTheEndOfTodayOrOfTheDayAWeekAhead) {
  // Due four days before the page's Sunday, so it lands in the first section; the undated task
  // waits for the second.
  const TaskPtr overdue = addTask("Call the bank with the papers", DateTime::local(2026, 12, 9));
  const TaskPtr undated = addTask("Paint the fence", std::nullopt);
  ui::WeeklyReviewView& view = open();
  EXPECT_THAT(rowNames(view), ElementsAre("Call the bank with the papers"));
  EXPECT_FALSE(view.emptyMessage().get_visible());
  ASSERT_NE(rowButton(view, "Mark done"), nullptr);
  ASSERT_NE(rowButton(view, "Today"), nullptr);
  rowButton(view, "Today")->clicked();
  settleTasks();
  // The new due time is the last minute of the page's day, not the moment of the click at 17:00.
  EXPECT_EQ(stored(overdue->id)->dueDate, DateTime::local(2026, 12, 13, 23, 59));
  EXPECT_THAT(rowNames(view), IsEmpty());
  EXPECT_TRUE(view.emptyMessage().get_visible());

  view.nextButton().clicked();
  EXPECT_THAT(rowNames(view), ElementsAre("Paint the fence"));
  EXPECT_EQ(rowButton(view, "Mark done"), nullptr) << "an undated row has two buttons";
  ASSERT_NE(rowButton(view, "Next week"), nullptr);
  rowButton(view, "Next week")->clicked();
  settleTasks();
  // Seven days on from Sunday the 13th is Sunday the 20th, again at 23:59; it is not the Monday
  // that starts the next calendar week.
  EXPECT_EQ(stored(undated->id)->dueDate, DateTime::local(2026, 12, 20, 23, 59));
  EXPECT_THAT(rowNames(view), IsEmpty());
}

TEST_F(WeeklyReviewViewTest, TheKeyboardStartsOnNextAndTabReachesEveryControl) {
  // One overdue task gives the section a row with all three of its buttons. The page's own Back
  // button is not in the list below because it is hidden on the first step.
  addTask("Call the bank", DateTime::local(2026, 12, 9));
  ui::WeeklyReviewView& view = open();
  focusWindow();
  ASSERT_TRUE(waitUntil([&] { return view.nextButton().has_focus(); }));
  const std::vector<Gtk::Widget*> stops = tabCycle();
  for (Gtk::Widget* control :
       {static_cast<Gtk::Widget*>(view.appBar().backButton()),
        static_cast<Gtk::Widget*>(rowButton(view, "Today")),
        static_cast<Gtk::Widget*>(rowButton(view, "Next week")),
        static_cast<Gtk::Widget*>(rowButton(view, "Mark done")),
        static_cast<Gtk::Widget*>(&view.finishButton()),
        static_cast<Gtk::Widget*>(&view.nextButton())}) {
    // rowButton() may return null, and a missing button should fail here rather than in the search
    // of the tab stops.
    ASSERT_NE(control, nullptr);
    EXPECT_THAT(stops, ::testing::Contains(control)) << ui::accessibleName(*control);
  }
}

TEST_F(WeeklyReviewViewTest, MarkDoneOnABlockedTaskChangesNothingAndSaysWhy) {
  // Without a date the blocker stays out of the overdue section, so "Mark done" can only belong to
  // the blocked task.
  const TaskPtr blocker = addTask("Get the keys", std::nullopt);
  TaskPtr blocked = addTask("Move in", DateTime::local(2026, 12, 10));
  TaskCopyOptions dependency;
  dependency.blockedByTaskId = blocker->id;
  // Waited for, so that the dependency is stored before the page is built and the button pressed.
  awaitTask(tasks_->updateTask(blocked->copyWith(dependency)));
  ui::WeeklyReviewView& view = open();
  ASSERT_NE(rowButton(view, "Mark done"), nullptr);
  rowButton(view, "Mark done")->clicked();
  ASSERT_TRUE(waitUntil([&] { return overlay_.snackBars().current() != nullptr; }));
  EXPECT_EQ(overlay_.snackBars().current()->text,
            "This task depends on \"Get the keys\" which is not done yet!");
  EXPECT_FALSE(stored(blocked->id)->completed);
  EXPECT_THAT(rowNames(view), ElementsAre("Move in"));

  // Once the blocker is done, the same button completes it and the row goes.
  awaitTask(tasks_->toggleTaskCompleted(stored(blocker->id)));
  settleTasks();
  // The button is looked up again instead of kept from before, as the rows can be rebuilt when
  // tasks change.
  rowButton(view, "Mark done")->clicked();
  settleTasks();
  EXPECT_TRUE(stored(blocked->id)->completed);
  EXPECT_THAT(rowNames(view), IsEmpty());
}

TEST_F(WeeklyReviewViewTest, APageLeftOpenPastMidnightKeepsItsFirstTime) {
  // Ten minutes before midnight; this is the time the page takes when it opens and keeps from then
  // on.
  time_.clock().setNowMicroseconds(DateTime::local(2026, 12, 13, 23, 50).microsecondsSinceEpoch());
  const TaskPtr dueSunday = addTask("Water the plants", DateTime::local(2026, 12, 13));
  const TaskPtr undated = addTask("Sort the photos", std::nullopt);
  ui::WeeklyReviewView& view = open();
  EXPECT_THAT(rowNames(view), IsEmpty());

  time_.clock().setNowMicroseconds(DateTime::local(2026, 12, 14, 0, 30).microsecondsSinceEpoch());
  // A rebuild after midnight: the date-only task due Sunday is still not overdue to this page.
  addTask("Something new", std::nullopt);
  // By the clock it is now Monday 00:30, when a task due on Sunday would count as overdue; the
  // list stays empty because the page still measures against 23:50.
  settleTasks();
  EXPECT_THAT(rowNames(view), IsEmpty());

  view.nextButton().clicked();
  ASSERT_NE(rowButton(view, "Today"), nullptr);
  rowButton(view, "Today")->clicked();
  settleTasks();
  // "Today" is still the page's Sunday, although the clock has moved on to the 14th.
  EXPECT_EQ(stored(undated->id)->dueDate, DateTime::local(2026, 12, 13, 23, 59));
  view.finishButton().clicked();
  // The time of opening is recorded, not the 00:30 of the click. It is read without pumping
  // events, so the click itself must store it.
  EXPECT_EQ(settings_.lastWeeklyReviewAt(), DateTime::local(2026, 12, 13, 23, 50));
}

TEST_F(WeeklyReviewViewTest, QuietProjectsAndStalePagesAreListedAndAPageOpensInTheMainView) {
  const DateTime now = DateTime::now();
  const auto quiet = projects_->createProject("Garden");
  const auto busy = projects_->createProject("Kitchen");
  // Both projects are new; the fresh task is what keeps Kitchen out of the quiet list, while
  // Garden has none.
  tasks_->createTask(listId_, "Buy tiles", {.projectId = busy->id});
  auto page = std::make_shared<ScratchpadPage>();
  page->id = "page-1";
  page->name = "Old ideas";
  page->updatedAt = now.subtract(std::chrono::hours(24 * 20));
  page->blocks.push_back(ScratchpadBlock{});
  pages_ = {page};

  // Opened from the Today panel: the panel waits hidden under the page.
  settings_.loadSettings();
  ui::TodayServices today{*tasks_, *events_, navigation_, catalog_, notes_.get()};
  today.settings = &settings_;
  // Plays the part of the shell: the panel only calls this with a widget, and the page is opened
  // from that widget with services made at that moment.
  today.openWeeklyReview = [this](Gtk::Widget& context) {
    ui::WeeklyReviewView::open(context, services(), [this] { closed_ = true; });
  };
  today_ = ui::TodayView::show(pageButton_, std::move(today));
  pumpEvents();
  auto* panel = findInTree<ui::TodayView>(overlay_);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(panel->reviewOffer().get_visible());
  EXPECT_EQ(ui::accessibleName(panel->reviewOffer()), "Review your week");
  panel->reviewOffer().clicked();
  pumpEvents();
  auto* view = findInTree<ui::WeeklyReviewView>(overlay_);
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(overlay_.topModal()) << "the panel belongs to the page below";

  // Two steps skip the overdue and undated sections and arrive at the projects.
  view->nextButton().clicked();
  view->nextButton().clicked();
  EXPECT_THAT(rowNames(*view), ElementsAre("Garden"));
  view->nextButton().clicked();
  EXPECT_THAT(rowNames(*view), ElementsAre("Old ideas"));
  Gtk::Button* open = rowButton(*view, "Old ideas");
  ASSERT_NE(open, nullptr);
  open->clicked();
  pumpEvents();
  EXPECT_TRUE(closed_);
  // The panel's closing is waited for, since it need not be complete when the page has gone.
  EXPECT_TRUE(waitUntil([&] { return !today_->isOpen(); })) << "the panel closes too";
  const auto asked = navigation_.consumePendingItem();
  ASSERT_TRUE(asked.has_value());
  EXPECT_EQ(*asked, (AppItemRef{AppModule::scratchpad, "page-1"}));
  // Following a row out of the review leaves it unfinished, so nothing is recorded and it can be
  // offered again.
  EXPECT_FALSE(settings_.lastWeeklyReviewAt().has_value());
}

TEST_F(WeeklyReviewViewTest, TheOfferShowsFromSixteenOnTheReviewDayAndGoesOnceFinished) {
  // One minute before the offer begins. The clock is set before the panel is shown, because the
  // offer is decided when the panel is built.
  time_.clock().setNowMicroseconds(DateTime::local(2026, 12, 13, 15, 59).microsecondsSinceEpoch());
  ui::TodayServices today{*tasks_, *events_, navigation_, catalog_, notes_.get()};
  today.settings = &settings_;
  today.openWeeklyReview = [this](Gtk::Widget& context) {
    ui::WeeklyReviewView::open(context, services(), [this] { closed_ = true; });
  };
  today_ = ui::TodayView::show(pageButton_, std::move(today));
  pumpEvents();
  auto* panel = findInTree<ui::TodayView>(overlay_);
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->reviewOffer().get_visible());

  // The next build after 16:00 offers it.
  time_.clock().setNowMicroseconds(DateTime::local(2026, 12, 13, 16).microsecondsSinceEpoch());
  // The task itself does not matter; adding it makes the panel build again, now at exactly 16:00,
  // which already counts.
  addTask("Anything", std::nullopt);
  settleTasks();
  ASSERT_TRUE(panel->reviewOffer().get_visible());

  panel->reviewOffer().clicked();
  pumpEvents();
  auto* view = findInTree<ui::WeeklyReviewView>(overlay_);
  ASSERT_NE(view, nullptr);
  view->finishButton().clicked();
  pumpEvents();
  EXPECT_TRUE(closed_);
  // Back on the panel, which has the keyboard again and offers the review no more.
  ASSERT_NE(overlay_.topModal(), nullptr);
  EXPECT_TRUE(today_->isOpen());
  // The top modal is the layer that holds the panel, so the panel is looked for inside it rather
  // than compared with it.
  EXPECT_TRUE(panel->is_ancestor(*overlay_.topModal()));
  EXPECT_FALSE(panel->reviewOffer().get_visible());

}

}  // namespace
}  // namespace quorvel::testing
