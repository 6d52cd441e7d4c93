/*
 * Delivers synthetic mouse, wheel and key events to a shown overlay window and checks how focus
 * and drawing respond. Key presses go to the window, which passes them to the focused widget, and
 * the Tab checks are built on them: tabCycle records where the focus goes, and expectTabCyclesIn
 * compares both directions with the controls found in the widget tree. The drawing checks compare
 * pixels, either of one widget before and after focus or of two points in the overlay. Events are
 * handled synchronously, and pumpEvents lets their consequences settle.
 */
#include "tests/support/ui/overlay_window.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/modal_route.h"

namespace quorvel::testing {

void OverlayWindowTest::SetUp() {
  UiTest::SetUp();
  window_.set_default_size(900, 600);
  window_.add(overlay_);
  overlay_.pushRoute(page_);
  page_.pack_start(pageButton_, false, false);
  ASSERT_TRUE(showAndWait(window_));
}

void OverlayWindowTest::TearDown() {
  // Closing ones too: their removal waits for an animation that fake time may never finish.
  for (Gtk::Widget* child : overlay_.get_children()) {
    // get_children() returned a list of its own, so removing a child does not disturb the loop.
    // Children that are not modal routes, such as the page, stay.
    if (!dynamic_cast<ui::ModalRoute*>(child)) continue;
    const bool managed = child->is_managed_();
    static_cast<Gtk::Container&>(overlay_).remove(*child);
    // gtkmm keeps a managed child alive through remove() and leaves it to the caller, so it is
    // deleted here. A dialog that is not managed has another owner and is only detached.
    if (managed) delete child;
  }
  UiTest::TearDown();
}

void OverlayWindowTest::pressAt(Gtk::Widget& widget, double x, double y, guint button) {
  GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
  // The event needs its own reference to the window, since gdk_event_free drops one.
  event->button.window = GDK_WINDOW(g_object_ref(widget.get_window()->gobj()));
  // The point is relative to get_window(), which for a widget without a window of its own is its
  // parent's. No child window is looked up and no release follows, unlike in click.
  event->button.x = x;
  event->button.y = y;
  event->button.button = button;
  event->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(
      event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void OverlayWindowTest::click(Gtk::Widget& widget) {
  const double x = widget.get_allocated_width() / 2;
  const double y = widget.get_allocated_height() / 2;
  button(widget, GDK_BUTTON_PRESS, x, y);
  button(widget, GDK_BUTTON_RELEASE, x, y);
}

void OverlayWindowTest::button(Gtk::Widget& widget, GdkEventType type, double x, double y) {
  pointerEvent(widget, type, x, y);
}

void OverlayWindowTest::pressKey(guint keyval, GdkModifierType modifiers) {
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window_.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.state = modifiers;
    event->key.time = GDK_CURRENT_TIME;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // GTK matches key bindings by hardware keycode as well as by keyval, so the first key that
    // yields `keyval` is filled in. A keyval the keymap lacks leaves the code at 0.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                          keyval, &keys, &count) &&
        count > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    }
    g_free(keys);
    gdk_event_set_device(
        event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

void OverlayWindowTest::wheelUp(Gtk::Bin& bin, int notches) {
  GdkEvent* notch = gdk_event_new(GDK_SCROLL);
  notch->scroll.window = GDK_WINDOW(g_object_ref(bin.get_window()->gobj()));
  notch->scroll.direction = GDK_SCROLL_UP;
  gdk_event_set_device(
      notch, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  // One event serves for all notches. It goes straight to the child, though its window is that of
  // `bin`.
  for (int i = 0; i < notches; ++i) gtk_widget_event(GTK_WIDGET(bin.get_child()->gobj()), notch);
  gdk_event_free(notch);
}

void OverlayWindowTest::focusWindow() { makeActive(window_); }

// With stops A, B and C and the focus on A, the answer is B, C, A. If the focus never returns to
// A, the list ends after `limit` presses with something else last, which is how a caller can tell.
std::vector<Gtk::Widget*> OverlayWindowTest::tabCycle(bool backward, int limit) {
  focusWindow();
  std::vector<Gtk::Widget*> stops;
  Gtk::Widget* start = window_.get_focus();
  for (int i = 0; i < limit; ++i) {
    pressKey(GDK_KEY_Tab, backward ? GDK_SHIFT_MASK : GdkModifierType(0));
    pumpEvents();
    stops.push_back(window_.get_focus());
    if (stops.back() == start) break;
  }
  return stops;
}

namespace {

// The controls Tab can reach: focusable, shown and sensitive; a list counts once (arrows move
// inside it), as does a focusable container (its children are not Tab stops).
void collectControls(Gtk::Widget& widget, std::vector<Gtk::Widget*>& into, bool root = true) {
  if (!widget.get_mapped() || !widget.is_sensitive()) return;
  // The root is exempt, so a dialog that can itself take focus does not end the walk before its
  // contents are seen.
  if (widget.get_can_focus() && !root) {
    into.push_back(&widget);
    return;
  }
  if (dynamic_cast<Gtk::ListBox*>(&widget) || dynamic_cast<Gtk::FlowBox*>(&widget)) return;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) collectControls(*child, into, false);
  }
}

}  // namespace

std::vector<Gtk::Widget*> OverlayWindowTest::expectTabCyclesIn(Gtk::Widget& dialog) {
  // A full forward cycle leaves the focus where it began, so the backward one starts from the same
  // control.
  const std::vector<Gtk::Widget*> forward = tabCycle();
  const std::vector<Gtk::Widget*> backward = tabCycle(true);
  if (forward.empty() || backward.empty()) {
    ADD_FAILURE() << "no Tab stops";
    return forward;
  }
  EXPECT_EQ(forward.back(), backward.back()) << "Tab did not come around";
  for (Gtk::Widget* stop : forward) {
    EXPECT_TRUE(stop && (stop == &dialog || stop->is_ancestor(dialog)))
        << "Tab left the dialog for " << (stop ? G_OBJECT_TYPE_NAME(stop->gobj()) : "nothing");
  }
  // Both lists end with the start, so only the part before it is turned round: forward B, C, A
  // becomes C, B, A, which is what going backward from A should give.
  std::vector<Gtk::Widget*> reversed(forward.rbegin() + 1, forward.rend());
  reversed.push_back(forward.back());
  EXPECT_EQ(backward, reversed) << "Shift+Tab does not go back the way Tab came";
  std::vector<Gtk::Widget*> controls;
  collectControls(dialog, controls);
  for (Gtk::Widget* control : controls) {
    const bool reached = std::find(forward.begin(), forward.end(), control) != forward.end() ||
                         std::any_of(forward.begin(), forward.end(), [&](Gtk::Widget* stop) {
                           // Focus may settle on a child of a focusable container, and the
                           // container then counts as reached.
                           return stop && stop->is_ancestor(*control);
                         });
    EXPECT_TRUE(reached) << "Tab never reaches a " << G_OBJECT_TYPE_NAME(control->gobj()) << " \""
                         << ui::accessibleName(*control) << "\"";
  }
  return forward;
}

void OverlayWindowTest::expectRingWhenTabbedTo(Gtk::Widget& item, const std::string& what) {
  SCOPED_TRACE(what);
  focusWindow();
  // Focus is parked on the page's button so that the first picture shows `item` without it; `item`
  // must therefore be another widget.
  pageButton_.grab_focus();
  pumpEvents();
  const std::string unfocused = drawnPixels(item);
  for (int i = 0; i < 200 && !item.has_focus(); ++i) {
    pressKey(GDK_KEY_Tab);
    pumpEvents();
  }
  ASSERT_TRUE(item.has_focus()) << "Tab never reaches the " << what;
  ASSERT_TRUE(item.has_visible_focus());
  // Comparing inside EXPECT_TRUE keeps the raw pixel bytes out of the failure message.
  EXPECT_TRUE(drawnPixels(item) != unfocused) << "no ring on the focused " << what;
}

int OverlayWindowTest::standsOut(Gtk::Widget& line) {
  pumpEvents();
  int x = 0, y = 0;
  // Zero also stands for a line that is not mapped or has no room for the point 3 px above it.
  if (!line.get_mapped() ||
      !line.translate_coordinates(overlay_, line.get_allocated_width() / 2, 0, x, y) || y < 3)
    return 0;
  auto shot = overlay_.snapshotBelow(nullptr, 1);
  shot->flush();
  auto pixel = [&](int px, int py) {
    // A pixel takes four bytes, and the first three are compared as colour channels. Rows are
    // `stride` bytes apart, not necessarily width times four.
    const unsigned char* p = shot->get_data() + py * shot->get_stride() + px * 4;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  if (x >= shot->get_width() || y >= shot->get_height()) return 0;
  const auto on = pixel(x, y);
  const auto above = pixel(x, y - 3);
  int most = 0;
  // A line of (200, 200, 200) under (250, 245, 240) differs by 50, 45 and 40, so the answer is 50.
  for (int i = 0; i < 3; ++i) most = std::max(most, std::abs(on[i] - above[i]));
  return most;
}

}  // namespace quorvel::testing
