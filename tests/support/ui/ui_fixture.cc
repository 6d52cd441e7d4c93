/*
 * Gives UI tests a way to run the main loop, find widgets, send pointer events and read what a
 * widget draws. pointerEvent turns a point of a widget into window and root coordinates, lets
 * windowAt choose the innermost window there, and hands the event to GTK. It remembers the pressed
 * window between calls, so that moves and the release follow the press as they do under an X
 * server. pressAndMove builds a drag on it, and the test must send the release itself.
 */
#include "tests/support/ui/ui_fixture.h"

#include <cairomm/cairomm.h>
#include <gdk/gdk.h>

#include "app/ui/components/common/accessibility.h"
#include "tests/support/main_loop.h"

namespace quorvel::testing {
namespace {

// The innermost shown window of `window` at (x, y), which become that window's coordinates, or
// null when `window` lets input through there and none of its children takes it.
GdkWindow* windowAt(GdkWindow* window, int& x, int& y) {
  // Children come topmost first.
  for (GList* l = gdk_window_peek_children(window); l; l = l->next) {
    GdkWindow* child = GDK_WINDOW(l->data);
    if (!gdk_window_is_visible(child)) continue;
    int left = 0, top = 0;
    gdk_window_get_position(child, &left, &top);
    // The far edges are outside: a child at 10 with a width of 20 takes x from 10 to 29.
    if (x < left || y < top || x >= left + gdk_window_get_width(child) ||
        y >= top + gdk_window_get_height(child))
      continue;
    // The child works on copies, so when it lets the input through, x and y are still right for
    // the next sibling.
    int childX = x - left, childY = y - top;
    if (GdkWindow* found = windowAt(child, childX, childY)) {
      x = childX;
      y = childY;
      return found;
    }
  }
  return gdk_window_get_pass_through(window) ? nullptr : window;
}

}  // namespace

void UiTest::TearDown() {
  // Pending events are handled before the base class tears down what the test was using.
  pumpEvents();
  TempDirTest::TearDown();
}

bool UiTest::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return runMainLoopUntil(done, timeout);
}

void UiTest::pumpEvents() {
  // The sync waits until the X server has processed every request sent so far, so the events they
  // caused can be handled by the drain below.
  gdk_display_sync(gdk_display_get_default());
  drainMainLoop();
}

void UiTest::makeActive(Gtk::Window& window) {
  if (window.has_toplevel_focus()) return;
  // Without a window manager the window never becomes the active one, and a focused button then
  // takes Tab for a first focus of its own.
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  // The event owns a reference to the window, which gdk_event_free gives back.
  event->focus_change.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  event->focus_change.send_event = TRUE;
  event->focus_change.in = TRUE;
  gdk_event_set_device(
      event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

bool UiTest::showAndWait(Gtk::Window& window) {
  window.show_all();
  return waitUntil([&] { return window.get_mapped(); });
}

// Searches depth first and answers the first match. Only the button's own visible flag counts, so
// a button in a hidden parent is still found. A button that does not match is searched as well,
// being a container itself.
Gtk::Button* findButtonNamed(Gtk::Widget& root, const std::string& name) {
  if (auto* button = dynamic_cast<Gtk::Button*>(&root)) {
    if (button->is_visible() && ui::accessibleName(*button) == name) return button;
  }
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Button* found = findButtonNamed(*child, name)) return found;
    }
  }
  return nullptr;
}

// The whole text must match, without markup. Unlike findButtonNamed, this finds hidden labels too.
Gtk::Label* findLabelShowing(Gtk::Widget& root, const std::string& text) {
  if (auto* label = dynamic_cast<Gtk::Label*>(&root); label && label->get_text() == text)
    return label;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Label* found = findLabelShowing(*child, text)) return found;
    }
  }
  return nullptr;
}

int lineHeight(Gtk::Label* label) {
  if (!label || label->get_layout()->get_line_count() == 0) return 0;
  Pango::Rectangle ink, logical;
  label->get_layout()->get_line(0)->get_pixel_extents(ink, logical);
  // The logical height comes from the font and not from the letters' ink, so "a" and "g" in the
  // same font give the same answer.
  return logical.get_height();
}

void pointerEvent(Gtk::Widget& widget, GdkEventType type, double x, double y) {
  // Between a press and its release the X server sends everything to the pressed window.
  static GdkWindow* grabbed = nullptr;
  Gtk::Widget* top = widget.get_toplevel();
  int wx = 0, wy = 0;
  ASSERT_TRUE(widget.translate_coordinates(*top, static_cast<int>(x), static_cast<int>(y), wx, wy));
  int rootX = 0, rootY = 0;
  gdk_window_get_origin(top->get_window()->gobj(), &rootX, &rootY);
  rootX += wx;
  rootY += wy;
  // A destroyed window can take no more events, so the hold is dropped and the target is looked up
  // afresh.
  if (grabbed && gdk_window_is_destroyed(grabbed)) g_clear_object(&grabbed);
  GdkWindow* target = grabbed;
  if (target && type != GDK_BUTTON_PRESS) {
    int originX = 0, originY = 0;
    gdk_window_get_origin(target, &originX, &originY);
    // The point is made relative to the pressed window and may lie outside it. Root point (350,
    // 240) with the window at (300, 200) gives (50, 40).
    wx = rootX - originX;
    wy = rootY - originY;
  } else {
    // windowAt also rewrites wx and wy into the coordinates of the window it finds.
    target = windowAt(top->get_window()->gobj(), wx, wy);
    ASSERT_NE(target, nullptr);
  }
  if (type == GDK_BUTTON_PRESS) g_set_object(&grabbed, target);
  GdkEvent* event = gdk_event_new(type);
  if (type == GDK_MOTION_NOTIFY) {
    event->motion.window = GDK_WINDOW(g_object_ref(target));
    event->motion.x = wx;
    event->motion.y = wy;
    event->motion.x_root = rootX;
    event->motion.y_root = rootY;
    // A move is sent as a drag, with the left button down.
    event->motion.state = GDK_BUTTON1_MASK;
    event->motion.time = GDK_CURRENT_TIME;
  } else {
    event->button.window = GDK_WINDOW(g_object_ref(target));
    event->button.x = wx;
    event->button.y = wy;
    event->button.x_root = rootX;
    event->button.y_root = rootY;
    event->button.button = 1;
    // The state describes the buttons just before the event, so the left one is set on release but
    // not yet on press.
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
    event->button.time = GDK_CURRENT_TIME;
  }
  gdk_event_set_device(
      event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(event);
  gdk_event_free(event);
  // Cleared only after delivery, because the release itself still belongs to the pressed window.
  if (type == GDK_BUTTON_RELEASE) g_clear_object(&grabbed);
}

void pressAndMove(Gtk::Widget& widget, double fromX, double fromY, double toX, double toY,
                  int steps) {
  pointerEvent(widget, GDK_BUTTON_PRESS, fromX, fromY);
  for (int step = 1; step <= steps; ++step) {
    // From 0 to 100 in 4 steps the moves go to 25, 50, 75 and 100, so the last one lands on the
    // target. Points are relative to the widget at each step, so they shift with it if the drag
    // moves it.
    pointerEvent(widget, GDK_MOTION_NOTIFY, fromX + (toX - fromX) * step / steps,
                 fromY + (toY - fromY) * step / steps);
    // Handlers run after every move, so the widget sees separate steps.
    drainMainLoop();
  }
}

std::string drawnPixels(Gtk::Widget& widget) {
  // A widget waiting to be laid out again draws nothing.
  if (auto* window = dynamic_cast<Gtk::Container*>(widget.get_toplevel())) window->check_resize();
  // The surface starts transparent and only this widget and its children are drawn on it, so what
  // lies behind them does not affect the result.
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, widget.get_allocated_width(),
                                             widget.get_allocated_height());
  gtk_widget_draw(widget.gobj(), Cairo::Context::create(surface)->cobj());
  surface->flush();
  const auto* data = reinterpret_cast<const char*>(surface->get_data());
  // The bytes include alpha: 100 by 30 pixels at four bytes each make 12000. A change of size
  // therefore also makes two pictures differ.
  return std::string(data, static_cast<size_t>(surface->get_stride() * surface->get_height()));
}

}  // namespace quorvel::testing
