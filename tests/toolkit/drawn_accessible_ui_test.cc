// Accessible children of a drawn widget: what assistive technology reads, the action, the
// announcements when the layout changes, and Tab among the items.
#include <gmock/gmock.h>

#include <memory>

#include "tests/support/ui/ui_fixture.h"
#include "toolkit/drawn_accessible.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;

// A widget class of its own, as every drawn widget has.
class Canvas : public Gtk::DrawingArea {
 public:
  // The name passed to Glib::ObjectBase makes gtkmm register a separate GType for this class
  // instead of using the plain DrawingArea one.
  Canvas() : Glib::ObjectBase("QuorvelDrawnAccessibleTestCanvas") {
    // The callback hands out whatever `items` holds when it is called. A test therefore changes
    // the vector first and then calls invalidate(), so that the accessible side learns of it.
    a11y = &DrawnAccessible::attach(Gtk::Widget::gobj(), [this] { return items; });
    set_can_focus(true);
    set_size_request(200, 100);
  }
  // GTK asks this on every Tab that reaches the widget. True keeps the focus here, with an item or
  // the widget itself; false lets the window go on to the next widget.
  bool on_focus(Gtk::DirectionType direction) override {
    return a11y->focus(static_cast<GtkDirectionType>(direction));
  }

  std::vector<DrawnItem> items;
  DrawnAccessible* a11y = nullptr;
};

struct Announced {
  std::vector<std::string> events;
};

// Writes each signal as its index and the child's name, such as "1 Item b". The name is read while
// the signal runs, so a removed child must still have its name at that moment.
void onChildrenChanged(AtkObject*, guint index, gpointer child, gpointer data) {
  const char* name = atk_object_get_name(ATK_OBJECT(child));
  static_cast<Announced*>(data)->events.push_back(std::to_string(index) + " " + name);
}

class DrawnAccessibleTest : public UiTest {
 protected:
  void SetUp() override {
    // The canvas stands between two buttons so that Tab has a widget to come from and one to go
    // to, in both directions. It also puts the canvas away from the window's left edge, which
    // tells window coordinates from parent ones.
    UiTest::SetUp();
    window_ = std::make_unique<Gtk::Window>();
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    box->pack_start(before_, false, false);
    box->pack_start(canvas_, false, false);
    box->pack_start(after_, false, false);
    window_->add(*box);
    box->show_all();
    ASSERT_TRUE(showAndWait(*window_));
    pumpEvents();
  }

  void TearDown() override {
    // The buttons and the canvas are members, not managed widgets, so they outlive the window that
    // shows them; only the box between them goes with it.
    window_.reset();
    UiTest::TearDown();
  }

  // Each item is 30 wide and 20 high at y 10, so item("b", 40) covers x 40 to 70 and is called
  // "Item b". Its action holds a copy of the key and records it in activated_.
  DrawnItem item(const std::string& key, int x, bool focusable = true) {
    return {key,
            "Item " + key,
            ATK_ROLE_PUSH_BUTTON,
            {x, 10, 30, 20},
            [this, key] { activated_.push_back(key); },
            focusable};
  }

  AtkObject* accessible() { return canvas_.get_accessible()->gobj(); }
  // Reads the children through ATK's public calls, as a screen reader would, and checks on the way
  // that each child knows its own index. Every child fetched here comes with a reference that must
  // be given back.
  std::vector<std::string> names() {
    std::vector<std::string> found;
    for (int i = 0; i < atk_object_get_n_accessible_children(accessible()); ++i) {
      AtkObject* child = atk_object_ref_accessible_child(accessible(), i);
      found.push_back(atk_object_get_name(child));
      EXPECT_EQ(atk_object_get_index_in_parent(child), i);
      g_object_unref(child);
    }
    return found;
  }

  Gtk::Button before_{"Before"};
  Canvas canvas_;
  Gtk::Button after_{"After"};
  std::unique_ptr<Gtk::Window> window_;
  std::vector<std::string> activated_;
};

TEST_F(DrawnAccessibleTest, ItemsAreChildrenWithExtentsAndAClickAction) {
  canvas_.items = {item("a", 0), item("b", 40)};
  canvas_.items[1].role = ATK_ROLE_TABLE_CELL;
  canvas_.items[1].activate = nullptr;
  canvas_.items.push_back(item("far", 500));  // drawn outside the widget's area
  canvas_.a11y->invalidate();

  EXPECT_THAT(names(), ElementsAre("Item a", "Item b", "Item far"));
  AtkObject* a = canvas_.a11y->child(0);
  AtkObject* b = canvas_.a11y->child(1);
  EXPECT_EQ(atk_object_get_parent(a), accessible());
  EXPECT_EQ(atk_object_get_role(b), ATK_ROLE_TABLE_CELL);

  int x = 0, y = 0, w = 0, h = 0;
  // Relative to the parent, the extents are the item's own rectangle unchanged.
  atk_component_get_extents(ATK_COMPONENT(b), &x, &y, &w, &h, ATK_XY_PARENT);
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 10);
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
  int wx = 0, wy = 0, ww = 0, wh = 0;
  // In window coordinates the canvas's origin is added: with the canvas at wx, item b must begin
  // at wx + 40.
  atk_component_get_extents(ATK_COMPONENT(accessible()), &wx, &wy, &ww, &wh, ATK_XY_WINDOW);
  atk_component_get_extents(ATK_COMPONENT(b), &x, &y, &w, &h, ATK_XY_WINDOW);
  EXPECT_EQ(x, wx + 40);
  EXPECT_EQ(y, wy + 10);

  auto showing = [](AtkObject* object) {
    AtkStateSet* states = atk_object_ref_state_set(object);
    const bool result = atk_state_set_contains_state(states, ATK_STATE_SHOWING);
    g_object_unref(states);
    return result;
  };
  EXPECT_TRUE(showing(a));
  // The canvas asks for a width of 200 and is packed without expanding, so an item at x 500 lies
  // outside it. It stays in the list of children but does not count as showing.
  EXPECT_FALSE(showing(canvas_.a11y->child(2)));

  // Only an item with an action offers "click"; the action runs after the caller's answer.
  EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(b)), 0);
  ASSERT_EQ(atk_action_get_n_actions(ATK_ACTION(a)), 1);
  EXPECT_STREQ(atk_action_get_name(ATK_ACTION(a), 0), "click");
  EXPECT_TRUE(atk_action_do_action(ATK_ACTION(a), 0));
  EXPECT_TRUE(activated_.empty());
  EXPECT_TRUE(waitUntil([&] { return !activated_.empty(); }));
  EXPECT_THAT(activated_, ElementsAre("a"));
}

TEST_F(DrawnAccessibleTest, ANewLayoutAnnouncesWhatCameAndWentAndKeepsTheRest) {
  canvas_.items = {item("a", 0), item("b", 40), item("c", 80)};
  canvas_.a11y->invalidate();
  ASSERT_THAT(names(), ElementsAre("Item a", "Item b", "Item c"));
  // The extra references keep both objects alive across the layout change. Without them the
  // dropped child could be freed before its state is read, and comparing the kept one's address
  // would prove nothing.
  AtkObject* kept = canvas_.a11y->child(2);
  g_object_ref(kept);
  AtkObject* gone = canvas_.a11y->child(1);
  g_object_ref(gone);

  Announced added, removed;
  g_signal_connect(accessible(), "children-changed::add", G_CALLBACK(onChildrenChanged), &added);
  g_signal_connect(accessible(), "children-changed::remove", G_CALLBACK(onChildrenChanged),
                   &removed);
  // Item b goes, d comes, and c moves from index 2 to 1 under a new name. The key alone ties c to
  // its old object, so neither the move nor the new name may announce it as removed and added.
  canvas_.items = {item("a", 0), item("c", 80), item("d", 120)};
  canvas_.items[1].name = "Renamed";
  canvas_.a11y->invalidate();
  // Announced on the next idle, once for a burst of changes.
  canvas_.a11y->invalidate();
  EXPECT_TRUE(waitUntil([&] { return !added.events.empty(); }));
  // A removal carries the index from the old order (b was 1), an addition the index from the new
  // one (d is 2). Exactly one of each also shows that two invalidate() calls gave one round of
  // signals.
  EXPECT_THAT(removed.events, ElementsAre("1 Item b"));
  EXPECT_THAT(added.events, ElementsAre("2 Item d"));
  EXPECT_THAT(names(), ElementsAre("Item a", "Renamed", "Item d"));
  EXPECT_EQ(canvas_.a11y->child(1), kept);
  // A client may still hold a child that is gone: it has to answer as defunct and offer no action,
  // rather than run one for an item no longer drawn.
  AtkStateSet* states = atk_object_ref_state_set(gone);
  EXPECT_TRUE(atk_state_set_contains_state(states, ATK_STATE_DEFUNCT));
  EXPECT_EQ(atk_action_get_n_actions(ATK_ACTION(gone)), 0);
  g_object_unref(states);
  g_object_unref(gone);
  g_object_unref(kept);
}

TEST_F(DrawnAccessibleTest, TabMovesAmongTheFocusableItemsThenOn) {
  canvas_.items = {item("day", 0, false), item("a", 40), item("b", 80)};
  canvas_.a11y->invalidate();
  before_.grab_focus();
  // What the window's Tab asks of the widget: true while the focus stays in it.
  auto tab = [&](bool forward) {
    const bool kept = canvas_.child_focus(forward ? Gtk::DIR_TAB_FORWARD : Gtk::DIR_TAB_BACKWARD);
    const DrawnItem* item = canvas_.a11y->focusedItem();
    // Three answers: "on" when the focus left the canvas, an item's key when one has it, and
    // "canvas" when the widget has the focus without an item.
    return !kept ? std::string("on") : item ? item->key : std::string("canvas");
  };
  // "day" comes first but is not focusable, so Tab passes over it.
  EXPECT_EQ(tab(true), "a");
  EXPECT_TRUE(canvas_.is_focus());
  // Focused as a screen reader sees it while the window has the keyboard.
  AtkStateSet* states = atk_object_ref_state_set(canvas_.a11y->child(1));
  // Compared with has_focus() rather than with true, because the display may not give this window
  // the keyboard.
  EXPECT_EQ(atk_state_set_contains_state(states, ATK_STATE_FOCUSED), canvas_.has_focus());
  g_object_unref(states);
  // Unlike the "click" action, this runs the item's action before it returns, so the result is
  // checked without waiting.
  EXPECT_TRUE(canvas_.a11y->activateFocused());
  EXPECT_THAT(activated_, ElementsAre("a"));
  EXPECT_EQ(tab(true), "b");
  EXPECT_EQ(tab(true), "on");
  EXPECT_EQ(canvas_.a11y->focusedItem(), nullptr);

  // Coming back with Shift+Tab starts at the last item.
  after_.grab_focus();
  EXPECT_EQ(tab(false), "b");
  EXPECT_EQ(tab(false), "a");
  EXPECT_EQ(tab(false), "on");
  // Another widget taking the focus ends the item's.
  EXPECT_EQ(tab(true), "a");
  after_.grab_focus();
  pumpEvents();
  EXPECT_EQ(canvas_.a11y->focusedItem(), nullptr);

  // Coming in, the focus skips items out of view; Tab goes on to them from there.
  canvas_.items = {item("far", -100), item("a", 40), item("b", 300)};
  canvas_.a11y->invalidate();
  before_.grab_focus();
  // Only "a" lies within the 200 pixels of width; "far" ends at -70 and "b" starts at 300. The
  // next Tab reaches "b" all the same.
  EXPECT_EQ(tab(true), "a");
  EXPECT_EQ(tab(true), "b");
  before_.grab_focus();
  canvas_.items = {item("far", 300)};
  canvas_.a11y->invalidate();
  // With its only item out of view, the canvas takes the focus itself first, and the item is the
  // second stop.
  EXPECT_EQ(tab(true), "canvas");
  EXPECT_EQ(tab(true), "far");

  // Without items the widget itself takes the focus once.
  canvas_.items.clear();
  canvas_.a11y->invalidate();
  before_.grab_focus();
  EXPECT_EQ(tab(true), "canvas");
  EXPECT_EQ(tab(true), "on");
}

}  // namespace
}  // namespace quorvel::testing
