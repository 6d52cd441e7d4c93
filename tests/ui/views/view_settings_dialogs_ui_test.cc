// The settings list and its dialogs: rows and marks against the holders, what a choice stores and
// applies, which dialogs stay open, and the desktop dialog without a tray and after a refusal.
#include "app/ui/views/settings/view_settings_dialogs.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/models/adapters/register_vurn_adapters.h"
#include "app/providers/app_settings_provider.h"
#include "app/providers/desktop_integration_provider.h"
#include "app/providers/events/events_provider.h"
#include "app/providers/theme_provider.h"
#include "app/services/desktop/desktop_integration_service.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/modal_route.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_desktop_facades.h"
#include "tests/support/main_loop.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Walks the widget tree depth first and puts a match in before its children, so hits come out in
// the order the containers list them; the tests that compare rows or switches by position rest on
// this. A match is still searched for further matches below it, subclasses of T count too, and
// found is added to, not cleared.
template <typename T>
void collect(Gtk::Widget& root, std::vector<T*>& found) {
  if (auto* hit = dynamic_cast<T*>(&root)) found.push_back(hit);
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) collect(*child, found);
  }
}

// Counts what reaches the store.
class CountingStore : public MemoryPreferenceStore {
 public:
  using MemoryPreferenceStore::MemoryPreferenceStore;
  int writes = 0;

 protected:
  // load() sets the count back to zero after the settings are read, so a test sees only what came
  // later.
  void changed() override { ++writes; }
};

// Each test calls load() first, then startDesktop() if it wants the desktop holder, then open().
// The order matters because settings_ is empty until load(), and both of the others dereference
// it.
class SettingsDialogsTest : public OverlayWindowTest {
 public:
  void SetUp() override {
    OverlayWindowTest::SetUp();
    registerVurnAdapters(store_);
    store_.init((tempPath() / "vurn").string());
    // The events holder gets its own preferences, so nothing it stores there shows up in
    // preferences_->writes.
    events_ = std::make_unique<EventsProvider>(std::make_unique<EventsRepository>(store_),
                                               &eventsPreferences_);
  }
  void TearDown() override {
    // Queued work runs while the window and the holders still exist. The two holders are dropped
    // only after the base class has torn down, so nothing it takes apart outlives them.
    drainMainLoop();
    pumpEvents();
    OverlayWindowTest::TearDown();
    desktop_.reset();
    events_.reset();
  }

  // Replaces the store and the settings holder together, with stored as what an earlier run left
  // behind; without an argument every setting is at its default. Call it with no dialog open,
  // since an open one was given the previous settings holder.
  void load(std::map<std::string, PreferenceValue, std::less<>> stored = {}) {
    preferences_ = std::make_shared<CountingStore>(std::move(stored));
    settings_ = std::make_unique<AppSettingsProvider>(preferences_);
    settings_->loadSettings();
    // Anything written while loading is not counted, so a later zero speaks for the dialog alone.
    preferences_->writes = 0;
  }
  ui::SettingsDialogServices services() {
    // Taken afresh at each open(): desktop_.get() is null until startDesktop() has run, and that
    // null is what leaves the Desktop row out of the list.
    return {*settings_, theme_, catalog_, events_.get(), desktop_.get()};
  }
  DesktopIntegrationProvider& startDesktop(bool trayHost) {
    // The tray's host is set before init() runs, so the provider finds it as it starts. A change
    // after that goes through setHost() instead.
    tray_->host = trayHost;
    desktop_ = std::make_unique<DesktopIntegrationProvider>(
        *settings_, std::make_unique<DesktopIntegrationService>(fakeWindow_, tray_, "/icon.png",
                                                                "/opt/q/host"));
    // Waits for the start to finish, so a dialog opened next sees a holder that is ready.
    awaitTask(desktop_->init("Open", "Quit"));
    return *desktop_;
  }
  // Takes a plain function pointer, so the tables of cases can name any of the dialogs. The pumped
  // events let the new dialog reach the overlay before the caller looks for it.
  void open(void (*show)(Gtk::Widget&, ui::SettingsDialogServices)) {
    show(pageButton_, services());
    pumpEvents();
  }

  // Null when nothing is open. title() dereferences it unchecked, while rows() and press() cope
  // with null.
  Gtk::Widget* dialog() { return overlay_.topOpenModal(); }
  bool closes() {
    // Waits for the overlay to have no open modal at all, so a second dialog left underneath would
    // make this false.
    return waitUntil([this] { return overlay_.topOpenModal() == nullptr; });
  }
  std::string title() {
    std::vector<ui::AppDialog*> dialogs;
    collect(*dialog(), dialogs);
    return dialogs.empty() ? "" : dialogs.front()->params().title;
  }
  std::vector<ui::SettingsChoiceRow*> rows() {
    std::vector<ui::SettingsChoiceRow*> found;
    if (dialog()) collect(*dialog(), found);
    return found;
  }
  std::vector<std::string> rowTitles() {
    std::vector<std::string> titles;
    // Uses the accessible name where marked() uses the row's own title. The cases compare both
    // with the same strings, so a row announced differently from what it shows fails.
    for (auto* row : rows()) titles.push_back(ui::accessibleName(*row));
    return titles;
  }
  // The titles of the marked rows (one when all is well).
  std::vector<std::string> marked() {
    std::vector<std::string> titles;
    for (auto* row : rows()) {
      // All marks are gathered, not just the first, so two marked rows or none fail the
      // comparison.
      if (row->get_active()) titles.push_back(row->title());
    }
    return titles;
  }
  void choose(const std::string& title) {
    for (auto* row : rows()) {
      if (row->title() == title) {
        row->clicked();
        pumpEvents();
        // Leaves the loop right after the click, because handling it may close the dialog and the
        // other collected pointers would then no longer be good.
        return;
      }
    }
    ADD_FAILURE() << "no row " << title;
  }
  void press(const std::string& name) {
    Gtk::Button* button = dialog() ? findButtonNamed(*dialog(), name) : nullptr;
    // A failed assertion here returns from press() only; the calling test goes on.
    ASSERT_NE(button, nullptr) << name;
    button->clicked();
    pumpEvents();
  }
  std::string stored(std::string_view key) {
    auto value = preferences_->get(key);
    if (!value) return "<none>";
    if (auto* text = std::get_if<std::string>(&*value)) return *text;
    if (auto* whole = std::get_if<std::int64_t>(&*value)) return std::to_string(*whole);
    if (auto* real = std::get_if<double>(&*value)) return std::to_string(static_cast<int>(*real));
    if (auto* flag = std::get_if<bool>(&*value)) return *flag ? "true" : "false";
    return "?";
  }

  // Declared ahead of events_, whose repository is built on it, so it is destroyed later.
  vurn::VurnImpl store_;
  MemoryPreferenceStore eventsPreferences_;
  std::shared_ptr<CountingStore> preferences_ = std::make_shared<CountingStore>();
  std::unique_ptr<AppSettingsProvider> settings_;
  ThemeProvider theme_;
  CatalogHolder catalog_{"en"};
  std::unique_ptr<EventsProvider> events_;
  // Shared with the desktop service, as the tray below is, so a test can still reach the fakes
  // while the service uses them.
  std::shared_ptr<FakeWindow> fakeWindow_ = std::make_shared<FakeWindow>();
  std::shared_ptr<FakeTray> tray_ = std::make_shared<FakeTray>();
  std::unique_ptr<DesktopIntegrationProvider> desktop_;
};

TEST_F(SettingsDialogsTest, TheListHoldsTheRowsInOrderAndARowOpensItsOwnDialogInstead) {
  load();
  open(&ui::showViewOptionsDialog);
  EXPECT_EQ(title(), "View");
  std::vector<Gtk::Button*> buttons;
  // The rows are buttons themselves, so one search finds them along with Close, which comes last.
  collect(*dialog(), buttons);
  std::vector<std::string> names;
  for (auto* button : buttons) names.push_back(ui::accessibleName(*button));
  // Without the desktop holder there is no Desktop row.
  EXPECT_THAT(names, ElementsAre("Theme Mode", "Color Style", "Layout", "The + button", "Language",
                                 "Weekly review", "Default events view", "Close"));
  expectTabCyclesIn(*dialog());
  // The list is closed before the desktop holder starts, since an open dialog keeps the services
  // it was opened with.
  press("Close");
  ASSERT_TRUE(closes());

  startDesktop(true);
  open(&ui::showViewOptionsDialog);
  ASSERT_NE(findButtonNamed(*dialog(), "Desktop"), nullptr);
  press("Weekly review");
  // One dialog at a time: the list has gone and the row's own is on top.
  EXPECT_EQ(title(), "Weekly review");
  EXPECT_EQ(findButtonNamed(*dialog(), "Theme Mode"), nullptr);
}

TEST_F(SettingsDialogsTest, EachDialogMarksTheHoldersValueAndAChoiceIsStoredAtOnce) {
  struct Case {
    void (*show)(Gtk::Widget&, ui::SettingsDialogServices);
    std::string title;
    std::vector<std::string> rows;
    std::string markedFirst;
    std::string choice;
    std::function<bool(SettingsDialogsTest&)> applied;
    // True where a choice leaves the dialog up; the test must then close it itself.
    bool staysOpen;
  };
  // The checks are lambdas without captures that are handed the running fixture, which is why its
  // members are public. Each looks at the stored form and, where the choice reaches a running
  // holder, at that holder too.
  const std::vector<Case> cases{
      {&ui::showThemeModeDialog,
       "Theme Mode",
       {"Light", "Cream", "Dark", "Midnight", "Black", "Auto (system)"},
       "Auto (system)",
       "Dark",
       [](SettingsDialogsTest& t) {
         // Both halves must hold as soon as the click is handled: the name in the store and the
         // mode of the running theme.
         return t.stored("theme_mode") == "dark" && t.theme_.themeMode() == AppThemeMode::dark;
       },
       false},
      {&ui::showColorStyleDialog,
       "Color Style",
       {"Colored (per module)", "Neutral", "Blue", "Green", "Orange", "Yellow", "Red", "Grey",
        "Black", "Teal (Cyan)"},
       "Colored (per module)",
       "Teal (Cyan)",
       [](SettingsDialogsTest& t) {
         // The theme's colour family waits for the next start.
         return t.settings_->colorStyle() == ColorStyle::teal && t.stored("color_style") == "8" &&
                t.theme_.themeColor() == ThemeColor::blue;
       },
       false},
      {&ui::showDesktopLayoutBreakpointDialog,
       "Desktop layout from",
       {"800 px wide", "700 px wide", "600 px wide", "500 px wide"},
       "800 px wide",
       "600 px wide",
       [](SettingsDialogsTest& t) { return t.stored("desktop_layout_breakpoint") == "600"; },
       true},
      {&ui::showAddButtonGestureDialog,
       "The + button",
       {"Tap adds to this module", "Tap opens quick capture"},
       "Tap adds to this module",
       "Tap opens quick capture",
       [](SettingsDialogsTest& t) { return t.stored("add_button_gesture") == "1"; },
       true},
      {&ui::showAppLanguageDialog,
       "Language",
       {"Device language", "English", "Français", "Deutsch", "Italiano", "Español", "Română"},
       "Device language",
       "Română",
       [](SettingsDialogsTest& t) { return t.stored("app_language") == "ro"; },
       false},
      {&ui::showWeeklyReviewDayDialog,
       "Weekly review",
       {"Sunday evening", "Saturday evening", "Friday evening", "Never"},
       "Sunday evening",
       "Friday evening",
       [](SettingsDialogsTest& t) { return t.stored("weekly_review_day") == "2"; },
       true},
      {&ui::showDefaultEventsViewDialog,
       "Default events view",
       {"Day", "Week", "Month"},
       "Month",
       "Week",
       [](SettingsDialogsTest& t) {
         // Week is stored as "1", the running events holder has switched to it, and the range set
         // by showTodayShortcut() is gone.
         return t.stored("events_default_view") == "1" &&
                t.events_->viewMode() == EventViewMode::week &&
                t.events_->quickRange() == EventsQuickRange::none;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // An empty store for each case makes the first mark the default. The theme and the events
    // holder are not rebuilt and carry over from case to case.
    load();
    // A quick range is dropped by the default view's choice.
    events_->showTodayShortcut();
    open(c.show);
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(title(), c.title);
    EXPECT_THAT(rowTitles(), ElementsAreArray(c.rows));
    EXPECT_THAT(marked(), ElementsAre(c.markedFirst));
    expectTabCyclesIn(*dialog());
    choose(c.choice);
    // Checked before any wait for the dialog to close, so a choice stored only on closing would
    // fail.
    EXPECT_TRUE(c.applied(*this));
    if (c.staysOpen) {
      ASSERT_NE(dialog(), nullptr);
      EXPECT_THAT(marked(), ElementsAre(c.choice));
      // A change from elsewhere moves the mark too.
      settings_->resetToDefaults();
      pumpEvents();
      EXPECT_THAT(marked(), ElementsAre(c.markedFirst));
      // A tap outside is what closes these dialogs here; without it closes() would wait in vain.
      overlay_.topOpenModal()->barrierTapped();
    }
    EXPECT_TRUE(closes());
    // The language override is the whole process's.
    if (settings_->appLanguage()) settings_->setAppLanguage(std::nullopt);
  }
}

TEST_F(SettingsDialogsTest, CreamIsStoredAndTheRunningThemeSwitchesBeforeTheDialogCloses) {
  load();
  std::vector<std::string> seen;
  // Each notification records what the store holds and whether the dialog is up at that very
  // moment. "cream open" therefore proves that the store was written before the theme spoke, and
  // its being the single entry proves that the theme spoke once.
  theme_.addListener(
      [&] { seen.push_back(stored("theme_mode") + (dialog() ? " open" : " closed")); });
  open(&ui::showThemeModeDialog);
  choose("Cream");
  EXPECT_THAT(seen, ElementsAre("cream open"));
  EXPECT_EQ(settings_->themeMode(), AppThemeMode::cream);
  EXPECT_TRUE(closes());

  // Marked as stored; choosing the marked row again still closes.
  open(&ui::showThemeModeDialog);
  EXPECT_THAT(marked(), ElementsAre("Cream"));
  choose("Cream");
  EXPECT_TRUE(closes());
}

TEST_F(SettingsDialogsTest, NoChangeWritesNothing) {
  // Stored as a real number and still matched to the row for 700.
  load({{"desktop_layout_breakpoint", 700.0}});
  open(&ui::showDesktopLayoutBreakpointDialog);
  EXPECT_THAT(marked(), ElementsAre("700 px wide"));
  choose("700 px wide");
  EXPECT_EQ(preferences_->writes, 0);
  // This dialog stays open after a choice, even one that changes nothing.
  EXPECT_NE(dialog(), nullptr);
  overlay_.topOpenModal()->barrierTapped();
  ASSERT_TRUE(closes());

  // "Device language" with none stored: nothing changes, and the dialog closes.
  int notified = 0;
  // Added after the first half, so it counts only what the language dialog causes.
  settings_->addListener([&] { ++notified; });
  open(&ui::showAppLanguageDialog);
  choose("Device language");
  EXPECT_EQ(preferences_->writes, 0);
  EXPECT_EQ(notified, 0);
  EXPECT_TRUE(closes());
}

TEST_F(SettingsDialogsTest, CancelOnlyClosesAndKeepsTheChoice) {
  struct Case {
    void (*show)(Gtk::Widget&, ui::SettingsDialogServices);
    std::string choice;
    std::string key;
    std::string value;
  };
  const Case cases[] = {
      {&ui::showAddButtonGestureDialog, "Tap opens quick capture", "add_button_gesture", "1"},
      {&ui::showWeeklyReviewDayDialog, "Never", "weekly_review_day", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    load();
    open(c.show);
    choose(c.choice);
    press("Cancel");
    EXPECT_TRUE(closes());
    // Read after the dialog has gone: neither Cancel nor the closing rolls back what the click
    // stored.
    EXPECT_EQ(stored(c.key), c.value);
  }
}

TEST_F(SettingsDialogsTest, ThePlusButtonAndWeeklyReviewDialogsArePlainAlertsWithoutBlur) {
  load();
  struct Case {
    void (*show)(Gtk::Widget&, ui::SettingsDialogServices);
    bool plain;
  };
  const Case cases[] = {
      {&ui::showAddButtonGestureDialog, true},
      {&ui::showWeeklyReviewDayDialog, true},
      {&ui::showThemeModeDialog, false},
      {&ui::showAppLanguageDialog, false},
      {&ui::showDesktopLayoutBreakpointDialog, false},
  };
  for (const Case& c : cases) {
    open(c.show);
    // The cases carry no title, so the trace takes it from the dialog, which must be open by then.
    SCOPED_TRACE(title());
    auto* route = dynamic_cast<ui::ModalRoute*>(dialog());
    ASSERT_NE(route, nullptr);
    // The route has to finish opening first, so the blur is read in its settled state and not
    // partway.
    ASSERT_TRUE(waitUntil([&] { return route->animationValue() >= 1; }));
    // Reads as: blurred exactly when the dialog is not plain.
    EXPECT_EQ(route->blurSigma() > 0, !c.plain);
    std::vector<ui::AppDialog*> dialogs;
    collect(*route, dialogs);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs.front()->params().plain, c.plain);
    route->barrierTapped();
    ASSERT_TRUE(closes());
  }
}

TEST_F(SettingsDialogsTest, TheWidthLineRoundsAndFollowsTheWindow) {
  const AppLocalizations& l10n = catalog_.l10n();
  // The two widths lie on either side of the half, so cutting the fraction off would fail the
  // first and rounding up would fail the second.
  EXPECT_EQ(ui::currentWindowWidthLine(l10n, 1279.6), "Current window width: 1280 px");
  EXPECT_EQ(ui::currentWindowWidthLine(l10n, 1279.4), "Current window width: 1279 px");

  load();
  open(&ui::showDesktopLayoutBreakpointDialog);
  // Searches the dialog again at each call and gives an empty string when no label starts with the
  // phrase, so a missing line shows as a mismatch.
  auto line = [this] {
    std::vector<Gtk::Label*> labels;
    collect(*dialog(), labels);
    for (auto* label : labels) {
      if (label->get_text().find("Current window width") == 0) return label->get_text();
    }
    return Glib::ustring();
  };
  // The expected text is built without the process locale.
  auto expected = [](int px) {
    // Sixteen characters are enough for any 32-bit int, which takes eleven at most with its sign.
    // No terminator is written, hence the end pointer below.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, px).ptr;
    return "Current window width: " + std::string(digits, end) + " px";
  };
  // The width the overlay really got, which need not be the one the window asked for.
  const int width = overlay_.get_allocated_width();
  EXPECT_EQ(line(), expected(width));
  window_.resize(width + 37, 600);
  // A resize takes effect only as the main loop runs, so the line is polled until it shows the new
  // width.
  EXPECT_TRUE(waitUntil([&] { return line() == expected(width + 37); })) << line();
}

TEST_F(SettingsDialogsTest, WithoutATrayTheCloseSwitchIsOffAndDisabledWhateverIsStored) {
  // The store says yes while the switch will say no, which tells the shown state apart from the
  // stored one.
  load({{"desktop_minimize_to_tray", true}});
  startDesktop(false);
  open(&ui::showDesktopOptionsDialog);
  std::vector<Gtk::Switch*> switches;
  collect(*dialog(), switches);
  // Asserted before indexing: the tray switch is first, launch at startup second.
  ASSERT_EQ(switches.size(), 2u);
  EXPECT_EQ(ui::accessibleName(*switches[0]), "Keep running in the tray when closed");
  EXPECT_FALSE(switches[0]->get_active());
  EXPECT_FALSE(switches[0]->get_sensitive());
  // Showing the switch as off must not overwrite the stored choice, or it would be lost when a
  // tray appears.
  EXPECT_TRUE(settings_->minimizeToTray());
  std::vector<Gtk::Label*> labels;
  collect(*dialog(), labels);
  // Only a visible label counts, since a message may be in the dialog but hidden.
  EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](Gtk::Label* label) {
    return label->get_visible() &&
           label->get_text().find("does not show tray icons") != Glib::ustring::npos;
  }));

  // The tray's host comes: the stored choice shows and can be changed.
  tray_->setHost(true);
  pumpEvents();
  // The same switch as before, updated in place while the dialog stays open.
  EXPECT_TRUE(switches[0]->get_active());
  switches[0]->set_active(false);
  drainMainLoop();
  EXPECT_FALSE(settings_->minimizeToTray());
  EXPECT_EQ(stored("desktop_minimize_to_tray"), "false");
  expectTabCyclesIn(*dialog());
}

TEST_F(SettingsDialogsTest, ARefusedAutostartChangeShowsTheFailureUntilAnAcceptedOne) {
  load();
  startDesktop(true);
  open(&ui::showDesktopOptionsDialog);
  std::vector<Gtk::Switch*> switches;
  collect(*dialog(), switches);
  ASSERT_EQ(switches.size(), 2u);
  Gtk::Switch& launch = *switches[1];
  // Finds the message by its text whether it is shown or not. It is there from the start and
  // hidden, so the tests below ask for its visibility, not its presence.
  auto failure = [this]() -> Gtk::Label* {
    std::vector<Gtk::Label*> labels;
    collect(*dialog(), labels);
    for (auto* label : labels) {
      if (label->get_text() == "The system refused to change this setting.") return label;
    }
    return nullptr;
  };
  ASSERT_NE(failure(), nullptr);
  EXPECT_FALSE(failure()->get_visible());

  // A file where the autostart folder belongs: the entry cannot be written.
  std::filesystem::create_directories(configHome());
  writeFile(configHome() / "autostart", "not a folder");
  launch.set_active(true);
  // The change is carried out through the main loop, so the message is awaited before the switch
  // and the setting are read.
  ASSERT_TRUE(waitUntil([&] { return failure()->get_visible(); }));
  EXPECT_FALSE(launch.get_active());  // the state actually reached
  EXPECT_FALSE(settings_->launchAtStartup());

  // With the file out of the way the folder can be made, and the same switch is tried again in the
  // same dialog.
  std::filesystem::remove(configHome() / "autostart");
  launch.set_active(true);
  ASSERT_TRUE(waitUntil([&] { return !failure()->get_visible(); }));
  EXPECT_TRUE(launch.get_active());
  EXPECT_TRUE(settings_->launchAtStartup());
  // The entry must be on disk, not just noted in the settings.
  EXPECT_TRUE(std::filesystem::exists(AutostartEntry::path()));
}

}  // namespace
}  // namespace quorvel::testing
