/*
 * Checks the two list widgets that show one row per string key. KeyedList has a row for each key
 * and must keep rows, selection and focus tied to the key across updates, or reuse rows when
 * recycling is on. VirtualKeyedList makes widgets only for the rows near the visible page and lets
 * spacers stand for the rest. Counters inside the create and refresh callbacks show how much work
 * an update caused. Sizes are known only after allocation, so the virtual tests wait for a page
 * size above zero before they count or scroll.
 */
#include <gdk/gdkkeysyms.h>
#include <gtkmm.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/keyed_list.h"
#include "tests/support/ui/overlay_window.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;

// numbered(4) gives "row-0" to "row-3", so a key's number is also its index.
std::vector<std::string> numbered(int count) {
  std::vector<std::string> keys;
  for (int i = 0; i < count; ++i) keys.push_back("row-" + std::to_string(i));
  return keys;
}

class KeyedListsTest : public OverlayWindowTest {};

TEST_F(KeyedListsTest, RowsAreNamedSelectableAndReachedByTheKeyboard) {
  KeyedList list;
  page_.pack_start(list, false, false);
  list.show();
  // No row name is set yet, so the accessible name checked below comes from the label inside the
  // row.
  list.update({"a", "b", "c"}, [](const std::string& key) -> Gtk::Widget* {
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
    box->pack_start(*Gtk::manage(new Gtk::Label("Task " + key)), false, false);
    box->show_all();
    return box;
  });
  pumpEvents();
  EXPECT_EQ(accessibleRole(list), ATK_ROLE_LIST_BOX);
  EXPECT_EQ(accessibleRole(*list.rowFor("b")), ATK_ROLE_LIST_ITEM);
  EXPECT_EQ(accessibleName(*list.rowFor("b")), "Task b");

  list.rowFor("a")->grab_focus();
  pressKey(GDK_KEY_Down);
  EXPECT_TRUE(list.rowFor("b")->is_focus());
  pressKey(GDK_KEY_space);
  EXPECT_EQ(list.selectedKey(), "b");

  // The selection and the focus stay with the record across a reorder.
  list.update({"c", "b", "a"}, [](const std::string&) -> Gtk::Widget* { return nullptr; });
  pumpEvents();
  EXPECT_EQ(list.selectedKey(), "b");
  EXPECT_TRUE(list.rowFor("b")->is_focus());
  EXPECT_EQ(list.rowFor("c")->get_index(), 0);

  list.setRowName([](const std::string& key) { return "Named " + key; });
  // The keys don't change; the update is there so that the rows take their names from the new
  // function.
  list.update({"c", "b", "a"}, [](const std::string&) -> Gtk::Widget* { return nullptr; });
  EXPECT_EQ(accessibleName(*list.rowFor("a")), "Named a");
}

// Going from a, b, c to c, d, e, the row of c stays and the two rows freed by a and b are handed
// to d and e, so the build count remains 3.
TEST_F(KeyedListsTest, RecycledRowsShowTheirNewIdsInOrderAndNoRowIsBuiltAgain) {
  KeyedList list;
  list.setRecycleRows(true);
  page_.pack_start(list, false, false);
  list.show();
  int built = 0;
  // The label is made empty on purpose: its text comes only from set, so a recycled row that was
  // not set again would show its old key.
  auto create = [&built](const std::string&) -> Gtk::Widget* {
    ++built;
    auto* label = Gtk::manage(new Gtk::Label());
    label->show();
    return label;
  };
  auto set = [](Gtk::Widget& widget, const std::string& key) {
    // The cast to a reference throws if the row ever hands over something other than the label
    // that create built.
    dynamic_cast<Gtk::Label&>(widget).set_text("Item " + key);
  };
  list.update({"a", "b", "c"}, create, set);
  Gtk::ListBoxRow* kept = list.rowFor("c");
  list.update({"c", "d", "e"}, create, set);
  pumpEvents();
  EXPECT_EQ(built, 3);
  EXPECT_EQ(list.rowFor("a"), nullptr);
  EXPECT_EQ(list.rowFor("c"), kept);
  std::vector<std::string> shown;
  for (Gtk::Widget* row : list.get_children()) {
    auto& box = dynamic_cast<Gtk::ListBoxRow&>(*row);
    shown.push_back(list.keyOf(box) + "=" + accessibleName(box));
    EXPECT_EQ(dynamic_cast<Gtk::Label*>(box.get_child())->get_text(), "Item " + list.keyOf(box));
  }
  // Sorting leaves the position out of this check, which is about each key being paired with its
  // own name. The place of the kept row is checked separately.
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"c=Item c", "d=Item d", "e=Item e"}));
  EXPECT_EQ(list.get_row_at_index(0), kept);
  // Fewer ids: the rows left over go.
  list.update({"e"}, create, set);
  pumpEvents();
  EXPECT_EQ(list.get_children().size(), 1u);
  EXPECT_EQ(built, 3);
}

// With rows of 30 in a page of 300, ten fill the screen. The upper bound is 10 + 2 * 4 + 1 = 19:
// the margin on both sides and one row cut by the edge.
TEST_F(KeyedListsTest, AVirtualListRealisesTheSameFewRowsForAHundredOrTenThousand) {
  int created = 0;
  auto create = [&](const std::string& key) -> Gtk::Widget* {
    ++created;
    return Gtk::manage(new Gtk::Label(key));
  };
  std::vector<std::string> refreshed;
  // Records the keys instead of changing the widget, so the test can tell which rows were set and
  // how often.
  auto refresh = [&](Gtk::Widget&, const std::string& key) { refreshed.push_back(key); };
  VirtualKeyedList list(30, create, refresh, /*margin=*/4);
  list.set_size_request(300, 300);
  page_.pack_start(list, false, false);
  list.show();

  list.setKeys(numbered(100));
  // The page size is zero until the list is allocated, and the number of rows to realise depends
  // on it.
  ASSERT_TRUE(waitUntil([&] { return list.get_vadjustment()->get_page_size() > 0; }));
  pumpEvents();
  const std::size_t forHundred = list.realizedCount();
  EXPECT_GE(forHundred, 10u);  // a screenful
  EXPECT_LE(forHundred, 10u + 2 * 4 + 1);

  list.setKeys(numbered(10000));
  // The spacers hold the height of the rows without widgets.
  ASSERT_TRUE(waitUntil([&] { return list.get_vadjustment()->get_upper() >= 10000 * 30; }));
  EXPECT_EQ(list.get_vadjustment()->get_upper(), 10000 * 30);
  EXPECT_EQ(list.realizedCount(), forHundred);

  // Scrolling a little keeps the widgets of the rows that stay; far away realises new ones.
  Gtk::Widget* row8 = list.widgetFor("row-8");
  ASSERT_NE(row8, nullptr);
  // Both counters start afresh so that they measure the scroll alone.
  created = 0;
  refreshed.clear();
  // Three rows of 30 put row-3 at the top, so row-8 is still on the page and has to keep its
  // widget.
  list.get_vadjustment()->set_value(3 * 30);
  pumpEvents();
  EXPECT_EQ(list.widgetFor("row-8"), row8);
  EXPECT_LE(created, 4);
  // A scroll sets only the rows that came into the window; the keys set again set every row.
  EXPECT_EQ(static_cast<int>(refreshed.size()), created);
  EXPECT_EQ(std::count(refreshed.begin(), refreshed.end(), "row-8"), 0);
  refreshed.clear();
  list.setKeys(numbered(10000));
  // Unlike a scroll, setting the keys refreshes every realised row, including those whose key did
  // not change.
  EXPECT_EQ(refreshed.size(), list.realizedCount());
  EXPECT_EQ(std::count(refreshed.begin(), refreshed.end(), "row-8"), 1);
  list.scrollToIndex(5000);
  pumpEvents();
  EXPECT_EQ(list.widgetFor("row-8"), nullptr);
  ASSERT_NE(list.widgetFor("row-5000"), nullptr);
  // Row 5000 is at the top and the margin reaches four rows above it: 5000 - 4 = 4996.
  EXPECT_EQ(list.list().keys().front(), "row-4996");
  EXPECT_LE(list.realizedCount(), 10u + 2 * 4 + 1);
}

TEST_F(KeyedListsTest, AFirstPageMakesOnlyItsRowsUntilTheListHasItsSize) {
  auto create = [](const std::string& key) -> Gtk::Widget* {
    return Gtk::manage(new Gtk::Label(key));
  };
  VirtualKeyedList list(30, create, {}, /*margin=*/4);
  // Given before the keys, because the list has no size yet and this height decides how many rows
  // to make: 90 / 30 = 3, plus one.
  list.setFirstPageHeight(3 * 30);
  list.set_size_request(300, 300);
  list.setKeys(numbered(100));
  // Three rows and the one the page's edge cuts; no margin yet.
  EXPECT_EQ(list.list().keys(), numbered(4));

  page_.pack_start(list, false, false);
  list.show();
  ASSERT_TRUE(waitUntil([&] { return list.get_vadjustment()->get_page_size() > 0; }));
  pumpEvents();
  // Allocated: the rows of the page it really shows, then its margin.
  EXPECT_GE(list.realizedCount(), 10u + 4);
  EXPECT_EQ(list.list().keys().front(), "row-0");
}

TEST_F(KeyedListsTest, TheKeyboardCursorScrollsAVirtualListAlong) {
  VirtualKeyedList list(
      30, [](const std::string& key) -> Gtk::Widget* { return Gtk::manage(new Gtk::Label(key)); });
  list.set_size_request(300, 150);
  page_.pack_start(list, false, false);
  list.show();
  list.setKeys(numbered(1000));
  ASSERT_TRUE(waitUntil([&] { return list.get_vadjustment()->get_page_size() > 0; }));
  pumpEvents();
  list.list().rowFor("row-0")->grab_focus();
  // Events are pumped after each press so that the list can scroll and realise the next row before
  // the cursor moves again.
  for (int i = 0; i < 40; ++i) {
    pressKey(GDK_KEY_Down);
    pumpEvents();
  }
  ASSERT_NE(list.list().rowFor("row-40"), nullptr);
  EXPECT_TRUE(list.list().rowFor("row-40")->is_focus());
  // Row 40 begins at 40 * 30 = 1200 and the page is 150 high, so a visible row 40 needs a scroll
  // position well past 900.
  EXPECT_GT(list.get_vadjustment()->get_value(), 30 * 30);
  EXPECT_EQ(list.list().selectedKey(), "row-40");

  // The last row is far outside the realised window, so the list has to create it before it can
  // take the focus.
  pressKey(GDK_KEY_End);
  pumpEvents();
  ASSERT_NE(list.list().rowFor("row-999"), nullptr);
  EXPECT_TRUE(list.list().rowFor("row-999")->is_focus());
  pressKey(GDK_KEY_Page_Up);
  pumpEvents();
  EXPECT_TRUE(list.list().rowFor("row-994")->is_focus());  // a page of five rows up
}

}  // namespace
}  // namespace quorvel::testing
