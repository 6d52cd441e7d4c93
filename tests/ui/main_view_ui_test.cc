/*
 * Exercises the main view in a real GTK window: switching modules, the menu's width and
 * breakpoint, navigation requests, the top bar, page backgrounds and the home screen summary. The
 * fixture's show() builds a view around two recording pages and waits until its layout is decided;
 * the tests then click, resize or emit signals and read back the view, the preferences and what
 * the pages recorded. Stored preferences and the fixture's flags take effect while show() runs, so
 * they are set before it. A test that shows a second view drops the first window beforehand.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "app/common/async/fake_timer_service.h"
#include "app/defines/task_colors.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/notifications_provider.h"
#include "app/providers/sync_provider.h"
#include "app/services/home_widget_service.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/list_background_picker_images.h"
#include "app/ui/components/common/pull_to_search.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/shell/deferred_module_page.h"
#include "app/ui/shell/left_menu_caption.h"
#include "app/ui/views/root/main_view.h"
#include "tests/providers/sync_provider_fakes.h"
#include "tests/support/await_task.h"
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A module page that records what the shell asks it to open; knows the ids in `known`.
class RecordingPage : public ui::ModuleShellPage {
 public:
  // GTK 3 widgets start out hidden, and showing a parent does not show its children. The tests'
  // checks for mapped pages and visible menus rely on these two calls.
  explicit RecordingPage(std::vector<std::string> known) : known_(std::move(known)) {
    page_.show();
    menu_.show();
  }
  Gtk::Widget& page() override { return page_; }
  Gtk::Widget& leftMenu() override { return menu_; }
  std::string title(const AppLocalizations&) const override { return title_; }
  bool hasOptions() const override { return withOptions; }
  std::string optionsTooltip(const AppLocalizations& l10n) const override {
    return l10n.taskListOptions();
  }
  void showOptions(Gtk::Widget& anchor) override { optionsAnchor = &anchor; }
  // Records the id before looking it up, so `asked` also holds ids the page does not know. In this
  // fixture the tasks page knows "t1" and the notes page knows none, so it answers false to
  // whatever it is asked.
  bool openItem(std::string_view id) override {
    asked.emplace_back(id);
    return std::find(known_.begin(), known_.end(), id) != known_.end();
  }
  std::optional<size_t> count() const override { return count_; }
  std::optional<ui::PageBackground> background() const override { return background_; }
  // Stores both values before emitting, as a listener may read the page back during the signal.
  // Leaving out `count` clears an earlier one. The top bar adds the number itself: "Inbox" with 3
  // is shown as "Inbox (3)", so a title given with a count should not contain it already.
  void setTitle(std::string title, std::optional<size_t> count = std::nullopt) {
    title_ = std::move(title);
    count_ = count;
    signalChanged().emit();
  }
  void setBackground(std::optional<ui::PageBackground> background) {
    background_ = std::move(background);
    signalChanged().emit();
  }

  std::vector<std::string> asked;
  bool withOptions = false;
  // Null until showOptions() is called; not owned.
  Gtk::Widget* optionsAnchor = nullptr;

 private:
  std::vector<std::string> known_;
  std::string title_ = "All Tasks (0)";
  std::optional<size_t> count_;
  std::optional<ui::PageBackground> background_;
  Gtk::Box page_;
  Gtk::Label menu_{"lists"};
};

// Delivers a primary-button pointer event to `widget`'s window, as the X server would.
void pointer(GdkEventType type, Gtk::Widget& widget, double x, double y) {
  GdkEvent* event = gdk_event_new(type);
  // The event owns a reference to its window, which gdk_event_free() drops; without the extra one
  // taken here the window would lose a reference with each event. The widget must be realized,
  // since it has no window before that.
  GdkWindow* window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  if (type == GDK_MOTION_NOTIFY) {
    event->motion.window = window;
    event->motion.x = x;
    event->motion.y = y;
    // The root coordinates repeat the widget's own. They are not the true place on the screen, but
    // distances come out the same whichever pair a handler measures with.
    event->motion.x_root = x;
    event->motion.y_root = y;
    event->motion.state = GDK_BUTTON1_MASK;
    event->motion.time = GDK_CURRENT_TIME;
  } else {
    event->button.window = window;
    event->button.x = x;
    event->button.y = y;
    event->button.x_root = x;
    event->button.y_root = y;
    event->button.button = 1;
    // By GDK's convention the state describes the buttons just before the event: none is down at a
    // press, and the first is still down at its release.
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    event->button.time = GDK_CURRENT_TIME;
  }
  // An event made by hand has no device, while GTK's pointer handling asks for one, so it gets the
  // seat's pointer.
  gdk_event_set_device(
      event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

class MainViewTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    preferences_ = std::make_shared<MemoryPreferenceStore>();
  }

  // The window goes before the base class tears down and while the providers the view refers to
  // still exist. It owns the view and, through it, the pages, so `view_`, `tasks_` and `notes_`
  // dangle from here on.
  void TearDown() override {
    window_.reset();
    UiTest::TearDown();
  }

  // Calls `hooks` on the holders just before they are moved into the view, which is the place to
  // add optional callbacks and providers. The view is managed, so the window owns it. narrow() is
  // empty until the first layout has been judged; the wait at the end spares the tests that
  // in-between state.
  ui::MainView& show(int width = 1200, std::function<void(ui::MainViewHolders&)> hooks = {}) {
    settings_ = std::make_unique<AppSettingsProvider>(preferences_);
    settings_->loadSettings();
    // Slots are numbered like the stored module: 0 for tasks, 1 for notes. The others are left as
    // they are, and the view still has pages for those modules, which some tests open.
    ui::MainView::ModulePages pages;
    // Runs at once for plain pages but on demand for deferred ones, so `tasks_` stays null until
    // then. It captures just `this` and can therefore be called after show() has returned.
    // `withOptions_` is read at that later moment too.
    auto makeTasks = [this] {
      auto tasks = std::make_unique<RecordingPage>(std::vector<std::string>{"t1"});
      tasks_ = tasks.get();
      tasks_->withOptions = withOptions_;
      built_.push_back(AppModule::tasks);
      return tasks;
    };
    auto makeNotes = [this] {
      auto notes = std::make_unique<RecordingPage>(std::vector<std::string>{});
      notes_ = notes.get();
      // A recording page starts with the title "All Tasks (0)", so a different one shows whose
      // title the top bar has taken.
      if (deferPages_) notes_->setTitle("Notes");
      built_.push_back(AppModule::notes);
      return notes;
    };
    // An empty result gives the page no condition. Otherwise it gets a question and the signal
    // after which to ask it again; the question looks into `dataIn_` at each call, so the set can
    // grow after the page was made.
    auto dataReady = [this](AppModule module) -> ui::DeferredModulePage::DataReady {
      if (!dataIn_) return {};
      return {[this, module] { return dataIn_->contains(module); }, &dataChanged_};
    };
    if (deferPages_) {
      pages[0] = std::make_unique<ui::DeferredModulePage>(makeTasks, dataReady(AppModule::tasks));
      pages[1] = std::make_unique<ui::DeferredModulePage>(makeNotes, dataReady(AppModule::notes));
    } else {
      pages[0] = makeTasks();
      pages[1] = makeNotes();
    }
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(width, 700);
    ui::MainViewHolders holders{*settings_, navigation_, auth_, nullptr};
    if (hooks) hooks(holders);
    view_ = Gtk::manage(new ui::MainView(std::move(holders), catalog_, std::move(pages)));
    window_->add(*view_);
    view_->show();
    EXPECT_TRUE(showAndWait(*window_));
    EXPECT_TRUE(waitUntil([&] { return view_->narrow().has_value(); }));
    return *view_;
  }

  std::shared_ptr<MemoryPreferenceStore> preferences_;
  std::unique_ptr<AppSettingsProvider> settings_;
  NavigationProvider navigation_;
  AuthProvider auth_;
  CatalogHolder catalog_{"en"};
  std::unique_ptr<Gtk::Window> window_;
  ui::MainView* view_ = nullptr;
  RecordingPage* tasks_ = nullptr;
  RecordingPage* notes_ = nullptr;
  bool withOptions_ = false;
  // Pages built when first shown; `built_` lists the modules in the order their pages were made.
  bool deferPages_ = false;
  std::vector<AppModule> built_;
  // The modules whose data is in, for deferred pages that wait for it; none: they do not wait.
  std::optional<std::set<AppModule>> dataIn_;
  sigc::signal<void()> dataChanged_;

  // Inserts before emitting, because the pages ask the set again during the signal. `dataIn_` must
  // already hold a set, if only an empty one, and must have held it when show() ran; otherwise the
  // pages were made without a condition.
  void dataArrives(AppModule module) {
    dataIn_->insert(module);
    dataChanged_.emit();
  }
};

TEST_F(MainViewTest, TheModuleBarSwitchesPageMenuAndTitleAndRemembersTheModule) {
  ui::MainView& view = show();
  // Assistive technology hears which tab is the module shown, and only that one.
  auto selectedTabs = [&] {
    std::vector<std::string> selected;
    for (AppModule module : kAppModules) {
      Gtk::Button& tab = view.moduleTab(module);
      // atk_object_ref_state_set() hands over a new reference, which the unref at the end of the
      // loop body gives back.
      AtkStateSet* states = atk_object_ref_state_set(tab.get_accessible()->gobj());
      if (atk_state_set_contains_state(states, ATK_STATE_SELECTED))
        selected.push_back(ui::accessibleName(tab));
      g_object_unref(states);
    }
    return selected;
  };
  EXPECT_THAT(selectedTabs(), ElementsAre("Tasks"));
  EXPECT_THAT(view.moduleLabels(),
              ElementsAre("Tasks", "Notes", "Documents", "Events", "Scratchpad"));
  EXPECT_EQ(ui::accessibleName(view.moduleTab(AppModule::events)), "Events");
  EXPECT_EQ(view.currentModule(), AppModule::tasks);
  EXPECT_EQ(view.title().get_text(), "All Tasks (0)");
  EXPECT_FALSE(view.optionsButton().get_visible());

  view.moduleTab(AppModule::events).clicked();
  EXPECT_EQ(view.currentModule(), AppModule::events);
  EXPECT_EQ(view.pageArea().get_visible_child_name(), "event");
  EXPECT_TRUE(view.modulePage(AppModule::events).leftMenu().is_visible());
  EXPECT_EQ(view.title().get_text(), "Events");
  // The module is stored by its position in the bar, counted from 0: Tasks is 0, so Events, the
  // fourth, is 3.
  EXPECT_EQ(preferences_->getInt(kLastSelectedModuleKey), 3);
  EXPECT_THAT(selectedTabs(), ElementsAre("Events"));
  // While the stack is still animating, the page being left can be mapped together with the new
  // one, so the mapped checks wait for the end.
  EXPECT_TRUE(waitUntil([&] { return !view.pageArea().get_transition_running(); }));
  EXPECT_TRUE(view.modulePage(AppModule::events).page().get_mapped());
  EXPECT_FALSE(tasks_->page().get_mapped());

  // The title follows the module's own changes only while it is shown.
  tasks_->setTitle("Inbox (3)");
  EXPECT_EQ(view.title().get_text(), "Events");
  view.moduleTab(AppModule::tasks).clicked();
  EXPECT_EQ(view.title().get_text(), "Inbox (3)");
  EXPECT_EQ(preferences_->getInt(kLastSelectedModuleKey), 0);
}

TEST_F(MainViewTest, TheStoredModuleAndMenuWidthAreRestored) {
  // Both values have to be in the store before show(), which loads the settings and builds the
  // view from them. 4 is the fifth tab, and 312 lies within the limits for the menu's width, so it
  // comes back unchanged.
  preferences_->setInt(kLastSelectedModuleKey, 4);
  preferences_->setDouble(kDesktopLeftMenuWidthKey, 312);
  ui::MainView& view = show();
  EXPECT_EQ(view.currentModule(), AppModule::scratchpad);
  EXPECT_EQ(view.pageArea().get_visible_child_name(), "scratchpad");
  EXPECT_DOUBLE_EQ(view.menuWidth(), 312);
  EXPECT_TRUE(waitUntil([&] { return view.leftMenuHost().get_allocated_width() == 312; }));
}

TEST_F(MainViewTest, DeferredPagesAreBuiltWhenFirstShownAndThenServeAsTheirModule) {
  preferences_->setInt(kLastSelectedModuleKey, 1);
  deferPages_ = true;
  withOptions_ = true;
  ui::MainView& view = show();
  // The restored module's page only, with its own title in the top bar.
  EXPECT_THAT(built_, ElementsAre(AppModule::notes));
  EXPECT_EQ(view.title().get_text(), "Notes");
  EXPECT_TRUE(notes_->page().get_mapped());
  EXPECT_FALSE(view.optionsButton().get_visible());

  // A request for an item of a page not built yet builds it, shows it and opens the item.
  navigation_.openItem(AppModule::tasks, "t1");
  EXPECT_THAT(built_, ElementsAre(AppModule::notes, AppModule::tasks));
  ASSERT_TRUE(waitUntil([&] { return !tasks_->asked.empty(); }));
  EXPECT_THAT(tasks_->asked, ElementsAre("t1"));
  EXPECT_TRUE(waitUntil([&] { return tasks_->page().get_mapped(); }));
  EXPECT_TRUE(tasks_->leftMenu().is_visible());
  EXPECT_EQ(view.title().get_text(), "All Tasks (0)");
  ASSERT_TRUE(view.optionsButton().get_visible());
  view.optionsButton().clicked();
  EXPECT_EQ(tasks_->optionsAnchor, &view.optionsButton());
  // The built page's changes reach the top bar through the deferred one.
  tasks_->setTitle("Inbox", 3);
  EXPECT_EQ(view.title().get_text(), "Inbox (3)");

  // Shown again, a page is not built again.
  view.moduleTab(AppModule::notes).clicked();
  view.moduleTab(AppModule::tasks).clicked();
  EXPECT_THAT(built_, ElementsAre(AppModule::notes, AppModule::tasks));
}

TEST_F(MainViewTest, APageWaitsForItsModulesDataAndThenOpensWhatWasAskedForMeanwhile) {
  preferences_->setInt(kLastSelectedModuleKey, 1);
  deferPages_ = true;
  // An empty set is not the same as none: it gives both pages a condition, and that condition is
  // false at first.
  dataIn_.emplace();
  ui::MainView& view = show();
  // Not even the shown module's page is built before its data is in; then its title shows.
  EXPECT_THAT(built_, IsEmpty());
  dataArrives(AppModule::notes);
  EXPECT_THAT(built_, ElementsAre(AppModule::notes));
  EXPECT_EQ(view.title().get_text(), "Notes");
  EXPECT_TRUE(waitUntil([&] { return notes_->page().get_mapped(); }));

  // An item of a module whose data is still to come: its page shows, empty, and opens the item
  // once the data is in.
  navigation_.openItem(AppModule::tasks, "t1");
  // Gives a page built too early the time to turn up in `built_`. The request itself must outlast
  // this: once the data is in, "t1" is expected in `asked` without further waiting.
  pumpEvents();
  EXPECT_EQ(view.currentModule(), AppModule::tasks);
  EXPECT_THAT(built_, ElementsAre(AppModule::notes));
  dataArrives(AppModule::tasks);
  EXPECT_THAT(built_, ElementsAre(AppModule::notes, AppModule::tasks));
  EXPECT_THAT(tasks_->asked, ElementsAre("t1"));
  EXPECT_TRUE(waitUntil([&] { return tasks_->page().get_mapped(); }));
  EXPECT_EQ(view.title().get_text(), "All Tasks (0)");
}

TEST_F(MainViewTest, ResizingClampsTheMenuAndStoresTheWidthOnceAtTheEnd) {
  ui::MainView& view = show();
  EXPECT_DOUBLE_EQ(view.menuWidth(), 230);
  EXPECT_TRUE(view.resizeHandle().get_visible());

  struct Case {
    double offset;
    double width;
  };
  // Each case starts from the width the one before it left. 230 - 500 is -270, raised to the lower
  // limit 180; 180 + 1000 is 1180, cut to the upper limit 600; 600 - 370 is 230, within the limits
  // and back at the default.
  for (const Case& c : {Case{-500, 180}, Case{1000, 600}, Case{-370, 230}}) {
    view.beginResize();
    // The offset counts from beginResize(), not from the last call. If the calls added up, the
    // third case would end at 600 - 185 - 370 = 45, clamped to 180, and not at the expected 230.
    view.resizeTo(c.offset / 2);
    view.resizeTo(c.offset);
    EXPECT_DOUBLE_EQ(view.menuWidth(), c.width) << c.offset;
    // Before the first drag nothing is stored, and an empty optional differs from any width. In
    // the later cases the store still holds the previous case's width, 180 and then 600, so the
    // comparison holds there as well.
    EXPECT_NE(preferences_->getDouble(kDesktopLeftMenuWidthKey), c.width) << "stored mid-drag";
    view.endResize();
    EXPECT_EQ(preferences_->getDouble(kDesktopLeftMenuWidthKey), c.width);
  }
  // The handle begins 3 pixels before the menu's edge: 230 - 3 = 227. Both values depend on a new
  // layout, so they are waited for, unlike menuWidth(), which changes at once.
  EXPECT_TRUE(waitUntil([&] {
    return view.leftMenuHost().get_allocated_width() == 230 &&
           view.resizeHandle().get_margin_start() == 227;
  }));
}

TEST_F(MainViewTest, CrossingTheBreakpointClosesAndReopensTheMenu) {
  ui::MainView& view = show(800);  // exactly the breakpoint: wide
  // narrow() is an optional, and an empty one does not equal false, so this also fails if the
  // layout is still undecided.
  EXPECT_EQ(view.narrow(), false);
  EXPECT_TRUE(view.menuOpen());

  window_->resize(799, 700);
  ASSERT_TRUE(waitUntil([&] { return view.narrow() == true; }));
  EXPECT_FALSE(view.menuOpen());
  EXPECT_FALSE(view.resizeHandle().get_visible());
  // menuOpen() changes at once, whereas the revealer reports its child as hidden only when the
  // closing animation is over.
  EXPECT_TRUE(waitUntil([&] { return !view.leftMenuHost().get_child_revealed(); }));

  view.menuToggle().clicked();  // still possible when narrow, without the handle
  EXPECT_TRUE(view.menuOpen());
  EXPECT_FALSE(view.resizeHandle().get_visible());
  view.menuToggle().clicked();

  window_->resize(1100, 700);  // wide again: opens even though the user closed it
  ASSERT_TRUE(waitUntil([&] { return view.narrow() == false; }));
  EXPECT_TRUE(view.menuOpen());
  EXPECT_TRUE(view.resizeHandle().get_visible());
}

TEST_F(MainViewTest, StartingNarrowClosesTheMenuAfterTheFirstFrame) {
  // show() waits just until narrow() has a value, so the checks below require the menu to be
  // closed by the time the layout has been decided.
  ui::MainView& view = show(600);
  EXPECT_EQ(view.narrow(), true);
  EXPECT_FALSE(view.menuOpen());
  EXPECT_FALSE(view.resizeHandle().get_visible());
}

TEST_F(MainViewTest, ANarrowWindowWithTheMenuOpenKeepsAllFiveTabsInSight) {
  ui::MainView& view = show(560);
  ASSERT_FALSE(view.menuOpen());
  auto tabsBeside = [&](int left) {
    for (AppModule module : kAppModules) {
      Gtk::Button& tab = view.moduleTab(module);
      int x = 0, y = 0;
      // Positions are taken in the view's coordinates, so `left` can be the width of the open menu
      // or 0 when it is closed. A tab that is not mapped has no meaningful place and counts as out
      // of sight.
      if (!tab.get_mapped() || !tab.translate_coordinates(view, 0, 0, x, y)) return false;
      if (x < left || x + tab.get_allocated_width() > view.get_allocated_width()) return false;
    }
    return true;
  };
  // At the default width of 230 the menu leaves 560 - 230 = 330 pixels. Five tabs of 72 would take
  // 360, so they have to shrink while the menu is open.
  view.menuToggle().clicked();
  ASSERT_TRUE(waitUntil([&] { return view.leftMenuHost().get_child_revealed(); }));
  EXPECT_TRUE(waitUntil([&] { return tabsBeside(view.leftMenuHost().get_allocated_width()); }))
      << view.moduleTab(AppModule::tasks).get_allocated_width();

  // Closed again, the tabs take their narrow-layout width back.
  view.menuToggle().clicked();
  EXPECT_TRUE(waitUntil([&] {
    return view.moduleTab(AppModule::tasks).get_allocated_width() == 72 && tabsBeside(0);
  }));
}

TEST_F(MainViewTest, NavigationRequestsSwitchModuleThenOpenTheItem) {
  ui::MainView& view = show();
  view.moduleTab(AppModule::notes).clicked();
  navigation_.openItem(AppModule::tasks, "t1");
  EXPECT_EQ(view.currentModule(), AppModule::tasks);
  EXPECT_TRUE(tasks_->asked.empty()) << "opened before the next frame";
  ASSERT_TRUE(waitUntil([&] { return !tasks_->asked.empty(); }));
  EXPECT_THAT(tasks_->asked, ElementsAre("t1"));
  // consumePendingItem() hands out a waiting request and clears it. Finding none shows that the
  // view has taken the request, so the same item is not opened a second time.
  EXPECT_FALSE(navigation_.consumePendingItem().has_value());

  // An unknown id still switches the module and shows nothing.
  navigation_.openItem(AppModule::notes, "missing");
  EXPECT_EQ(view.currentModule(), AppModule::notes);
  // Lets the attempt to open "missing" run and fail first, so the stored module is checked after
  // the failure and not before it.
  pumpEvents();
  EXPECT_EQ(preferences_->getInt(kLastSelectedModuleKey), 1);
}

TEST_F(MainViewTest, DraggingTheHandleResizesTheMenuAndStoresTheWidthWhenReleased) {
  ui::MainView& view = show();
  Gtk::Widget& handle = view.resizeHandle();
  ASSERT_TRUE(waitUntil([&] { return handle.get_mapped(); }));
  // Pressed at 3 and released at 73, the pointer has moved 70, and 230 + 70 = 300. The stop at 33
  // must leave no trace: adding both moves up would give 230 + 30 + 70 = 330.
  pointer(GDK_BUTTON_PRESS, handle, 3, 100);
  pointer(GDK_MOTION_NOTIFY, handle, 33, 100);
  pointer(GDK_MOTION_NOTIFY, handle, 73, 100);
  EXPECT_DOUBLE_EQ(view.menuWidth(), 300);
  // Still empty although the menu has already been resized: the width is stored at the release,
  // not on each move.
  EXPECT_FALSE(preferences_->getDouble(kDesktopLeftMenuWidthKey).has_value());
  pointer(GDK_BUTTON_RELEASE, handle, 73, 100);
  EXPECT_EQ(preferences_->getDouble(kDesktopLeftMenuWidthKey), 300);
}

TEST_F(MainViewTest, TopBarButtonsAppearWithTheirScreensAndReachThem) {
  ui::MainView& bare = show();
  // The menu toggle shows its glyph (an unknown icon name draws nothing).
  auto* toggleIcon = dynamic_cast<Gtk::Label*>(bare.menuToggle().get_child());
  ASSERT_NE(toggleIcon, nullptr);
  EXPECT_FALSE(toggleIcon->get_text().empty());
  EXPECT_FALSE(bare.todayButton().get_visible());
  EXPECT_FALSE(bare.avatarButton().get_visible());
  // The first view goes before the next show(), which replaces the `settings_` that this view
  // refers to. `bare` and `toggleIcon` must not be used after this.
  window_.reset();

  std::vector<std::string> opened;
  withOptions_ = true;
  ui::MainView& view = show(1200, [&](ui::MainViewHolders& holders) {
    holders.showToday = [&](bool week, std::function<void()>) {
      opened.push_back(week ? "week" : "today");
    };
    holders.openAccount = [&] { opened.push_back("account"); };
  });
  ASSERT_TRUE(waitUntil([&] { return view.todayButton().get_mapped(); }));
  EXPECT_EQ(ui::accessibleName(view.todayButton()), "Today");
  EXPECT_TRUE(view.avatarButton().get_visible());
  EXPECT_FALSE(view.avatar().showsImage());  // no account: the placeholder
  view.todayButton().clicked();
  view.avatarButton().clicked();
  EXPECT_THAT(opened, ElementsAre("today", "account"));

  // The tune button is the module's, anchored at itself; other modules have none.
  ASSERT_TRUE(view.optionsButton().get_visible());
  EXPECT_EQ(ui::accessibleName(view.optionsButton()), "List options");
  view.optionsButton().clicked();
  EXPECT_EQ(tasks_->optionsAnchor, &view.optionsButton());
  view.moduleTab(AppModule::notes).clicked();
  EXPECT_FALSE(view.optionsButton().get_visible());
}

TEST_F(MainViewTest, TodayRequestsGoThroughOneGuardWhileThePanelIsOpen) {
  // One entry for each panel the view asks for, holding the callback that came with the request.
  // No panel is really shown; the test stands for it and decides when it closes.
  std::vector<std::function<void()>> closers;
  ui::MainView& view = show(1200, [&](ui::MainViewHolders& holders) {
    holders.showToday = [&](bool, std::function<void()> closed) {
      closers.push_back(std::move(closed));
    };
  });
  pumpEvents();
  // Nothing dated and no event: no panel at the start, and the day is not marked.
  EXPECT_TRUE(closers.empty());
  EXPECT_FALSE(preferences_->getString(kLastTodayShownDateKey).has_value());

  // Two requests in one turn, and another while the panel is open: one panel.
  navigation_.openToday();
  navigation_.openToday();
  pumpEvents();
  ASSERT_EQ(closers.size(), 1u);
  navigation_.openToday();
  EXPECT_EQ(closers.size(), 1u);
  EXPECT_FALSE(navigation_.consumePendingToday()) << "taken, not left pending";
  // The button does not ask the guard.
  view.todayButton().clicked();
  ASSERT_EQ(closers.size(), 2u);
  // The button passes an empty callback: it did not take the guard, so closing its panel has
  // nothing to release. The first panel still holds the guard at this point.
  EXPECT_FALSE(closers[1]);

  // Once the guarded panel has closed, the next request opens one again.
  ASSERT_TRUE(closers[0]);
  // Reports the guarded panel as closed. The count then goes from 2, one guarded panel and one
  // from the button, to 3.
  closers[0]();
  navigation_.openToday();
  EXPECT_EQ(closers.size(), 3u);
}

TEST_F(MainViewTest, APullOnAPageWithoutAnActionOfItsOwnSearchesTheLastSelectedModule) {
  std::vector<AppModule> searched;
  ui::MainView& view = show(1200, [&](ui::MainViewHolders& holders) {
    holders.showSearch = [&](AppModule module) { searched.push_back(module); };
  });
  view.moduleTab(AppModule::notes).clicked();
  Gtk::Label empty;
  // The empty function means the wrapper has no action of its own, so the pull has to find its way
  // to the view's showSearch. Releasing after 120 counts as a full pull.
  ui::PullToSearchWrapper pull(empty, false, {}, catalog_);
  // The cast holds because RecordingPage keeps its page in a Gtk::Box.
  auto& page = static_cast<Gtk::Box&>(notes_->page());
  page.pack_start(pull, true, true);
  pull.beginPull();
  pull.pullBy(120);
  pull.releasePull();
  EXPECT_THAT(searched, ElementsAre(AppModule::notes));
  // `pull` and `empty` live on this function's stack while the page lives on in the window, so
  // they are taken out before they go out of scope.
  page.remove(pull);
}

TEST_F(MainViewTest, AGuestSeesNoSyncIndicator) {
  // Nobody has signed in to `auth_`, and without hooks show() passes a null sync provider.
  ui::MainView& view = show();
  EXPECT_FALSE(view.syncIndicator().get_visible());
}

// The absolute font size the label's attributes give, in pixels.
double titleSize(Gtk::Label& label) {
  // Reads the attributes at the start of the text, so the label must have an attribute list. Pango
  // stores sizes in units of 1/1024: 17920 becomes 17.5 pixels, the fraction kept by the cast. 0
  // means that no absolute size is set there. The iterator has to be destroyed here, while the
  // attribute still belongs to the list.
  PangoAttrIterator* it = pango_attr_list_get_iterator(gtk_label_get_attributes(label.gobj()));
  const auto* size =
      reinterpret_cast<const PangoAttrSize*>(pango_attr_iterator_get(it, PANGO_ATTR_ABSOLUTE_SIZE));
  const double px = size ? static_cast<double>(size->size) / PANGO_SCALE : 0;
  pango_attr_iterator_destroy(it);
  return px;
}

// Searches depth first, `root` included, with a parent listed ahead of its children.
// get_children() leaves out a container's internal children, so those are not found. The pointers
// are not owned and hold as long as the widgets do.
template <typename T>
std::vector<T*> findAll(Gtk::Widget& root) {
  std::vector<T*> found;
  if (auto* match = dynamic_cast<T*>(&root)) found.push_back(match);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      auto more = findAll<T>(*child);
      found.insert(found.end(), more.begin(), more.end());
    }
  }
  return found;
}

// Keeps the order of buttons(), so comparing with ElementsAre checks the sequence as well as the
// names.
std::vector<std::string> buttonNames(ui::WindowButtons& buttons) {
  std::vector<std::string> names;
  for (auto* button : buttons.buttons()) names.push_back(ui::accessibleName(*button));
  return names;
}

TEST_F(MainViewTest, TheWindowsOwnHeaderBarHasCaptionButtonsAndADragArea) {
  // Where the desktop frames the window the bar is the plain one.
  ui::MainView& plain = show();
  EXPECT_FALSE(plain.headerBar());
  EXPECT_FALSE(plain.topBar().get_style_context()->has_class("header-bar"));
  EXPECT_FALSE(plain.leadingWindowButtons().get_visible());
  EXPECT_FALSE(plain.trailingWindowButtons().get_visible());
  EXPECT_DOUBLE_EQ(titleSize(plain.title()), 18);
  EXPECT_EQ(plain.topBar().get_margin_end(), 8);
  EXPECT_TRUE(window_->get_decorated());
  window_.reset();

  using Kind = ui::WindowButtonKind;
  // The first list is the leading side and the second the trailing one, so here close leads and
  // the other two trail. The view gets a pointer to this local, which therefore has to last as
  // long as the view.
  ui::WindowChrome chrome(true, {{Kind::close}, {Kind::minimize, Kind::maximize}});
  ui::MainView& view = show(1200, [&](ui::MainViewHolders& holders) { holders.chrome = &chrome; });
  EXPECT_TRUE(view.topBar().get_style_context()->has_class("header-bar"));
  EXPECT_DOUBLE_EQ(titleSize(view.title()), 17.5);
  EXPECT_EQ(view.title().get_parent(), &view.dragArea());
  EXPECT_FALSE(window_->get_decorated()) << "the desktop's frame is not drawn twice";
  EXPECT_EQ(chrome.window(), window_->gobj());
  EXPECT_THAT(buttonNames(view.trailingWindowButtons()), ElementsAre("Minimize", "Maximize"));
  EXPECT_TRUE(view.trailingWindowButtons().get_visible());
  EXPECT_EQ(view.topBar().get_margin_end(), 0);

  // The leading buttons join the bar only while the menu is closed.
  EXPECT_FALSE(view.leadingWindowButtons().get_visible());
  view.menuToggle().clicked();
  EXPECT_TRUE(view.leadingWindowButtons().get_visible());
  EXPECT_THAT(buttonNames(view.leadingWindowButtons()), ElementsAre("Close"));
  // With the menu open they are in its header instead.
  view.menuToggle().clicked();
  // The recording pages have a bare label as their menu, so the caption is looked for in a module
  // whose page the view supplies itself.
  view.switchToModule(AppModule::documents);
  auto captions = findAll<ui::LeftMenuCaption>(view.modulePage(AppModule::documents).leftMenu());
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_TRUE(captions[0]->showsButtons());
  EXPECT_THAT(buttonNames(captions[0]->buttons()), ElementsAre("Close"));
  view.menuToggle().clicked();
  // Moves close to the other side, which leaves the leading side without buttons. It then has to
  // stay hidden with the menu closed, as it is now, and with the menu open after the next click.
  chrome.setButtonLayout({{}, {Kind::close}});
  EXPECT_FALSE(view.leadingWindowButtons().get_visible());
  view.menuToggle().clicked();
  EXPECT_FALSE(view.leadingWindowButtons().get_visible());

  // Another screen in the window gets the window's frame back.
  window_->remove();
  EXPECT_TRUE(window_->get_decorated());
  EXPECT_EQ(chrome.window(), nullptr);
}

TEST_F(MainViewTest, PagesGiveTheirCountAndTheirOwnBackground) {
  ui::MainView& view = show();
  tasks_->setTitle("Inbox", 3);
  EXPECT_EQ(view.title().get_text(), "Inbox (3)");
  // 0 is a count like any other and is shown; just a missing count leaves the title bare.
  tasks_->setTitle("Inbox", 0);
  EXPECT_EQ(view.title().get_text(), "Inbox (0)");

  // A colour, in the tone of the brightness; only the page that changed takes it.
  const TaskColorScheme& scheme = *taskColorForKey(5);
  tasks_->setBackground(ui::PageBackground{5, ""});
  EXPECT_EQ(view.pageBackdrop(AppModule::tasks).paintedColor(), scheme.light);
  EXPECT_FALSE(view.pageBackdrop(AppModule::notes).paintedColor());
  // The theme belongs to a shared instance, so it is noted before the change and set back
  // afterwards; later tests would otherwise start in the dark one.
  const AppTheme before = ui::UiTheme::instance().targetTheme();
  ui::UiTheme::instance().setTheme(darkThemeFor(AppThemeMode::dark, ThemeColor::blue));
  EXPECT_EQ(view.pageBackdrop(AppModule::tasks).paintedColor(), scheme.dark);
  ui::UiTheme::instance().setTheme(before);
  notes_->setBackground(ui::PageBackground{99, ""});  // no such colour
  EXPECT_FALSE(view.pageBackdrop(AppModule::notes).paintedColor());

  // A picture covers the page (and wins over a colour); it is read off the UI thread.
  const auto folder = tempPath() / "backgrounds";
  std::filesystem::create_directories(folder);
  // 64 by 16 is much flatter than the page, so the picture cannot fill it without being scaled up
  // and cropped or stretched.
  auto red = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 64, 16);
  red->fill(0xff0000ff);
  red->save((folder / "7.jpg").string(), "jpeg");
  // The shipped pictures' folder comes back afterwards, also when a check below fails.
  struct RestoreFolder {
    // Read when the object is made, which is why it stands before the call that sets the new
    // folder.
    std::string previous = ui::listBackgroundsDirectory();
    ~RestoreFolder() { ui::setListBackgroundsDirectory(previous); }
  } restoreFolder;
  ui::setListBackgroundsDirectory(folder.string());
  ui::PageBackdrop& backdrop = view.pageBackdrop(AppModule::tasks);
  tasks_->setBackground(ui::PageBackground{5, "7.jpg"});
  // Checked before the picture has been waited for: the colour 5 gives way as soon as a picture is
  // named, not when its file has been read.
  EXPECT_FALSE(backdrop.paintedColor());
  ASSERT_TRUE(waitUntil([&] { return backdrop.paintsPicture(); }));
  const int width = backdrop.get_allocated_width();
  const int height = backdrop.get_allocated_height();
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  gtk_widget_draw(GTK_WIDGET(backdrop.gobj()), Cairo::Context::create(surface)->cobj());
  // Cairo may hold back drawing, so it has to be flushed before the pixels are read directly.
  surface->flush();
  // Two opposite corners and the centre. A picture fitted into the page in its own proportions
  // would leave the corners unpainted.
  for (auto [x, y] :
       {std::pair{2, 2}, std::pair{width / 2, height / 2}, std::pair{width - 3, height - 3}}) {
    // The stride counts bytes, so the row is found before the cast and the column after it. An
    // ARGB32 pixel is one native 32-bit word with red in bits 16 to 23 and green in bits 8 to 15.
    // JPEG is lossy, so the checks below use limits and not exactly 255 and 0.
    const auto* pixel =
        reinterpret_cast<const uint32_t*>(surface->get_data() + y * surface->get_stride()) + x;
    EXPECT_GT((*pixel >> 16) & 0xff, 230u) << x << "," << y;
    EXPECT_LT((*pixel >> 8) & 0xff, 30u) << x << "," << y;
  }

  // A name that points outside the folder, or a missing file, shows no picture.
  std::filesystem::create_directories(tempPath() / "elsewhere");
  // The file really exists, so a picture that stays away for the first name is due to the name and
  // not to a missing file.
  red->save((tempPath() / "elsewhere" / "8.jpg").string(), "jpeg");
  for (const char* name : {"../elsewhere/8.jpg", "9.jpg"}) {
    tasks_->setBackground(ui::PageBackground{std::nullopt, name});
    // This wait is expected to run out: a picture read on another thread could still turn up late,
    // so checking once straight away would prove little. Each name costs the full 300 milliseconds
    // when the test passes.
    EXPECT_FALSE(
        waitUntil([&] { return backdrop.paintsPicture(); }, std::chrono::milliseconds(300)))
        << name;
  }
  tasks_->setBackground(std::nullopt);
  EXPECT_FALSE(backdrop.paintedColor());
}

}  // namespace
}  // namespace quorvel::testing

namespace quorvel::testing {
namespace {

// Counts an attempt before it can throw, so a failed publish still raises `published` but leaves
// `last` at the previous snapshot.
class RecordingHomeWidget : public HomeWidgetService {
 public:
  void publish(const HomeWidgetSnapshot& snapshot) override {
    ++published;
    if (fail) throw std::runtime_error("no panel");
    last = snapshot;
  }
  int published = 0;
  bool fail = false;
  HomeWidgetSnapshot last;
};

// Tells the window it gained or lost the keyboard focus, as the X server would.
void focus(Gtk::Window& window, bool in) {
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  // As in pointer(), the event needs a window reference of its own to give up when it is freed.
  event->focus_change.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->focus_change.in = in;
  event->focus_change.send_event = TRUE;
  gdk_event_set_device(
      event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

TEST_F(MainViewTest, TheHomeScreenSummaryFollowsTheViewSyncPassesAndTheBackground) {
  auto widget = std::make_shared<RecordingHomeWidget>();
  struct Restore {
    std::shared_ptr<HomeWidgetService> previous;
    // setForTesting() returns the service it replaced. Putting it back in a destructor also covers
    // an ASSERT that leaves the test early.
    ~Restore() { HomeWidgetService::setForTesting(previous); }
  } restore{HomeWidgetService::setForTesting(widget)};
  // Stands before the sync provider and the view, so that what they wait for runs on the fake
  // clock and ends when the test advances it.
  ScopedFakeTime time;
  EventLog log;
  auto session = std::make_shared<FakeSession>();
  session->signIn("ann@example.com", "token");
  // `settings_` is made in show(), which comes later, so the sync provider gets settings of its
  // own over the same store.
  AppSettingsProvider syncSettings(preferences_);
  SyncProviderDependencies dependencies;
  dependencies.session = session;
  dependencies.settings = &syncSettings;
  dependencies.profile = std::make_shared<ScriptedModule>("profile", &log);
  dependencies.notifications = std::make_shared<FakeNotifications>(&log);
  dependencies.linkedCalendars = std::make_shared<FakeLinkedCalendars>();
  dependencies.preferences = preferences_;
  SyncProvider sync(std::move(dependencies));
  sync.markModulesReady(false);
  NotificationsProvider notifications;

  ui::MainView& view = show(1200, [&](ui::MainViewHolders& holders) {
    holders.sync = &sync;
    holders.notifications = &notifications;
  });
  // Once the view has appeared: nothing to do today, no lock.
  ASSERT_TRUE(waitUntil([&] { return widget->published == 1; }));
  EXPECT_EQ(widget->last, HomeWidgetService::emptySnapshot());

  // After a pass has ended (not while it runs).
  auto pass = launch(sync.syncNow());
  ASSERT_TRUE(sync.isSyncing());
  EXPECT_EQ(widget->published, 1);
  time.advance(std::chrono::seconds(5));
  ASSERT_TRUE(pass.isDone());
  EXPECT_EQ(widget->published, 2);

  // The window going to the background; a failing panel changes nothing for the view.
  focus(*window_, true);
  EXPECT_EQ(widget->published, 2);
  widget->fail = true;
  focus(*window_, false);
  // The third attempt was made although it threw, and the exception did not reach this test.
  EXPECT_EQ(widget->published, 3);
  EXPECT_TRUE(view.get_mapped());

  // The reminder buttons' texts follow the language.
  EXPECT_EQ(notifications.reminderActionLabels(),
            (ReminderActionLabels{"Done", "+1 hour", "Tomorrow"}));
  catalog_.setLanguage("de");
  EXPECT_NE(notifications.reminderActionLabels().done, "Done");
  EXPECT_FALSE(notifications.reminderActionLabels().done.empty());

  // The view points to `sync` and `notifications`, locals that are gone before TearDown() runs, so
  // the window has to go here. Signing out and advancing the clock afterwards gives timers still
  // waiting the chance to run while the session and the fake clock exist.
  window_.reset();
  session->signOut();
  time.advance(std::chrono::minutes(10));
}

}  // namespace
}  // namespace quorvel::testing
