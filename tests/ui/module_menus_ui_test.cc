/*
 * Drives the options menus of tasks, notes, documents and events through their entries and checks
 * what reaches the object behind each menu. The fakes return preset state and append a record of
 * each command to a list without changing that state, so the list at the end of a test shows which
 * calls came and in what order. show() has to come before choose(), which stands for a click, and
 * labels(), which reads the open menu. Sort dialogs are found as the overlay's top modal and read
 * through accessible names, roles and states. Two further tests cover the today button and the
 * avatar.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/avatar_widget.h"
#include "app/ui/components/common/modal_route.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "app/ui/shell/module_menus.h"
#include "app/ui/shell/today_button.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;
using ::testing::_;
using ::testing::ElementsAre;
using ::testing::Pair;

// Records every call the menus make of the holder.
class FakeTasks : public TaskOptionsTarget {
 public:
  TaskViewOption viewLayout() const override { return layout; }
  void setViewLayout(TaskViewOption l) override {
    // The enum's number is recorded, so the board layout appears as "layout 4". `layout` stays as
    // it was, and a test that needs another state sets the field itself.
    calls.push_back("layout " + std::to_string(int(l)));
  }
  ListSortOption sortOrder() const override { return sort; }
  void setSortOrder(ListSortOption o) override {
    calls.push_back("sort " + std::to_string(int(o)));
  }
  void expandAll() override { calls.push_back("expandAll"); }
  void collapseAll() override { calls.push_back("collapseAll"); }
  bool showCompleted() const override { return completed; }
  void toggleShowCompleted() override { calls.push_back("toggleCompleted"); }
  bool canFilterByAssignee() const override { return shared; }
  bool assignedToMeOnly() const override { return mine; }
  void setAssignedToMeOnly(bool only) override { calls.push_back(only ? "mine on" : "mine off"); }

  TaskViewOption layout = TaskViewOption::listLayout;
  ListSortOption sort = ListSortOption::dueDateAsc;
  // `shared` decides whether the "Assigned to me" entry is there at all, and `mine` is the value
  // that the entry flips.
  bool completed = true, shared = false, mine = false;
  std::vector<std::string> calls;
};

class FakeNotes : public NoteOptionsTarget {
 public:
  NoteViewOption viewLayout() const override { return NoteViewOption::gridLayout; }
  void setViewLayout(NoteViewOption l) override {
    calls.push_back("layout " + std::to_string(int(l)));
  }
  ListSortOption sortOrder() const override { return ListSortOption::manual; }
  void setSortOrder(ListSortOption o) override {
    calls.push_back("sort " + std::to_string(int(o)));
  }
  std::optional<std::string> importListId() const override { return list; }
  Task<std::optional<std::string>> createImportedNote(MarkdownNote, std::string) override {
    calls.push_back("create");
    co_return "n1";
  }
  void openNote(const std::string& id) override { calls.push_back("open " + id); }
  std::shared_ptr<FileDialogFacade> fileDialog() override {
    // Recorded so that a chooser asked for without a target list would show up in `calls`.
    calls.push_back("pick");
    return nullptr;
  }

  std::optional<std::string> list;
  std::vector<std::string> calls;
};

class FakeEvents : public EventsOptionsTarget {
 public:
  void showCalendarManagement() override { calls.push_back("calendars"); }
  bool isSyncingLinkedCalendars() const override { return syncing; }
  void syncLinkedCalendars(std::function<void(LinkedCalendarSyncReport)> done) override {
    calls.push_back("sync");
    // The callback is kept rather than run, which lets the test decide when the pass ends and with
    // which report, and report more than once.
    pending = std::move(done);
  }
  std::optional<UpcomingViewOption> upcomingMode() const override { return upcoming; }
  void setUpcomingMode(UpcomingViewOption m) override {
    calls.push_back("upcoming " + std::to_string(int(m)));
  }

  bool syncing = false;
  // Empty means that the page has no upcoming mode, and the menu then has no view entry.
  std::optional<UpcomingViewOption> upcoming;
  std::function<void(LinkedCalendarSyncReport)> pending;
  std::vector<std::string> calls;
};

class ModuleMenusTest : public OverlayWindowTest {
 protected:
  // Chooses the entry of the open menu, as a click on it would.
  void choose(ModuleOptionsMenu& menu, const std::string& command) {
    AppMenu* open = menu.openMenu();
    // A failed ASSERT leaves only this helper and the calling test goes on, so the message names
    // the command.
    ASSERT_NE(open, nullptr) << command;
    Gtk::MenuItem* item = open->item(command);
    ASSERT_NE(item, nullptr) << command;
    // gtk_menu_item_activate() emits the signal even for a disabled item, so what a real click
    // could not do has to be ruled out here.
    ASSERT_TRUE(item->get_sensitive()) << command;
    // GTK also takes a menu down before it activates the clicked item, so the entry's handler runs
    // with no menu up.
    open->close();
    gtk_menu_item_activate(GTK_MENU_ITEM(item->gobj()));
    // Lets the submenu or dialog behind the entry open, so that the caller can read it at once.
    pumpEvents();
  }
  // A menu must be open, as openMenu() is used without a check. Every child of the menu is listed,
  // so an extra entry fails the comparison too.
  std::vector<std::string> labels(ModuleOptionsMenu& menu) {
    std::vector<std::string> texts;
    for (Gtk::Widget* child : menu.openMenu()->menu().get_children())
      texts.push_back(accessibleName(*child));
    return texts;
  }
  // The radio rows of the open sort dialog: (text, checked as assistive technology hears it).
  std::vector<std::pair<std::string, bool>> sortRows(Gtk::Widget& root) {
    std::vector<std::pair<std::string, bool>> rows;
    for (Gtk::Button* row : radioRows(root)) {
      // This returns a new reference, which has to be given back once the state is read.
      AtkStateSet* states = atk_object_ref_state_set(row->get_accessible()->gobj());
      rows.emplace_back(accessibleName(*row),
                        atk_state_set_contains_state(states, ATK_STATE_CHECKED));
      g_object_unref(states);
    }
    return rows;
  }
  // Walks the tree depth first in child order, so rows[1] is the second row of the dialog. Rows
  // are told by their accessible role, not by their class, and an empty result means there are
  // none below `w`.
  std::vector<Gtk::Button*> radioRows(Gtk::Widget& w) {
    std::vector<Gtk::Button*> rows;
    auto* button = dynamic_cast<Gtk::Button*>(&w);
    if (button && accessibleRole(*button) == ATK_ROLE_RADIO_BUTTON) rows.push_back(button);
    if (auto* c = dynamic_cast<Gtk::Container*>(&w))
      for (Gtk::Widget* child : c->get_children()) {
        auto inside = radioRows(*child);
        rows.insert(rows.end(), inside.begin(), inside.end());
      }
    return rows;
  }
  // Gives nullptr when no row has the name; the accessible name has to match in full.
  Gtk::Button* rowNamed(Gtk::Widget& root, const std::string& name) {
    for (Gtk::Button* row : radioRows(root))
      if (accessibleName(*row) == name) return row;
    return nullptr;
  }
  // Whether `row` draws anything in a colour (its mark or its text), not only in greys.
  static bool tinted(Gtk::Widget& row) {
    const std::string pixels = drawnPixels(row);
    // Each pixel is read as four bytes, blue first and alpha last. The casts matter where char is
    // signed: a byte of 200 would otherwise count as -56.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
      const int b = static_cast<unsigned char>(pixels[i]);
      const int g = static_cast<unsigned char>(pixels[i + 1]);
      const int r = static_cast<unsigned char>(pixels[i + 2]);
      const int a = static_cast<unsigned char>(pixels[i + 3]);
      // Greys have nearly equal channels. For example (30, 110, 220) spreads over 190 and counts
      // as a colour, while (90, 95, 100) spreads over 10 and does not. Pixels of half opacity or
      // less are left out.
      if (a > 128 && std::max({r, g, b}) - std::min({r, g, b}) > 60) return true;
    }
    return false;
  }

  CatalogHolder catalog_{"en"};
};

TEST_F(ModuleMenusTest, EveryTasksEntryReachesTheHolder) {
  FakeTasks tasks;
  TaskOptionsMenu menu(tasks, catalog_);
  menu.show(pageButton_);
  // The fake starts with completed tasks shown and a list that is not shared, hence "Hide" and no
  // assignee entry.
  EXPECT_THAT(labels(menu), ElementsAre("Sort", "View mode", "Subtasks", "Hide completed tasks"));

  choose(menu, "taskoptions.toggleCompleted");
  menu.show(pageButton_);
  choose(menu, "taskoptions.subtasks");
  // The submenu takes the place of the first menu as openMenu(), so the same helpers read it.
  EXPECT_THAT(labels(menu), ElementsAre("Expand all", "Collapse all"));
  choose(menu, "taskoptions.collapseAll");

  menu.show(pageButton_);
  choose(menu, "taskoptions.viewMode");
  EXPECT_THAT(labels(menu), ElementsAre("List", "Tiles", "Cards", "Grid", "Board"));
  EXPECT_TRUE(
      menu.openMenu()->item("taskoptions.listLayout")->get_style_context()->has_class("selected"));
  EXPECT_FALSE(
      menu.openMenu()->item("taskoptions.boardLayout")->get_style_context()->has_class("selected"));
  choose(menu, "taskoptions.boardLayout");

  // Sort: the dialog lists the seven orders, the current one marked; a tap applies.
  menu.show(pageButton_);
  choose(menu, "taskoptions.sort");
  ASSERT_NE(menu.openSortDialog(), nullptr);
  Gtk::Widget& dialog = *overlay_.topModal();
  auto rows = sortRows(dialog);
  ASSERT_EQ(rows.size(), 7u);
  // The fake sorts by due date ascending, the second row, and that row must be the one announced
  // as checked.
  EXPECT_EQ(rows[1], std::make_pair(std::string("Due date — earliest first"), true));
  EXPECT_FALSE(rows[0].second);
  // Only the current order is drawn in the blue of the mark (no focus ring tints a row).
  window_.set_focus_visible(false);
  const std::vector<Gtk::Button*> drawn = radioRows(dialog);
  // The drawn mark is checked apart from the accessible state above, since either could be wrong
  // while the other is right.
  for (std::size_t i = 0; i < drawn.size(); ++i)
    EXPECT_EQ(tinted(*drawn[i]), i == 1) << accessibleName(*drawn[i]);
  rowNamed(dialog, "Name — Z to A")->clicked();
  pumpEvents();
  // Only choices that change something are recorded; opening a submenu or the sort dialog leaves
  // no entry. "layout 4" is the board and "sort 4" is the name from Z to A.
  EXPECT_THAT(tasks.calls, ElementsAre("toggleCompleted", "collapseAll", "layout 4", "sort 4"));
}

TEST_F(ModuleMenusTest, TasksEntriesFollowTheHolderState) {
  FakeTasks tasks;
  TaskOptionsMenu menu(tasks, catalog_);
  struct Case {
    TaskViewOption layout;
    bool completed, shared, mine;
    bool subtasksEnabled;
    std::vector<std::string> labels;
  };
  // Subtasks can be expanded only in the list layout, so the entry is disabled for the board and
  // the cards. The assignee entry follows `shared` whatever `mine` says.
  const std::vector<Case> cases = {
      {TaskViewOption::boardLayout,
       false,
       false,
       false,
       false,
       {"Sort", "View mode", "Subtasks", "Show completed tasks"}},
      {TaskViewOption::cardsLayout,
       true,
       true,
       true,
       false,
       {"Sort", "View mode", "Subtasks", "Hide completed tasks", "Assigned to me"}},
      {TaskViewOption::listLayout,
       true,
       true,
       false,
       true,
       {"Sort", "View mode", "Subtasks", "Hide completed tasks", "Assigned to me"}},
  };
  for (const Case& c : cases) {
    tasks.layout = c.layout;
    tasks.completed = c.completed;
    tasks.shared = c.shared;
    tasks.mine = c.mine;
    menu.show(pageButton_);
    EXPECT_EQ(labels(menu), c.labels);
    EXPECT_EQ(menu.openMenu()->item("taskoptions.subtasks")->get_sensitive(), c.subtasksEnabled);
    // The menu is closed before the next round so that show() starts afresh from the changed
    // fields.
    menu.openMenu()->close();
    pumpEvents();
  }
  // The assignee entry flips the current value.
  menu.show(pageButton_);
  choose(menu, "taskoptions.assignedToMe");
  // The last case left `mine` false, so the flip asks for true. Showing the menu for the three
  // cases made no calls.
  EXPECT_THAT(tasks.calls, ElementsAre("mine on"));
}

TEST_F(ModuleMenusTest, DismissingTheSortDialogOrLosingThePageChangesNothing) {
  FakeTasks tasks;
  // Held by pointer so that the menu can be destroyed while its dialog is still open.
  auto menu = std::make_unique<TaskOptionsMenu>(tasks, catalog_);
  menu->show(pageButton_);
  choose(*menu, "taskoptions.sort");
  // A tap outside the dialog dismisses it, which must not count as choosing an order.
  dynamic_cast<ModalRoute&>(*overlay_.topModal()).barrierTapped();
  pumpEvents();
  menu->show(pageButton_);
  choose(*menu, "taskoptions.sort");
  Gtk::Button* row = rowNamed(*overlay_.topModal(), "Manual order");
  // Makes sure that the second dialog is up with its rows before its menu is taken away.
  ASSERT_NE(row, nullptr);
  menu.reset();  // the page went while the dialog was open
  pumpEvents();
  EXPECT_TRUE(tasks.calls.empty());
}

TEST_F(ModuleMenusTest, NotesMenuSortsLaysOutAndImportsOnlyWithAList) {
  FakeNotes notes;
  NoteOptionsMenu menu(notes, catalog_);
  menu.show(pageButton_);
  EXPECT_THAT(labels(menu), ElementsAre("Sort", "View mode", "Import from Markdown"));
  choose(menu, "noteoptions.viewMode");
  EXPECT_THAT(labels(menu), ElementsAre("List", "Tiles", "Cards", "Grid"));
  choose(menu, "noteoptions.listLayout");
  menu.show(pageButton_);
  choose(menu, "noteoptions.sort");
  // Notes offer five orders. The fake reports the manual one, so the first row is checked and the
  // other four only have to be unchecked.
  EXPECT_THAT(sortRows(*overlay_.topModal()),
              ElementsAre(std::make_pair(std::string("Manual order"), true), Pair(_, false),
                          Pair(_, false), Pair(_, false), Pair(_, false)));
  rowNamed(*overlay_.topModal(), "Added date — newest first")->clicked();
  pumpEvents();
  // No list at all: nothing is picked, created or shown.
  menu.show(pageButton_);
  choose(menu, "noteoptions.importMarkdown");
  // The list ends with the two choices made before: "layout 0" is the list and "sort 6" the newest
  // first. Neither "pick" nor "create" follows, because `list` is empty.
  EXPECT_THAT(notes.calls, ElementsAre("layout 0", "sort 6"));
  EXPECT_EQ(overlay_.snackBars().current(), nullptr);
}

TEST_F(ModuleMenusTest, DocumentsMenuOffersFiveLayoutsAndFiveOrders) {
  struct FakeDocuments : DocumentsOptionsTarget {
    DocumentsViewOption viewLayout() const override { return DocumentsViewOption::filesLayout; }
    void setViewLayout(DocumentsViewOption l) override { calls.push_back(int(l)); }
    ListSortOption sortOrder() const override { return ListSortOption::addedDesc; }
    // Layouts and orders share one list of numbers, and adding 10 keeps them apart: the grid is
    // recorded as 4, the name from A to Z as 10 + 3 = 13.
    void setSortOrder(ListSortOption o) override { calls.push_back(10 + int(o)); }
    std::vector<int> calls;
  } documents;
  DocumentsOptionsMenu menu(documents, catalog_);
  menu.show(pageButton_);
  EXPECT_THAT(labels(menu), ElementsAre("Sort", "View mode"));
  choose(menu, "documentsoptions.viewMode");
  EXPECT_THAT(labels(menu), ElementsAre("Files", "List", "Tiles", "Cards", "Grid"));
  choose(menu, "documentsoptions.gridLayout");
  menu.show(pageButton_);
  choose(menu, "documentsoptions.sort");
  auto rows = sortRows(*overlay_.topModal());
  ASSERT_EQ(rows.size(), 5u);
  // The fake sorts by added date descending, which is the second of the five rows.
  EXPECT_EQ(rows[1], std::make_pair(std::string("Added date — newest first"), true));
  rowNamed(*overlay_.topModal(), "Name — A to Z")->clicked();
  pumpEvents();
  EXPECT_THAT(documents.calls, ElementsAre(4, 13));
}

TEST_F(ModuleMenusTest, EventsMenuSyncsOnceAndReportsFailures) {
  FakeEvents events;
  EventsOptionsMenu menu(events, catalog_);
  menu.show(pageButton_);
  EXPECT_THAT(labels(menu), ElementsAre("Calendars", "Sync linked calendars"));
  // This also stores the callback in `pending`, which the reports below depend on; calling an
  // empty std::function would throw.
  choose(menu, "eventsoptions.sync");

  // While the pass runs the entry is disabled and says so.
  events.syncing = true;
  menu.show(pageButton_);
  EXPECT_THAT(labels(menu), ElementsAre("Calendars", "Syncing linked calendars..."));
  EXPECT_FALSE(menu.openMenu()->item("eventsoptions.sync")->get_sensitive());
  menu.openMenu()->close();
  pumpEvents();

  // A success shows nothing; a lost authorisation stays with a way to the calendars.
  events.pending({.success = true, .message = {}, .authorizationLost = false});
  EXPECT_EQ(overlay_.snackBars().current(), nullptr);
  events.pending({.success = false, .message = "Access was revoked", .authorizationLost = true});
  const SnackBar* bar = overlay_.snackBars().current();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->text, "Access was revoked");
  EXPECT_EQ(bar->actionLabel, "Calendars");
  EXPECT_TRUE(bar->persist);
  // The action leads to the calendars, and this is where "calendars" in the final list comes from;
  // no menu entry for it is chosen in this test.
  bar->action();
  // Takes the lasting bar away so that the next report is judged by its own bar.
  overlay_.snackBars().clear();
  events.pending({.success = false, .message = "Offline", .authorizationLost = false});
  ASSERT_NE(overlay_.snackBars().current(), nullptr);
  // An ordinary failure offers no action and goes away by itself, unlike a lost authorisation.
  EXPECT_TRUE(overlay_.snackBars().current()->actionLabel.empty());
  EXPECT_FALSE(overlay_.snackBars().current()->persist);

  // The view entry exists only for the upcoming modes.
  events.syncing = false;
  events.upcoming = UpcomingViewOption::cards;
  menu.show(pageButton_);
  choose(menu, "eventsoptions.viewMode");
  EXPECT_THAT(labels(menu), ElementsAre("List view", "Cards view", "Grid view"));
  choose(menu, "eventsoptions.upcomingGrid");
  // "upcoming 2" is the grid, the third mode counted from 0. The three reports added nothing to
  // the list apart from the action run by hand.
  EXPECT_THAT(events.calls, ElementsAre("sync", "calendars", "upcoming 2"));
}

TEST_F(ModuleMenusTest, TodayButtonShowsTheDayAndTellsTapFromLongPress) {
  std::vector<std::string> calls;
  TodayButton today([&] { calls.push_back("tap"); }, [&] { calls.push_back("week"); });
  page_.pack_start(today, false, false);
  today.show_all();
  // The button has to be mapped before an event can be delivered to its input window.
  ASSERT_TRUE(waitUntil([&] { return today.get_mapped(); }));
  EXPECT_EQ(today.dayLabel().get_text(),
            std::to_string(Glib::DateTime::create_now_local().get_day_of_month()));
  today.clicked();
  // A right click, delivered to the button's own input window as the X server would.
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  // gdk_event_free() drops a reference to the window, so the event needs one of its own; without
  // it the button's window would lose a reference it still counts on.
  event->button.window =
      GDK_WINDOW(g_object_ref(gtk_button_get_event_window(GTK_BUTTON(today.gobj()))));
  event->button.x = 5;
  event->button.y = 5;
  event->button.button = GDK_BUTTON_SECONDARY;
  event->button.time = GDK_CURRENT_TIME;
  // An event built by hand carries no device, so the seat's pointer is set as the source, as it
  // would be for a real press.
  gdk_event_set_device(
      event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(event);
  gdk_event_free(event);
  pumpEvents();
  // The secondary button counts as a long press: it gives "week", without a second "tap".
  EXPECT_THAT(calls, ElementsAre("tap", "week"));
}

TEST_F(ModuleMenusTest, AvatarShowsThePictureAndReloadsItOnANewRevision) {
  AvatarWidget avatar(16);
  const std::string path = (tempPath() / "me.png").string();
  // Eight bits per channel, 64 by 48 pixels: a real picture, and not a square one.
  Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 64, 48)->save(path, "png");
  EXPECT_FALSE(avatar.showsImage());
  avatar.set(path, 1);
  // Decoded on a worker: the placeholder until then.
  EXPECT_FALSE(avatar.showsImage());
  EXPECT_TRUE(waitUntil([&] { return avatar.showsImage(); }));
  // Replaced under the same name: read again only because the revision moved.
  std::ofstream(path, std::ios::trunc) << "not a picture";
  // Path and revision are both unchanged, so the picture has to stay although the file no longer
  // holds one.
  avatar.set(path, 1);
  EXPECT_TRUE(avatar.showsImage());
  avatar.set(path, 2);
  pumpEvents();
  // The new revision drops the old picture, and the file now has nothing that could be decoded in
  // its place.
  EXPECT_FALSE(avatar.showsImage());
  // Without a path there is nothing to load, so the placeholder stays even though the revision is
  // new.
  avatar.set(std::nullopt, 3);
  EXPECT_FALSE(avatar.showsImage());
}

}  // namespace
}  // namespace quorvel::testing
