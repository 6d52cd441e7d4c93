/*
 * Checks the shell's commands from the key press to their effect: how shortcuts are written out,
 * which keys run which command, what the command palette lists and runs, and how the main view
 * reacts. The base fixture supplies link sources with known titles and a command list that records
 * what ran and whether a dialog was open at that moment. The palette tests read the shown rows
 * after setting the query, or open the palette in the overlay and drive it by keyboard and click.
 * The last fixture puts a whole main view in the overlay with recording callbacks and must take it
 * down before the holders it listens to.
 */
#include <gmock/gmock.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/providers/app_settings_provider.h"
#include "app/providers/auth_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/services/preferences/preference_store.h"
#include "app/ui/components/common/app_commands.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/rich_text/rich_text_editor.h"
#include "app/ui/components/sheets/quick_capture_sheet.h"
#include "app/ui/shell/shell_shortcuts.h"
#include "app/ui/views/overview/command_palette.h"
#include "app/ui/views/root/main_view.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Searches depth first, the root included, and returns the first widget of the type or null. It
// follows the children a container reports as its own, so a widget that a container keeps internal
// is not reached.
template <typename T>
T* findIn(Gtk::Widget& root) {
  if (auto* found = dynamic_cast<T*>(&root)) return found;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (T* found = findIn<T>(*child)) return found;
    }
  }
  return nullptr;
}

LinkableItem item(std::string id, std::string title) { return {std::move(id), std::move(title)}; }

class ShellCommandsTest : public OverlayWindowTest {
 protected:
  void SetUp() override {
    OverlayWindowTest::SetUp();
    // Six tasks share the words "Trip plan", one more than the palette shows for a module, so the
    // limit of five becomes visible. "Call Ana" stays out of those searches.
    sources_.items[0] = [] {
      std::vector<LinkableItem> tasks{item("ana", "Call Ana")};
      for (int n = 1; n <= 6; ++n)
        tasks.push_back(item("trip" + std::to_string(n), "Trip plan " + std::to_string(n)));
      return tasks;
    };
    // "Trip notes" matches the same query as the trip tasks but comes from another module;
    // "Recipes" is the one title that "rec" finds.
    sources_.items[1] = [] {
      return std::vector<LinkableItem>{item("trip-notes", "Trip notes"),
                                       item("recipes", "Recipes")};
    };
  }

  // The shell's commands, recording what they run and whether a dialog was open then.
  std::vector<ui::AppCommand> commands(std::function<bool(ui::ShellCommand)> available = {}) {
    // An empty predicate is handed on as it is, and the lists expected below then hold the full
    // set of commands.
    return ui::shellCommands(
        [this](ui::ShellCommand command) {
          ran_.push_back(command);
          // Read while the command runs, not afterwards: a palette that closed itself after
          // running its command would leave the same end state, and only this flag would tell the
          // difference.
          dialogOpenWhenRun_ = overlay_.topOpenModal() != nullptr;
        },
        std::move(available));
  }

  ui::CommandPalette* openPalette() {
    // The overlay is searched after the events have been pumped, so the palette has been put in
    // place by then. The result is null if none was found, which the callers assert against.
    ui::CommandPalette::show(pageButton_, {catalog_, navigation_, &sources_}, commands());
    pumpEvents();
    return findIn<ui::CommandPalette>(overlay_);
  }

  CatalogHolder catalog_{"en"};
  NavigationProvider navigation_;
  LinkSources sources_;
  std::vector<ui::ShellCommand> ran_;
  bool dialogOpenWhenRun_ = false;
};

TEST(DescribeShortcut, ReadsControlAltShiftThenTheKey) {
  struct Case {
    ui::KeyActivator activator;
    std::string text;
  };
  // The expected texts fix three rules: letters are written in upper case, the modifiers come in
  // the order Ctrl, Alt, Shift whatever was set first, and the meta flag in the Z case adds no
  // word.
  const std::vector<Case> cases{
      {ui::appShortcut(GDK_KEY_k), "Ctrl+K"},
      {ui::appShortcut(GDK_KEY_comma), "Ctrl+,"},
      {ui::appShortcut(GDK_KEY_Return), "Ctrl+\u23CE"},
      {ui::appShortcut(GDK_KEY_slash), "Ctrl+/"},
      {ui::appShortcut(GDK_KEY_1), "Ctrl+1"},
      {{.key = GDK_KEY_Escape}, "Esc"},
      {{.key = GDK_KEY_z, .control = true, .shift = true, .alt = true, .meta = true},
       "Ctrl+Alt+Shift+Z"},
      {{.key = GDK_KEY_F5, .shift = true}, "Shift+F5"},
  };
  for (const Case& c : cases) EXPECT_EQ(ui::describeShortcut(c.activator), c.text) << c.text;
}

TEST(DescribeShortcut, NamesTheModifiersAsTheDesktopDoesInTheInterfaceLanguage) {
  const ui::KeyActivator all{.key = GDK_KEY_z, .control = true, .shift = true, .alt = true};
  struct Case {
    const char* language;
    std::string module5;
    std::string chord;
  };
  // German stands both first and last, so a modifier name kept over from the language asked for
  // before would show up as a wrong text in one of the rows.
  const std::vector<Case> cases{
      {"de", "Strg+5", "Strg+Alt+Umschalt+Z"}, {"fr", "Ctrl+5", "Ctrl+Alt+Maj+Z"},
      {"es", "Ctrl+5", "Ctrl+Alt+Mayús+Z"},    {"en", "Ctrl+5", "Ctrl+Alt+Shift+Z"},
      {"de", "Strg+5", "Strg+Alt+Umschalt+Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(ui::describeShortcut(ui::appShortcut(GDK_KEY_5), c.language), c.module5);
    EXPECT_EQ(ui::describeShortcut(all, c.language), c.chord);
  }
}

TEST_F(ShellCommandsTest, EveryShortcutRunsItsCommandWithControlAloneAndNothingElse) {
  std::vector<ui::ShellCommand> sunk;
  // The handler refers to the vector above, which therefore has to be declared first: locals are
  // destroyed in reverse order, and the shortcuts go before the vector does.
  ui::ShellShortcuts shortcuts(page_, [&](ui::ShellCommand command) { sunk.push_back(command); });
  pumpEvents();
  const std::vector<std::pair<guint, ui::ShellCommand>> table{
      {GDK_KEY_1, ui::ShellCommand::module1},    {GDK_KEY_2, ui::ShellCommand::module2},
      {GDK_KEY_3, ui::ShellCommand::module3},    {GDK_KEY_4, ui::ShellCommand::module4},
      {GDK_KEY_5, ui::ShellCommand::module5},    {GDK_KEY_f, ui::ShellCommand::search},
      {GDK_KEY_t, ui::ShellCommand::today},      {GDK_KEY_y, ui::ShellCommand::sync},
      {GDK_KEY_b, ui::ShellCommand::toggleMenu}, {GDK_KEY_comma, ui::ShellCommand::settings},
      {GDK_KEY_k, ui::ShellCommand::palette},    {GDK_KEY_n, ui::ShellCommand::capture},
  };
  // The record is emptied on each pass, so the matcher demands exactly one command for one press;
  // a key that ran two commands would fail as well as one that ran none.
  for (const auto& [key, command] : table) {
    sunk.clear();
    pressKey(key, GDK_CONTROL_MASK);
    EXPECT_THAT(sunk, ElementsAre(command)) << gdk_keyval_name(key);
  }
  sunk.clear();
  // The same letter without Control, with Shift added and with Alt added. None may reach the
  // palette command, so a modifier too many counts as a different shortcut.
  pressKey(GDK_KEY_k);
  pressKey(GDK_KEY_k, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
  pressKey(GDK_KEY_k, GdkModifierType(GDK_CONTROL_MASK | GDK_MOD1_MASK));
  EXPECT_THAT(sunk, IsEmpty());
}

TEST_F(ShellCommandsTest, ShortcutsLeaveKeysToTextFieldsAndToOpenDialogs) {
  std::vector<ui::ShellCommand> sunk;
  ui::ShellShortcuts shortcuts(page_, [&](ui::ShellCommand command) { sunk.push_back(command); });
  Gtk::Entry entry;
  Gtk::Entry readOnly;
  // A field that cannot be edited takes no typing, so shortcuts must keep working while it has the
  // focus. The read-only text view below is the same case for the other widget type.
  readOnly.set_editable(false);
  Gtk::TextView text;
  Gtk::TextView shownText;
  shownText.set_editable(false);
  ui::RichTextEditor editor;
  Gtk::Button button("button");
  for (Gtk::Widget* widget :
       std::initializer_list<Gtk::Widget*>{&entry, &readOnly, &text, &shownText, &editor, &button})
    page_.pack_start(*widget, false, false);
  page_.show_all();
  // As the embedder's widget does, around everything.
  overlay_.set_can_focus(true);
  // In GTK a widget reports has_focus() only while its window holds the keyboard focus too, so the
  // window needs it before the loop asserts on single widgets.
  focusWindow();
  pumpEvents();

  struct Case {
    Gtk::Widget* focus;
    const char* what;
    bool typing;
  };
  for (const Case& c : std::vector<Case>{{&entry, "entry", true},
                                         {&readOnly, "read-only entry", false},
                                         {&text, "text view", true},
                                         {&shownText, "read-only text view", false},
                                         {&editor, "rich-text editor", true},
                                         {&button, "button", false},
                                         {&overlay_, "what holds the view", false}}) {
    sunk.clear();
    c.focus->grab_focus();
    // Stops here if the focus did not arrive; otherwise the key would go to the widget of the
    // previous case and the result would be credited to the wrong one.
    ASSERT_TRUE(c.focus->has_focus()) << c.what;
    EXPECT_EQ(ui::isTextInputFocused(page_), c.typing) << c.what;
    pressKey(GDK_KEY_1, GDK_CONTROL_MASK);
    EXPECT_EQ(sunk.size(), c.typing ? 0u : 1u) << c.what;
    // The action must also report itself disabled while text is being typed, not merely swallow
    // the key, and must be enabled again with the next case that does not type.
    EXPECT_EQ(shortcuts.actions().enabled("module1"), !c.typing) << c.what;
  }

  // A dialog above the view holds the keys until it has gone.
  button.grab_focus();
  // The focus was put on a plain button first, for which Ctrl+1 worked in the loop above. If the
  // key does nothing now, the dialog is the reason and not a text field.
  auto dialog = ui::showAppDialog<bool>(
      pageButton_, [](ui::DialogHandle<bool>&) { return Gtk::manage(new Gtk::Button("OK")); }, {});
  pumpEvents();
  sunk.clear();
  pressKey(GDK_KEY_1, GDK_CONTROL_MASK);
  EXPECT_THAT(sunk, IsEmpty());
  dialog->close(true);
  // Closing takes a while to finish, and the shortcuts are tried again once the overlay counts no
  // modal any more.
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  button.grab_focus();
  pressKey(GDK_KEY_1, GDK_CONTROL_MASK);
  EXPECT_THAT(sunk, ElementsAre(ui::ShellCommand::module1));
}

TEST_F(ShellCommandsTest, ThePaletteListsMatchingCommandsThenFiveHitsPerModule) {
  // This palette is built directly and never shown in a window: its rows depend on the query text
  // alone. The third argument, for the palette's own use, is left empty.
  ui::CommandPalette palette({catalog_, navigation_, &sources_}, commands(), {});
  struct Case {
    std::string query;
    std::vector<std::string> rows;
  };
  const std::vector<std::string> all{
      "Commands",           "Quick capture | Ctrl+N", "Search everything | Ctrl+F",
      "Today | Ctrl+T",     "Sync now | Ctrl+Y",      "Settings | Ctrl+,",
      "Layout | Ctrl+B",    "Tasks | Ctrl+1",         "Notes | Ctrl+2",
      "Documents | Ctrl+3", "Events | Ctrl+4",        "Scratchpad | Ctrl+5"};
  // Matching ignores case and outer blanks and looks inside words: "y" finds "Search everything"
  // and "Layout", and "nO" finds "Sync now" as well as "Notes". The message for no match quotes
  // the trimmed query, so " zzz " is reported as "zzz".
  const std::vector<Case> cases{
      {"", all},
      {"   ", all},
      // One letter filters the commands and searches nothing.
      {"y",
       {"Commands", "Search everything | Ctrl+F", "Today | Ctrl+T", "Sync now | Ctrl+Y",
        "Layout | Ctrl+B"}},
      {"nO", {"Commands", "Sync now | Ctrl+Y", "Notes | Ctrl+2", "Results", "Trip notes"}},
      // Only items: no commands heading; the sixth task gives way to the notes.
      {" TRIP ",
       {"Results", "Trip plan 1", "Trip plan 2", "Trip plan 3", "Trip plan 4", "Trip plan 5",
        "Trip notes"}},
      {" zzz ", {"Nothing matches \"zzz\"."}},
  };
  for (const Case& c : cases) {
    // The entry announces the change before set_text() returns, so the rows can be read on the
    // next line without pumping events.
    palette.queryField().set_text(c.query);
    EXPECT_THAT(palette.shownRows(), ElementsAreArray(c.rows)) << "'" << c.query << "'";
  }

  // A command whose screen is missing is not offered.
  ui::CommandPalette fewer(
      {catalog_, navigation_, nullptr},
      commands([](ui::ShellCommand command) { return command != ui::ShellCommand::settings; }), {});
  // "set" would match "Settings", the command the predicate leaves out. There are no link sources
  // either, so the palette has nothing to list.
  fewer.queryField().set_text("set");
  EXPECT_THAT(fewer.shownRows(), ElementsAre("Nothing matches \"set\"."));
}

TEST_F(ShellCommandsTest, ThePalettesLineUnderTheFieldIsSeenOnThePanel) {
  ui::CommandPalette* palette = openPalette();
  ASSERT_NE(palette, nullptr);
  auto* divider = findDescendant<Gtk::Separator>(*palette);
  ASSERT_NE(divider, nullptr);
  // Polled rather than read once, because the line can be measured only when the panel has been
  // drawn.
  EXPECT_TRUE(waitUntil([&] { return standsOut(*divider) >= 16; }))
      << "stands out by " << standsOut(*divider);
}

TEST_F(ShellCommandsTest, ThePalettesSmallTextsAreBelowItsTitlesAndItsFieldHasNoLine) {
  // A fixed light theme, so the text sizes and the border colour do not depend on the theme an
  // earlier test left behind.
  ui::UiTheme::instance().setTheme(lightThemeFor(AppThemeMode::light, ThemeColor::blue));
  ui::CommandPalette* palette = openPalette();
  ASSERT_NE(palette, nullptr);
  const int title = lineHeight(findLabelShowing(*palette, "Quick capture"));
  // The title is the yardstick for the three small texts. A height of zero would make those
  // comparisons fail for the wrong reason, so it is ruled out first.
  ASSERT_GT(title, 0);
  EXPECT_LT(lineHeight(findLabelShowing(*palette, "Ctrl+N")), title);
  EXPECT_LT(lineHeight(findLabelShowing(*palette, "Commands")), title);
  palette->queryField().set_text("zzz");
  EXPECT_LT(lineHeight(findLabelShowing(*palette, "Nothing matches \"zzz\".")), title);

  // The field shows no line around it, also while it has the focus, as it has when typed into.
  GtkStyleContext* style = palette->queryField().get_style_context()->gobj();
  for (GtkStateFlags state : {GTK_STATE_FLAG_NORMAL, GTK_STATE_FLAG_FOCUSED}) {
    GdkRGBA* line = nullptr;
    // GTK hands out a newly allocated colour here, which the caller has to free. An alpha of 0
    // means the border is invisible whatever its other channels say.
    gtk_style_context_get(style, state, "border-top-color", &line, nullptr);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->alpha, 0) << state;
    gdk_rgba_free(line);
  }
}

TEST_F(ShellCommandsTest, AChosenEntryClosesThePaletteFirstAndEnterInTheFieldRunsNothing) {
  focusWindow();
  ui::CommandPalette* palette = openPalette();
  ASSERT_NE(palette, nullptr);
  // Key presses go to the focused widget, so the test waits until the field has the focus before
  // it types Return.
  ASSERT_TRUE(waitUntil([&] { return palette->queryField().has_focus(); }));
  // "notes" leaves a single command, so the first row of the command list is known to be module 2.
  palette->queryField().set_text("notes");
  pressKey(GDK_KEY_Return);
  EXPECT_THAT(ran_, IsEmpty());
  EXPECT_NE(overlay_.topOpenModal(), nullptr);

  // Down into the list, then Enter on its first row.
  pressKey(GDK_KEY_Down);
  // Row 0 is already the command: the "Commands" heading that shownRows() reports is not a row of
  // this list.
  ASSERT_TRUE(palette->commandList().get_row_at_index(0)->has_focus());
  pressKey(GDK_KEY_Return);
  EXPECT_THAT(ran_, ElementsAre(ui::ShellCommand::module2));
  // False means no modal was open any more when the command ran. The closing modal may still be
  // counted for a moment after that, hence the wait on the next line.
  EXPECT_FALSE(dialogOpenWhenRun_);
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));

  // A hit is opened through the navigation holder, from the keyboard and by a click.
  palette = openPalette();
  ASSERT_NE(palette, nullptr);
  ASSERT_TRUE(waitUntil([&] { return palette->queryField().has_focus(); }));
  // No command contains "rec", so Down leads from the field straight to the first hit, the note
  // "Recipes".
  palette->queryField().set_text("rec");
  pressKey(GDK_KEY_Down);
  pressKey(GDK_KEY_Return);
  auto chosen = navigation_.consumePendingItem();
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->module, AppModule::notes);
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));
  palette = openPalette();
  ASSERT_NE(palette, nullptr);
  palette->queryField().set_text("rec");
  ASSERT_THAT(palette->shownRows(), ElementsAre("Results", "Recipes"));
  Gtk::ListBoxRow& recipes = *palette->hitList().get_row_at_index(0);
  // A click needs a place on the screen, and the row has one only after it has been mapped and
  // laid out.
  ASSERT_TRUE(
      waitUntil([&] { return recipes.get_mapped() && recipes.get_allocated_height() > 1; }));
  click(recipes);
  auto opened = navigation_.consumePendingItem();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->module, AppModule::notes);
  EXPECT_EQ(opened->id, "recipes");
  // Still the single command from the first part: opening a hit goes through the navigation holder
  // and runs no command.
  EXPECT_THAT(ran_, ElementsAre(ui::ShellCommand::module2));
}

class ShellMainViewTest : public ShellCommandsTest {
 protected:
  void SetUp() override {
    ShellCommandsTest::SetUp();
    settings_.loadSettings();
    // The callbacks below replace the search page, the Today panel and the settings page with
    // records, so the tests can count requests without those screens being built.
    ui::MainViewHolders holders{settings_, navigation_, auth_, nullptr};
    holders.showSearch = [this](AppModule module) { searched_.push_back(module); };
    holders.showToday = [this](bool, std::function<void()> closed) {
      // The closing callback is kept and not called, so for the main view the Today panel stays
      // open for as long as the test runs.
      todayClosers_.push_back(std::move(closed));
    };
    holders.showSettings = [this] { ++settingsShown_; };
    view_ = std::make_unique<ui::MainView>(std::move(holders), catalog_);
    overlay_.pushRoute(*view_);
    view_->show();
    focusWindow();
    pumpEvents();
  }

  // The view goes before the holders it listens to.
  void TearDown() override {
    // The route leaves the overlay first and pending events are handled while the view still
    // exists; then the view is destroyed, and the base fixture cleans up last.
    overlay_.removeRoute(*ui::PageRoute::of(*view_));
    pumpEvents();
    view_.reset();
    ShellCommandsTest::TearDown();
  }

  // The settings live in memory, so a module remembered in one test is not found by the next.
  AppSettingsProvider settings_{std::make_shared<MemoryPreferenceStore>()};
  AuthProvider auth_;
  std::unique_ptr<ui::MainView> view_;
  std::vector<AppModule> searched_;
  std::vector<std::function<void()>> todayClosers_;
  int settingsShown_ = 0;
};

TEST_F(ShellMainViewTest, ShortcutsDriveTheMainView) {
  pressKey(GDK_KEY_3, GDK_CONTROL_MASK);
  EXPECT_EQ(view_->currentModule(), AppModule::documents);
  // Choosing a module by shortcut must also be remembered in the settings, not just shown.
  EXPECT_EQ(settings_.lastSelectedModule(), appModuleIndex(AppModule::documents));
  // The menu's first state is read, not assumed: the test asks that one press flips it and a
  // second press brings it back.
  const bool open = view_->menuOpen();
  pressKey(GDK_KEY_b, GDK_CONTROL_MASK);
  EXPECT_NE(view_->menuOpen(), open);
  pressKey(GDK_KEY_b, GDK_CONTROL_MASK);
  EXPECT_EQ(view_->menuOpen(), open);
  pressKey(GDK_KEY_f, GDK_CONTROL_MASK);
  EXPECT_THAT(searched_, ElementsAre(AppModule::documents));
  pressKey(GDK_KEY_comma, GDK_CONTROL_MASK);
  EXPECT_EQ(settingsShown_, 1);
  // Two presses and a request in one turn: one Today panel.
  pressKey(GDK_KEY_t, GDK_CONTROL_MASK);
  pressKey(GDK_KEY_t, GDK_CONTROL_MASK);
  navigation_.openToday();
  // The recorded closing callback has not run, so the first panel still counts as open and the
  // second press and the navigation request are dropped.
  EXPECT_EQ(todayClosers_.size(), 1u);

  pressKey(GDK_KEY_n, GDK_CONTROL_MASK);
  pumpEvents();
  EXPECT_NE(findIn<ui::QuickCaptureSheet>(overlay_), nullptr);
  overlay_.topOpenModal()->close();
  ASSERT_TRUE(waitUntil([&] { return overlay_.modalCount() == 0; }));

  // The palette offers what this view has (no sync without the sync engine) and holds the keys.
  pressKey(GDK_KEY_k, GDK_CONTROL_MASK);
  pumpEvents();
  auto* palette = findIn<ui::CommandPalette>(overlay_);
  ASSERT_NE(palette, nullptr);
  palette->queryField().set_text("sync");
  EXPECT_THAT(palette->shownRows(), ElementsAre("Nothing matches \"sync\"."));
  palette->queryField().set_text("tasks");
  // With the palette open, Ctrl+1 must not reach the view behind it, which stays on documents.
  // Activating the row for the same command then does switch to tasks, so the command itself
  // works.
  pressKey(GDK_KEY_1, GDK_CONTROL_MASK);
  EXPECT_EQ(view_->currentModule(), AppModule::documents);
  palette->commandList().get_row_at_index(0)->activate();
  EXPECT_EQ(view_->currentModule(), AppModule::tasks);
}

}  // namespace
}  // namespace quorvel::testing
