// The scratchpad's left menu: the lit page, choosing a page, the rail, the page menus and their
// rename and delete flows, and the project view.
#include <gmock/gmock.h>
#include <gtkmm.h>

#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/ui/components/common/app_menu.h"
#include "app/ui/components/sheets/project_picker_dialog.h"
#include "app/ui/views/scratchpad/scratchpad_left_menu.h"
#include "tests/ui/scratchpad/scratchpad_ui_fixture.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;
using ::testing::ElementsAre;

// Drives the scratchpad's left menu through its widgets and checks both what it shows and what
// ends up in the providers. A test calls start() first: it fills the scratchpad holder, builds the
// menu over it and the project provider, and puts the menu on the fixture's page. Clicks and
// dialog answers are followed by settle(), so that the change has reached the widgets before they
// are read. names() reads the provider while menuLabels() and the menu's accessors read the
// widgets, so a test can tell stored state from shown state.
class ScratchpadLeftMenuTest : public ScratchpadUiTest {
 protected:
  // The menu holds references to the fixture's providers, so it leaves its container and is
  // destroyed before the base class tears down. A test that never called start() has no menu to
  // remove.
  void TearDown() override {
    if (menu_) {
      page_.remove(*menu_);
      menu_.reset();
    }
    ScratchpadUiTest::TearDown();
  }
  // The holder over pages named `names` (oldest first), `current` chosen, and its menu shown.
  ScratchpadLeftMenu& start(std::vector<std::string> names, const std::string& current = "") {
    // This has to come before the menu is built, because the constructor below dereferences the
    // scratchpad holder.
    startScratchpad(std::move(names), current);
    ScratchpadLeftMenuHooks hooks;
    // Counts the calls instead of recording a flag, so a test can also see a second call for the
    // same entry.
    hooks.itemChosen = [this] { ++chosen_; };
    menu_ =
        std::make_unique<ScratchpadLeftMenu>(*scratchpad_, *projects_, catalog_, std::move(hooks));
    page_.pack_start(*menu_, true, true);
    settle();
    return *menu_;
  }
  std::vector<std::string> names() {
    std::vector<std::string> shown;
    for (const auto& page : scratchpad_->pages()) shown.push_back(page->name);
    return shown;
  }
  // The text of an entry (its icon is a label too).
  static Gtk::Label* labelOf(Gtk::Widget& entry) {
    return findInTree<Gtk::Label>(
        entry, [](Gtk::Label& label) { return dynamic_cast<AppIcon*>(&label) == nullptr; });
  }
  // The labels of the open page menu.
  std::vector<std::string> menuLabels() {
    // With no page menu open the list stays empty, so a comparison with expected labels fails
    // instead of dereferencing null. Children that are hidden or are not menu items are left out.
    std::vector<std::string> labels;
    AppMenu* menu = menu_->openPageMenu();
    if (!menu) return labels;
    for (Gtk::Widget* child : menu->menu().get_children()) {
      if (auto* item = dynamic_cast<Gtk::MenuItem*>(child); item && item->get_visible())
        labels.push_back(accessibleName(*item));
    }
    return labels;
  }
  // A press of the secondary button handed to the widget itself.
  static void rightClick(Gtk::Widget& widget) {
    // The event is built by hand and given straight to the widget. The widget must already be
    // realized, since its window goes into the event.
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    // gdk_event_free() releases the event's window, so the event needs a reference of its own.
    // Without it the widget's window would lose a reference it still relies on.
    event->button.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
    event->button.x = 10;
    event->button.y = 10;
    event->button.button = 3;
    event->button.time = GDK_CURRENT_TIME;
    // A newly made event carries no device, so the seat's pointer is set as its source, as it
    // would be for a real press.
    gdk_event_set_device(
        event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    widget.event(event);
    gdk_event_free(event);
  }
  void closeMenu() {
    if (AppMenu* menu = menu_->openPageMenu()) menu->close();
    settle();
  }
  // The page menu's entry, as a click on it would run it.
  void runMenuEntry(const std::string& action) {
    AppMenu* menu = menu_->openPageMenu();
    // A failed ASSERT returns from this helper alone, and the calling test goes on with its next
    // line.
    ASSERT_NE(menu, nullptr);
    // Items are looked up by prefixed name: "rename" becomes "scratchpad-menu.rename".
    Gtk::MenuItem* item = menu->item("scratchpad-menu." + action);
    ASSERT_NE(item, nullptr) << action;
    item->activate();
    settle();
  }

  std::unique_ptr<ScratchpadLeftMenu> menu_;
  int chosen_ = 0;
};

TEST_F(ScratchpadLeftMenuTest, TheCurrentPageIsLitAndATapChoosesAnother) {
  ScratchpadLeftMenu& menu = start({"One", "Two", "Three"}, "Two");
  EXPECT_FALSE(menu.isPageHighlighted(ids_["One"]));
  EXPECT_TRUE(menu.isPageHighlighted(ids_["Two"]));
  EXPECT_EQ(accessibleName(*menu.pageButton(ids_["Three"])), "Three");
  // The lit page is the pressed one for assistive technology.
  EXPECT_TRUE(dynamic_cast<Gtk::ToggleButton&>(*menu.pageButton(ids_["Two"])).get_active());

  menu.pageButton(ids_["Three"])->clicked();
  settle();
  EXPECT_EQ(currentName(), "Three");
  EXPECT_EQ(chosen_, 1);
  EXPECT_TRUE(menu.isPageHighlighted(ids_["Three"]));
  EXPECT_FALSE(menu.isPageHighlighted(ids_["Two"]));
  EXPECT_FALSE(dynamic_cast<Gtk::ToggleButton&>(*menu.pageButton(ids_["Two"])).get_active());
  // A tap on the current page changes nothing and keeps it pressed.
  menu.pageButton(ids_["Three"])->clicked();
  settle();
  // GTK flips a toggle button on every click, so the click alone would have released this one; the
  // menu has to press it again.
  EXPECT_TRUE(dynamic_cast<Gtk::ToggleButton&>(*menu.pageButton(ids_["Three"])).get_active());
  // The hook runs for a tap on the current page too, which takes the count from 1 to 2 although
  // the page stays the same.
  EXPECT_EQ(chosen_, 2);
  // The choice is also written to the preferences, as the page's id and not its name.
  EXPECT_EQ(preferences_.getString(ScratchpadProvider::kCurrentPageKey), ids_["Three"]);
  // Only the screens that exist have entries.
  EXPECT_FALSE(menu.todayEntry().get_visible());
  EXPECT_FALSE(menu.generateEntry().get_visible());
  EXPECT_TRUE(menu.projectEntry().get_visible());
}

TEST_F(ScratchpadLeftMenuTest, TheRailShowsIconsOnlyAndARightClickStillOpensThePageMenu) {
  ScratchpadLeftMenu& menu = start({"One", "Two"});
  ASSERT_NE(menu.pageMoreButton(ids_["One"]), nullptr);
  menu.pageMoreButton(ids_["One"])->clicked();
  settle();
  EXPECT_THAT(menuLabels(), ElementsAre(l10n().scratchpadRenamePage(), l10n().scratchpadDelete()));
  // The first menu is closed so that the labels read after the right click come from a newly
  // opened one.
  closeMenu();

  menu.setOpen(false);
  settle();
  EXPECT_FALSE(menu.pageLabelShown(ids_["One"]));
  EXPECT_EQ(menu.pageMoreButton(ids_["One"]), nullptr);
  int width = 0, height = 0;
  // Reads the width the menu asks for, not the one it was allocated, so the result does not depend
  // on the window's size.
  menu.get_size_request(width, height);
  EXPECT_EQ(width, ScratchpadLeftMenu::kRailWidth);
  // In the rail the entry has no button for its menu, so the right click is the way to reach it.
  rightClick(*menu.pageButton(ids_["Two"]));
  settle();
  EXPECT_THAT(menuLabels(), ElementsAre(l10n().scratchpadRenamePage(), l10n().scratchpadDelete()));
  runMenuEntry("rename");
  answerPrompt("  Groceries ");
  settle();
  // The spaces around the typed name are trimmed, and the renamed page keeps its place in the
  // list.
  EXPECT_THAT(names(), ElementsAre("One", "Groceries"));

  menu.setOpen(true);
  settle();
  EXPECT_TRUE(menu.pageLabelShown(ids_["One"]));
}

TEST_F(ScratchpadLeftMenuTest, RenamingToBlankChangesNothing) {
  ScratchpadLeftMenu& menu = start({"One"});
  // Pages are addressed by their index in the list, so 0 is "One". The call goes straight to the
  // action, without opening the page menu.
  menu.handlePageMenuAction(0, ScratchpadPageMenuAction::rename);
  settle();
  ASSERT_NE(menu.openRenameDialog(), nullptr);
  auto* field = findInTree<Gtk::Entry>(*modal());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->get_text(), "One");
  EXPECT_EQ(accessibleName(*field), l10n().scratchpadPageNameHint());
  answerPrompt("   ");
  settle();
  EXPECT_THAT(names(), ElementsAre("One"));
  // The version shows that nothing was stored at all; the name alone could not tell that from a
  // write of the same name.
  EXPECT_EQ(scratchpad_->currentPage()->version, 1);
}

TEST_F(ScratchpadLeftMenuTest, OnlyAnExplicitDeleteDeletes) {
  ScratchpadLeftMenu& menu = start({"One", "  "});
  struct Case {
    const char* what;
    std::function<void()> answer;
  };
  // Both answers must leave the page in place, so index 0 still means "One" on the second round.
  const Case keeps[] = {
      {"Cancel", [&] { press(l10n().dialogCancel()); }},
      {"a tap beside it", [&] { dismiss(); }},
  };
  for (const Case& c : keeps) {
    SCOPED_TRACE(c.what);
    menu.handlePageMenuAction(0, ScratchpadPageMenuAction::remove);
    settle();
    ASSERT_NE(modal(), nullptr);
    // Searches by the full text, so the question has to contain the name of the page about to go.
    auto* message = findInTree<Gtk::Label>(*modal(), [&](Gtk::Label& label) {
      return label.get_text() == l10n().scratchpadDeletePageConfirm("One");
    });
    EXPECT_NE(message, nullptr);
    c.answer();
    EXPECT_TRUE(modalGone());
    settle();
    EXPECT_EQ(names().size(), 2u);
  }
  // A page without a name is confirmed as the module's name.
  menu.handlePageMenuAction(1, ScratchpadPageMenuAction::remove);
  settle();
  // This page's name is made of spaces, which counts as having no name.
  EXPECT_NE(findInTree<Gtk::Label>(*modal(),
                                   [&](Gtk::Label& label) {
                                     return label.get_text() ==
                                            l10n().scratchpadDeletePageConfirm("Scratchpad");
                                   }),
            nullptr);
  press(l10n().scratchpadDelete());
  EXPECT_TRUE(modalGone());
  settle();
  EXPECT_THAT(names(), ElementsAre("One"));
  // An index that no longer names a page does nothing.
  menu.handlePageMenuAction(5, ScratchpadPageMenuAction::remove);
  settle();
  EXPECT_EQ(modal(), nullptr);
}

TEST_F(ScratchpadLeftMenuTest, APageWithoutANameIsListedAsScratchpad) {
  ScratchpadLeftMenu& menu = start({"", "Named"});
  // ids_ is keyed by the name a page was started with, so the entry is found even though it shows
  // another label.
  Gtk::Button* entry = menu.pageButton(ids_[""]);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(accessibleName(*entry), "Scratchpad");
  EXPECT_EQ(labelOf(*entry)->get_text(), "Scratchpad");
  EXPECT_EQ(accessibleName(*menu.pageButton(ids_["Named"])), "Named");
}

TEST_F(ScratchpadLeftMenuTest, TheProjectViewLimitsThePages) {
  // The project exists before the menu is built. The page made later is not put into it, which is
  // what makes the list empty once the project is chosen.
  const std::string garden = [&] {
    projects_->init();
    return projects_->createProject("Garden")->id;
  }();
  ScratchpadLeftMenu& menu = start({"Loose"});
  // Its label stands where the pages' labels do, after the same icon column.
  auto labelX = [&](Gtk::Widget& entry) {
    int x = 0, y = 0;
    // The two labels sit in different entries, so their origins are converted to the menu's
    // coordinates before they are compared.
    labelOf(entry)->translate_coordinates(menu, 0, 0, x, y);
    return x;
  };
  EXPECT_EQ(labelX(menu.projectEntry()), labelX(*menu.pageButton(ids_["Loose"])));
  EXPECT_FALSE(menu.isProjectEntryHighlighted());
  menu.projectEntry().clicked();
  settle();
  auto* picker = findInTree<ProjectPickerView>(*modal());
  ASSERT_NE(picker, nullptr);
  picker->select(garden);
  press(l10n().dialogOk());
  settle();
  EXPECT_EQ(projects_->selectedProjectId(), garden);
  EXPECT_TRUE(menu.isProjectEntryHighlighted());
  EXPECT_EQ(accessibleName(menu.projectEntry()), "Garden");
  // The holder's own list is limited to the project, not just the entries drawn from it.
  EXPECT_THAT(names(), ElementsAre());
  EXPECT_EQ(menu.pageList().keys().size(), 0u);
  // Choosing a project through the menu runs the same hook as choosing a page.
  EXPECT_EQ(chosen_, 1);

  // The project is cleared at the provider, not through the menu, so the entry has to follow a
  // change it did not make.
  projects_->selectProject(std::nullopt);
  settle();
  EXPECT_FALSE(menu.isProjectEntryHighlighted());
  EXPECT_EQ(accessibleName(menu.projectEntry()), "Project view");
  // The page was filtered out, not removed, so it returns with its entry.
  EXPECT_THAT(names(), ElementsAre("Loose"));
  EXPECT_NE(menu.pageButton(ids_["Loose"]), nullptr);
}

}  // namespace
}  // namespace quorvel::testing
