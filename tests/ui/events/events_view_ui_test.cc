// The events page: header and period buttons, the bodies of the view modes and what a tap does.
#include <gmock/gmock.h>

#include <memory>
#include <optional>

#include "app/common/async/fake_timer_service.h"
#include "app/common/color/color_utils.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/views/events/colour_transitions.h"
#include "app/ui/views/events/events_module_page.h"
#include "app/ui/views/events/month_view.h"
#include "app/ui/views/events/timeline_view.h"
#include "app/ui/views/events/upcoming_view.h"
#include "app/ui/views/events/year_view.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/ui/ui_fixture.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ui::accessibleName;

// Shows the whole events page, menu and body, in a real window over a store in a temporary
// directory, and checks what the header, the drawn bodies and their accessible children report. A
// test adds events and picks a view mode through the provider, calls show(), and then taps, clicks
// or uses the keyboard. Opened events and offered drafts end up in opened_ and seeds_. Drawing,
// animations and accessible actions finish on later turns of the main loop, so the tests wait for
// their results. The clock stands at 5 March 2025, which is both today and the date selected at
// the start.
class EventsViewTest : public UiTest {
 protected:
  // The adapters are registered before the store is opened, and the provider is loaded before any
  // page refers to it.
  void SetUp() override {
    UiTest::SetUp();
    registerVurnAdapters(store_);
    store_.init((tempPath() / "vurn").string());
    events_ =
        std::make_unique<EventsProvider>(std::make_unique<EventsRepository>(store_), &preferences_);
    awaitTask(events_->init());
  }

  // The window holds the page's widgets and the page refers to the provider, so they are taken
  // down in that order.
  void TearDown() override {
    window_.reset();
    page_.reset();
    events_.reset();
    UiTest::TearDown();
  }

  // Events added before or after this call both reach the page. The size matters to tests that
  // check geometry or the number of columns.
  ui::EventsModulePage& show(int width = 1200, int height = 800) {
    page_ = std::make_unique<ui::EventsModulePage>(
        *events_, catalog_, [this](const StoredEvent& event) { opened_.push_back(event->name); },
        [this](const EventDraftSeed& seed) { seeds_.push_back(seed); });
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(width, height);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    row->pack_start(page_->leftMenu(), false, false);
    row->pack_start(page_->page(), true, true);
    window_->add(*row);
    // Shows only the row itself, so parts that the page keeps hidden stay hidden.
    row->show();
    EXPECT_TRUE(showAndWait(*window_));
    pumpEvents();
    return *page_;
  }

  // An all-day event ends at the midnight after its last day, so one on 6 March runs from the 6th
  // to the 7th.
  StoredEvent add(const std::string& name, DateTime start, DateTime end, bool allDay = false) {
    return events_->createEvent({.name = name, .startAt = start, .endAt = end, .isAllDay = allDay});
  }

  // Gives the current body as the expected type and fails the test if it is another one. A change
  // of view mode builds a new body, so call this again after one and drop the earlier reference.
  template <typename Body>
  Body& body() {
    pumpEvents();
    auto* found = dynamic_cast<Body*>(page_->view().body());
    EXPECT_NE(found, nullptr);
    return *found;
  }

  // The zone and the clock come first, so they are in place before any date is made and are put
  // back last.
  ZoneGuard zone_{"Europe/Berlin"};
  ScopedFakeTime time_{1'741'190'400'000'000};  // 2025-03-05T16:00Z, a Wednesday
  vurn::VurnImpl store_;
  // Kept apart from the provider so that a second provider can read what the first one saved.
  MemoryPreferenceStore preferences_;
  std::unique_ptr<EventsProvider> events_;
  CatalogHolder catalog_{"en"};
  std::unique_ptr<ui::EventsModulePage> page_;
  std::unique_ptr<Gtk::Window> window_;
  std::vector<std::string> opened_;
  std::vector<EventDraftSeed> seeds_;
};

TEST_F(EventsViewTest, PeriodButtonsMoveEachViewAcrossMonthAndYearEnds) {
  auto& page = show();
  auto& view = page.view();
  struct Step {
    EventViewMode mode;
    DateTime from;
    // A pointer to the method that returns the button, so one table can cover previous, next and
    // today.
    Gtk::Button& (ui::EventsView::*button)();
    std::string title;
  };
  // The steps cross an end where a slip would show. Next from Friday, 26 December leads to 2
  // January, whose week is titled by both years. Previous on the upcoming list goes back 30 days,
  // from 20 December to 20 November. Today returns from 2024 to the fixed date.
  const Step steps[] = {
      {EventViewMode::month, DateTime::local(2025, 12, 31), &ui::EventsView::nextButton,
       "January 2026"},
      {EventViewMode::month, DateTime::local(2025, 1, 31), &ui::EventsView::previousButton,
       "December 2024"},
      {EventViewMode::week, DateTime::local(2025, 12, 26), &ui::EventsView::nextButton,
       "Dec 29, 2025 - Jan 4, 2026"},
      {EventViewMode::week, DateTime::local(2025, 3, 5), &ui::EventsView::previousButton,
       "Feb 24 - Mar 2 2025"},
      {EventViewMode::day, DateTime::local(2025, 12, 31), &ui::EventsView::nextButton,
       "Thursday, January 1, 2026"},
      {EventViewMode::day, DateTime::local(2025, 3, 1), &ui::EventsView::previousButton,
       "Friday, February 28, 2025"},
      {EventViewMode::year, DateTime::local(2025, 6, 1), &ui::EventsView::nextButton, "2026"},
      {EventViewMode::upcomingList, DateTime::local(2025, 12, 20), &ui::EventsView::previousButton,
       "Nov 20 - Dec 19 2025"},
      {EventViewMode::month, DateTime::local(2024, 1, 9), &ui::EventsView::todayButton,
       "March 2025"},
      {EventViewMode::week, DateTime::local(2024, 1, 9), &ui::EventsView::todayButton,
       "March 3-9 2025"},
  };
  for (const auto& step : steps) {
    // The mode and date are set anew for each step, so no step depends on the one before it.
    events_->setViewMode(step.mode);
    events_->setSelectedDate(step.from);
    (view.*step.button)().clicked();
    EXPECT_EQ(view.title(), step.title) << name(step.mode);
  }
}

TEST_F(EventsViewTest, QuickRangesReplaceTheTitleAndHideThePeriodButtons) {
  auto& view = show().view();
  events_->showTodayShortcut();
  EXPECT_EQ(view.title(), "Today");
  EXPECT_FALSE(view.periodButtonsShown());
  // The key joins the view mode and the quick range, so today's range differs from a plain day
  // view.
  EXPECT_EQ(view.bodyKey(), "day_today");
  events_->showThisWeekShortcut();
  EXPECT_EQ(view.title(), "This week");
  EXPECT_EQ(view.bodyKey(), "week_thisWeek");
  // Choosing a view mode ends the quick range, and with it the fixed title and the hidden buttons.
  events_->setViewMode(EventViewMode::month);
  EXPECT_EQ(view.title(), "March 2025");
  EXPECT_TRUE(view.periodButtonsShown());
  EXPECT_EQ(accessibleName(view.previousButton()), "Previous page");
  EXPECT_EQ(accessibleName(view.nextButton()), "Next page");
  EXPECT_EQ(accessibleName(view.todayButton()), "Today");
}

TEST_F(EventsViewTest, OnlyANewViewModeBuildsANewBody) {
  auto& view = show().view();
  events_->setViewMode(EventViewMode::week);
  // Kept as a bare pointer to compare identities: the next period must reuse this very widget.
  Gtk::Widget* week = view.body();
  ASSERT_NE(dynamic_cast<ui::TimelineView*>(week), nullptr);
  auto& timeline = body<ui::TimelineView>();
  timeline.scroll()->set_value(300);
  events_->nextPeriod();
  EXPECT_EQ(view.body(), week);
  // Since the body stays, so does its scroll position; paging through weeks keeps the same hours
  // in view.
  EXPECT_DOUBLE_EQ(timeline.scroll()->get_value(), 300);
  events_->setViewMode(EventViewMode::day);
  EXPECT_NE(view.body(), week);
  // A new body starts at the top instead of taking over the 300 of the week view.
  EXPECT_DOUBLE_EQ(body<ui::TimelineView>().scroll()->get_value(), 0);
  // The old body goes once the cross-fade is over.
  EXPECT_TRUE(waitUntil([&] { return view.body() != nullptr; }));
}

TEST_F(EventsViewTest, TheMenuSwitchesViewsAndTheModeSurvivesANewHolder) {
  auto& page = show();
  // Rows are found by their English label, which the catalog of this fixture provides.
  page.menuRow("Week view")->clicked();
  EXPECT_EQ(events_->viewMode(), EventViewMode::week);
  EXPECT_TRUE(page.menuRow("Week view")->get_style_context()->has_class("selected"));
  EXPECT_FALSE(page.menuRow("Month view")->get_style_context()->has_class("selected"));
  page.menuRow("Upcoming Events")->clicked();
  EXPECT_EQ(events_->viewMode(), EventViewMode::upcomingCards);
  page.menuRow("Today's events")->clicked();
  EXPECT_EQ(events_->quickRange(), EventsQuickRange::today);
  // A quick range has a row of its own, so the row of the mode chosen before it loses its mark.
  EXPECT_FALSE(page.menuRow("Upcoming Events")->get_style_context()->has_class("selected"));

  page.menuRow("Year view")->clicked();
  // Shares the store and the preferences with the first provider, as after a restart. The mode is
  // back once init() has finished.
  EventsProvider again(std::make_unique<EventsRepository>(store_), &preferences_);
  awaitTask(again.init());
  EXPECT_EQ(again.viewMode(), EventViewMode::year);
}

TEST_F(EventsViewTest, TheAddButtonOffersTheSeedOfTheView) {
  auto& view = show().view();
  events_->setSelectedDate(DateTime::local(2025, 3, 12));
  ASSERT_NE(view.addButton(), nullptr);
  EXPECT_EQ(accessibleName(*view.addButton()), "New Event");
  // No mode has been set yet, so this tap happens in the month view and offers a whole day. The
  // second tap, in the week view, offers 9 to 10 on the same day.
  view.addButton()->tap();
  events_->setViewMode(EventViewMode::week);
  view.addButton()->tap();
  ASSERT_EQ(seeds_.size(), 2u);
  EXPECT_EQ(seeds_[0],
            (EventDraftSeed{DateTime::local(2025, 3, 12), DateTime::local(2025, 3, 13), true}));
  EXPECT_EQ(seeds_[1], (EventDraftSeed{DateTime::local(2025, 3, 12, 9),
                                       DateTime::local(2025, 3, 12, 10), false}));
}

TEST_F(EventsViewTest, MonthCellsSelectDaysOpenChipsAndOfferAllDayEvents) {
  add("Dentist", DateTime::local(2025, 3, 12, 9), DateTime::local(2025, 3, 12, 10));
  show();
  auto& month = body<ui::MonthView>();
  auto& grid = month.grid();
  ASSERT_EQ(grid.days().size(), 42u);  // March 2025 starts on a Saturday
  // Five days of February, 31 of March and six of April fill the 42 cells.
  EXPECT_EQ(grid.days().front(), DateTime::local(2025, 2, 24));
  // The chips are known only after the grid has been drawn.
  EXPECT_TRUE(waitUntil([&] { return !grid.chips().empty(); }));
  ASSERT_EQ(grid.chips().size(), 1u);
  const auto& chip = grid.chips()[0];
  // A point just inside the chip's corner must open the event.
  grid.tapAt(chip.x + 2, chip.y + 2);
  EXPECT_THAT(opened_, ElementsAre("Dentist"));

  // 28 February lies outside the month and can still be selected.
  const auto cell = grid.cellRect(4);
  // Aims at the middle of the cell near its lower edge, away from the day number and any chips.
  grid.tapAt(cell.get_x() + cell.get_width() / 2.0, cell.get_y() + cell.get_height() - 2.0);
  EXPECT_EQ(events_->selectedDate(), DateTime::local(2025, 2, 28));
  // The grid follows the selected date into February.
  EXPECT_EQ(grid.days().front(), DateTime::local(2025, 1, 27));
  // Cell 0 is now 27 January, so 28 February has moved from index 4 to index 32. The rectangle has
  // to be fetched again for the same day.
  const auto last = grid.cellRect(32);
  ASSERT_EQ(grid.days()[32], DateTime::local(2025, 2, 28));
  // A double tap on a day offers a draft for that whole day, here ending on 1 March because
  // February has 28 days.
  grid.doubleTapAt(last.get_x() + last.get_width() / 2.0, last.get_y() + last.get_height() - 2.0);
  ASSERT_EQ(seeds_.size(), 1u);
  EXPECT_EQ(seeds_[0],
            (EventDraftSeed{DateTime::local(2025, 2, 28), DateTime::local(2025, 3, 1), true}));
}

TEST_F(EventsViewTest, PullingTheGridUpShowsTheSelectedDayList) {
  // Both events touch the selected 5 March: one only with its last two hours, the other for the
  // whole day. The day list has to hold both.
  add("Overnight", DateTime::local(2025, 3, 4, 22), DateTime::local(2025, 3, 5, 2));
  add("Holiday", DateTime::local(2025, 3, 5), DateTime::local(2025, 3, 6), true);
  show();
  auto& month = body<ui::MonthView>();
  EXPECT_FALSE(month.dayListShown());
  month.beginPull();
  // Too short a pull: the grid springs back and the day list stays away.
  month.pullBy(40);
  month.releasePull();
  // The value moves to its end by an animation, so it is waited for; the flag is checked after
  // that.
  EXPECT_TRUE(waitUntil([&] { return month.compaction().value == 0; }));
  EXPECT_FALSE(month.compaction().compact);

  month.beginPull();
  month.pullBy(60);
  month.releasePull();
  EXPECT_TRUE(waitUntil([&] { return month.compaction().value == 1; }));
  EXPECT_TRUE(waitUntil([&] { return month.dayListShown(); }));
  // The 32 are the part of the view above the grid. The compact grid takes half of what is left,
  // give or take a rounded pixel.
  const int fullHeight = month.get_allocated_height() - 32;
  EXPECT_NEAR(month.grid().get_allocated_height(), fullHeight / 2.0, 1);
  ASSERT_EQ(month.dayListKeys().size(), 2u);
}

TEST_F(EventsViewTest, TimelineDrawsOverlapsSideBySideAndOffersTheTappedHour) {
  events_->setViewMode(EventViewMode::week);
  add("A", DateTime::local(2025, 3, 5, 9), DateTime::local(2025, 3, 5, 10));
  add("B", DateTime::local(2025, 3, 5, 9, 30), DateTime::local(2025, 3, 5, 11));
  add("Late", DateTime::local(2025, 3, 5, 22), DateTime::local(2025, 3, 6, 2));
  // Five all-day events on one day, more than the header has rows for.
  for (int i = 0; i < 5; ++i) {
    add("All day " + std::to_string(i), DateTime::local(2025, 3, 6), DateTime::local(2025, 3, 7),
        true);
  }
  show(1200, 700);
  auto& canvas = body<ui::TimelineView>().canvas();
  ASSERT_EQ(canvas.days().size(), 7u);
  EXPECT_EQ(canvas.days().front(), DateTime::local(2025, 3, 3));
  // The header grows by 22 for each row of all-day chips but stops at three rows, even with five
  // events.
  EXPECT_DOUBLE_EQ(canvas.headerHeight(), 56 + 3 * 22);

  const auto wednesday = canvas.blocksOf(2);
  ASSERT_EQ(wednesday.size(), 3u);
  EXPECT_EQ(wednesday[0].event->name, "A");
  // Overlapping events share the column: B starts one pixel to the right of A's edge.
  EXPECT_DOUBLE_EQ(wednesday[1].x - wednesday[0].x, wednesday[0].w + 1);
  // The late event is cut at midnight, so its lower edge meets the end of the grid. A block's top
  // is moved down by 0.5 and its height is 1 less than its time span, which explains the 1 and the
  // 0.5.
  EXPECT_DOUBLE_EQ(wednesday[2].y + wednesday[2].h + 1,
                   canvas.headerHeight() + canvas.geometry().dayHeight() + 0.5);
  const auto thursday = canvas.blocksOf(3);
  // The one block is the rest of the late event, from midnight to 02:00; the all-day events stay
  // in the header.
  ASSERT_EQ(thursday.size(), 1u);
  EXPECT_DOUBLE_EQ(thursday[0].y, canvas.headerHeight() + 0.5);

  canvas.tapAt(wednesday[1].x + 3, wednesday[1].y + 3);
  EXPECT_THAT(opened_, ElementsAre("B"));
  const double hour = canvas.geometry().hourHeight();
  // Thursday's only block ends at 02:00, so the same x at half past two in the afternoon hits an
  // empty spot.
  const double x = thursday[0].x + 5;
  canvas.tapAt(x, canvas.headerHeight() + 14.5 * hour);
  EXPECT_EQ(events_->selectedDate(), DateTime::local(2025, 3, 6));
  canvas.doubleTapAt(x, canvas.headerHeight() + 14.5 * hour);
  ASSERT_EQ(seeds_.size(), 1u);
  // The tapped 14:30 is rounded down to the full hour, and the draft lasts one hour.
  EXPECT_EQ(seeds_[0], (EventDraftSeed{DateTime::local(2025, 3, 6, 14),
                                       DateTime::local(2025, 3, 6, 15), false}));
}

// The accessible children of a drawn body, by name.
struct Child {
  std::string name;
  AtkRole role;
  GdkRectangle box;
  // Holds no reference of its own, so it may be used only while the widget still keeps this child.
  // After a redraw or a change of events, fetch the children again.
  AtkObject* object;
};
// Reads the children through ATK, as a screen reader would, in the order in which the widget
// offers them.
std::vector<Child> childrenOf(Gtk::Widget& widget) {
  std::vector<Child> found;
  AtkObject* accessible = widget.get_accessible()->gobj();
  for (int i = 0; i < atk_object_get_n_accessible_children(accessible); ++i) {
    // ATK returns a new reference here, which is given back at the end of the loop.
    AtkObject* child = atk_object_ref_accessible_child(accessible, i);
    GdkRectangle box{};
    // Positions are relative to the widget, so they can be compared with the rectangles it draws.
    atk_component_get_extents(ATK_COMPONENT(child), &box.x, &box.y, &box.width, &box.height,
                              ATK_XY_PARENT);
    found.push_back({atk_object_get_name(child), atk_object_get_role(child), box, child});
    g_object_unref(child);
  }
  return found;
}
// Returns a pointer into the given list, or null. Tests step from it to the entries that follow,
// such as a day's chips, so the list must outlive the pointer.
const Child* childNamed(const std::vector<Child>& children, const std::string& name) {
  for (const auto& child : children) {
    if (child.name == name) return &child;
  }
  return nullptr;
}
// The widget's child of that name now, by value.
std::optional<Child> findChild(Gtk::Widget& widget, const std::string& name) {
  const auto children = childrenOf(widget);
  const Child* found = childNamed(children, name);
  // The list ends with this function, so the entry is copied out of it.
  return found ? std::optional<Child>(*found) : std::nullopt;
}

TEST_F(EventsViewTest, DrawnMonthAndWeekHandTheirEventsToAssistiveTechnology) {
  add("Dentist", DateTime::local(2025, 3, 5, 9), DateTime::local(2025, 3, 5, 10));
  // A name of a single space counts as blank and is read out as "Untitled".
  add(" ", DateTime::local(2025, 3, 6), DateTime::local(2025, 3, 7), true);
  show();
  auto& grid = body<ui::MonthView>().grid();
  EXPECT_TRUE(waitUntil([&] { return grid.chips().size() == 2; }));
  auto month = childrenOf(grid);
  // The 42 days come with two more children for the two events.
  ASSERT_EQ(month.size(), 42u + 2u);  // the days, each followed by its chips
  // A day tells how many events it holds.
  const Child* day = childNamed(month, "Wednesday, March 5, 2025, 1 event");
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(day->role, ATK_ROLE_TABLE_CELL);
  // The entry right after a day is its first chip.
  EXPECT_EQ(day[1].name, "Dentist");
  EXPECT_EQ(day[1].role, ATK_ROLE_PUSH_BUTTON);
  EXPECT_EQ(day[2].name, "Thursday, March 6, 2025, 1 event");
  EXPECT_EQ(day[3].name, "Untitled");  // a blank name
  const auto& chip = grid.chips()[0];
  // ATK uses whole pixels, so the fraction of the drawn position is cut off.
  EXPECT_EQ(day[1].box.x, static_cast<int>(chip.x));
  EXPECT_EQ(day[1].box.y, static_cast<int>(chip.y));

  // The click action opens the event; a day's selects it.
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(day[1].object), 0));
  // The accessible action is carried out later by the main loop, not inside the call.
  EXPECT_TRUE(waitUntil([&] { return !opened_.empty(); }));
  EXPECT_THAT(opened_, ElementsAre("Dentist"));
  // A day without events is named by its date alone.
  atk_action_do_action(ATK_ACTION(childNamed(month, "Tuesday, March 11, 2025")->object), 0);
  EXPECT_TRUE(waitUntil([&] { return events_->selectedDate() == DateTime::local(2025, 3, 11); }));

  // The grid taking the focus puts it on the selected day, as assistive technology is told.
  makeActive(*window_);
  grid.grab_focus();
  ASSERT_TRUE(waitUntil([&] { return grid.accessibleItems().focusedItem() != nullptr; }));
  EXPECT_EQ(grid.accessibleItems().focusedItem()->name, "Tuesday, March 11, 2025");
  const auto focusedDay = findChild(grid, "Tuesday, March 11, 2025");
  ASSERT_TRUE(focusedDay.has_value());
  // The state set is a new reference and has to be released after the check.
  AtkStateSet* states = atk_object_ref_state_set(focusedDay->object);
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_FOCUSED));
  g_object_unref(states);
  // Clears the focus so that the next Tab enters the grid afresh, at its first event, and does not
  // go on from the selected day.
  window_->unset_focus();

  // Tab goes from event to event; Enter opens the focused one.
  grid.child_focus(Gtk::DIR_TAB_FORWARD);
  ASSERT_NE(grid.accessibleItems().focusedItem(), nullptr);
  EXPECT_EQ(grid.accessibleItems().focusedItem()->name, "Dentist");
  grid.child_focus(Gtk::DIR_TAB_FORWARD);
  EXPECT_EQ(grid.accessibleItems().focusedItem()->name, "Untitled");
  // After the last event the grid gives the focus up, so Tab can move on to the next widget.
  EXPECT_FALSE(grid.child_focus(Gtk::DIR_TAB_FORWARD));

  // A new event is announced and read in its place.
  add("Gym", DateTime::local(2025, 3, 5, 18), DateTime::local(2025, 3, 5, 19));
  EXPECT_TRUE(waitUntil([&] { return findChild(grid, "Gym").has_value(); }));

  // The week: day headers, the all-day chip and the blocks, at their place in the scrolled view.
  events_->setSelectedDate(DateTime::local(2025, 3, 5));
  events_->setViewMode(EventViewMode::week);
  auto& canvas = body<ui::TimelineView>().canvas();
  // The all-day chips are known once the headers are drawn.
  EXPECT_TRUE(waitUntil([&] { return findChild(canvas, "Untitled").has_value(); }));
  auto week = childrenOf(canvas);
  const Child* header = childNamed(week, "Thursday, March 6, 2025");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->role, ATK_ROLE_TABLE_COLUMN_HEADER);
  // An all-day chip follows the header of its day, just as a month chip follows its cell.
  EXPECT_EQ(header[1].name, "Untitled");
  const Child* block = childNamed(week, "Dentist");
  ASSERT_NE(block, nullptr);
  const auto wednesday = canvas.blocksOf(2);
  ASSERT_EQ(wednesday.size(), 2u);
  EXPECT_EQ(block->box.y, static_cast<int>(wednesday[0].y));
  // The height is rounded up so that the box covers the whole drawn block.
  EXPECT_EQ(block->box.height, static_cast<int>(std::ceil(wednesday[0].h)));
  ASSERT_NE(childNamed(week, "Gym"), nullptr);
  // The blocks keep their place in the content, while the accessible box has to tell where they
  // are in the visible part: 100 further up.
  body<ui::TimelineView>().scroll()->set_value(100);
  EXPECT_TRUE(waitUntil([&] {
    const auto moved = findChild(canvas, "Dentist");
    return moved && moved->box.y == static_cast<int>(std::floor(wednesday[0].y - 100));
  }));
  opened_.clear();
  // Fetched after the scrolling, so the action goes to a current child.
  const auto gym = findChild(canvas, "Gym");
  ASSERT_TRUE(gym.has_value());
  atk_action_do_action(ATK_ACTION(gym->object), 0);
  EXPECT_TRUE(waitUntil([&] { return !opened_.empty(); }));
  EXPECT_THAT(opened_, ElementsAre("Gym"));
}

TEST_F(EventsViewTest, CellColoursMoveToANewValueOverTheirDuration) {
  Gtk::DrawingArea owner;
  // The duration is in milliseconds and the times passed to at() are in microseconds, so 180
  // stands for a step of 180'000.
  ui::ColourTransitions colours(owner, 180);
  constexpr Argb kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000;
  EXPECT_EQ(colours.at(0, kBlack, 0), kBlack);  // the first colour is taken as it is
  EXPECT_FALSE(colours.moving(0));
  // A new target starts the clock but does not change the colour in the same call.
  EXPECT_EQ(colours.at(0, kWhite, 1'000), kBlack);
  EXPECT_TRUE(colours.moving(1'000));
  const Argb halfway = color::lerpArgb(kBlack, kWhite, 0.5);
  // 91'000 is 90'000 after the start at 1'000, half of the duration.
  EXPECT_EQ(colours.at(0, kWhite, 91'000), halfway);
  // A change on the way starts from where the colour is.
  EXPECT_EQ(colours.at(0, kRed, 91'000), halfway);
  // The change to red began at 91'000, so this is halfway between the mixed colour and red. It
  // arrives at 91'000 + 180'000 = 271'000.
  EXPECT_EQ(colours.at(0, kRed, 181'000), color::lerpArgb(halfway, kRed, 0.5));
  EXPECT_EQ(colours.at(0, kRed, 271'000), kRed);
  EXPECT_EQ(colours.at(1, kWhite, 271'000), kWhite);  // slots are apart
  EXPECT_FALSE(colours.moving(271'000));
}

TEST_F(EventsViewTest, YearTapLeadsIntoTheMonth) {
  events_->setViewMode(EventViewMode::year);
  show(1000, 800);
  // The number of columns follows the width: two at 849, three at 1000 and four at 1200.
  EXPECT_EQ(ui::yearGridShape(1000).columns, 3);
  EXPECT_EQ(ui::yearGridShape(1200).columns, 4);
  EXPECT_GT(ui::yearGridShape(1200).aspect, 1);
  EXPECT_EQ(ui::yearGridShape(849).columns, 2);
  auto& canvas = body<ui::YearView>().canvas();
  // Cards are counted from 0, so 5 is June.
  const auto june = canvas.cardRect(5);
  canvas.tapAt(june.get_x() + 3, june.get_y() + 3);
  EXPECT_EQ(events_->viewMode(), EventViewMode::month);
  // A tap on the card itself, here near its corner, selects the first day of that month.
  EXPECT_EQ(events_->selectedDate(), DateTime::local(2025, 6, 1));
}

TEST_F(EventsViewTest, TheYearHandsItsMonthsAndDaysToAssistiveTechnology) {
  add("Dentist", DateTime::local(2025, 3, 5, 9), DateTime::local(2025, 3, 5, 10));
  events_->setViewMode(EventViewMode::year);
  show(1000, 800);
  auto& canvas = body<ui::YearView>().canvas();
  // Each day of the year once, though the cards also show the neighbouring months' days.
  EXPECT_TRUE(waitUntil([&] { return childrenOf(canvas).size() == 12u + 365u; }));
  const auto children = childrenOf(canvas);
  // The list begins with a month, which acts as a button, while the days are table cells.
  EXPECT_EQ(children[0].name, "January 2025");
  EXPECT_EQ(children[0].role, ATK_ROLE_PUSH_BUTTON);
  const Child* dentist = childNamed(children, "Wednesday, March 5, 2025, 1 event");
  ASSERT_NE(dentist, nullptr);
  EXPECT_EQ(dentist->role, ATK_ROLE_TABLE_CELL);
  EXPECT_NE(childNamed(children, "Thursday, March 6, 2025"), nullptr);
  EXPECT_NE(childNamed(children, "Wednesday, December 31, 2025"), nullptr);

  // A day's action opens its month on that day; Tab goes from month to month, Enter opens one.
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(dentist->object), 0));
  EXPECT_TRUE(waitUntil([&] { return events_->viewMode() == EventViewMode::month; }));
  EXPECT_EQ(events_->selectedDate(), DateTime::local(2025, 3, 5));
  events_->setViewMode(EventViewMode::year);
  // The way through the month view has replaced the year's body, so its canvas must be fetched
  // again.
  auto& again = body<ui::YearView>().canvas();
  ASSERT_TRUE(waitUntil([&] { return childrenOf(again).size() == 12u + 365u; }));
  // The first Tab reaches January and the second February; the days in between are passed over.
  again.child_focus(Gtk::DIR_TAB_FORWARD);
  again.child_focus(Gtk::DIR_TAB_FORWARD);
  ASSERT_NE(again.accessibleItems().focusedItem(), nullptr);
  EXPECT_EQ(again.accessibleItems().focusedItem()->name, "February 2025");
  // Does what Enter does on the focused month.
  EXPECT_TRUE(again.accessibleItems().activateFocused());
  EXPECT_EQ(events_->viewMode(), EventViewMode::month);
  EXPECT_EQ(events_->selectedDate(), DateTime::local(2025, 2, 1));
}

TEST_F(EventsViewTest, UpcomingCardsShowWhatTheirHeightAllows) {
  // Has something to show for every part, so only the height decides what is left out.
  EventItem event;
  event.summary = "  agenda ";
  event.participantEmails = {"a@example.com"};
  event.tagIds = {"t"};
  struct Case {
    std::optional<double> height;
    bool summary, participants, tags;
  };
  // The parts go as the height shrinks: participants and tags are gone at 140, and the summary as
  // well at 110. Without a height there is no limit, and everything is shown.
  for (const auto& c : {Case{std::nullopt, true, true, true}, Case{220, true, true, true},
                        Case{140, true, false, false}, Case{110, false, false, false}}) {
    const auto parts = ui::upcomingCardParts(event, c.height);
    EXPECT_EQ(parts.summary, c.summary) << c.height.value_or(-1);
    EXPECT_EQ(parts.participants, c.participants) << c.height.value_or(-1);
    EXPECT_EQ(parts.tags, c.tags) << c.height.value_or(-1);
  }
}

TEST_F(EventsViewTest, UpcomingViewsBuildOnlyTheCardsInViewAndShowTheEmptyText) {
  events_->setViewMode(EventViewMode::upcomingList);
  show();
  EXPECT_TRUE(body<ui::UpcomingView>().emptyShown());

  // Ends at 01:00 today, and that is enough to count as upcoming.
  add("Yesterday into today", DateTime::local(2025, 3, 4, 20), DateTime::local(2025, 3, 5, 1));
  // The period covers 30 days from 5 March with the first one counted, so its last day is 3 April.
  // This event falls just outside and must not be counted.
  add("On the thirtieth day", DateTime::local(2025, 4, 4, 9), DateTime::local(2025, 4, 4, 10));
  // Spread over the 20 days from 6 to 25 March, 50 on each.
  for (int i = 0; i < 1000; ++i) {
    add("Event " + std::to_string(i), DateTime::local(2025, 3, 6 + i % 20, 9),
        DateTime::local(2025, 3, 6 + i % 20, 10));
  }
  for (auto mode :
       {EventViewMode::upcomingList, EventViewMode::upcomingCards, EventViewMode::upcomingGrid}) {
    events_->setViewMode(mode);
    auto& upcoming = body<ui::UpcomingView>();
    EXPECT_FALSE(upcoming.emptyShown());
    // The thousand and the one that runs into today.
    EXPECT_EQ(upcoming.grid().itemCount(), 1001u) << name(mode);
    EXPECT_TRUE(waitUntil([&] { return upcoming.grid().builtCount() > 0; })) << name(mode);
    // The limit is loose because the number in view depends on the card size of each mode; it only
    // has to stay far below 1001.
    EXPECT_LT(upcoming.grid().builtCount(), 200u) << name(mode);
  }
}

}  // namespace
}  // namespace quorvel::testing
