#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <chrono>
#include <functional>
#include <string>

#include "tests/support/temp_dir.h"

namespace quorvel::testing {

// UI tests run under Xvfb (scripts/test); the test main initialises GTK once per process.
class UiTest : public TempDirTest {
 protected:
  void TearDown() override;

  // Runs the GTK main loop until `done` holds or the timeout passes.
  bool waitUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Handles every pending event, including the X server's replies to what was just asked.
  void pumpEvents();
  // Shows the window and waits until the X server has mapped it.
  bool showAndWait(Gtk::Window& window);
  // Makes `window` the active one, as a window manager would when it is shown.
  void makeActive(Gtk::Window& window);
};

// The first widget of type T inside `root` (itself included), depth first.
template <typename T>
T* findDescendant(Gtk::Widget& root) {
  if (auto* found = dynamic_cast<T*>(&root)) return found;
  if (auto* container = dynamic_cast<Gtk::Container*>(&root)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (T* found = findDescendant<T>(*child)) return found;
    }
  }
  return nullptr;
}

// The first shown button inside `root` (itself included) whose accessible name is `name`.
Gtk::Button* findButtonNamed(Gtk::Widget& root, const std::string& name);
// The first label inside `root` (itself included) that shows `text`.
Gtk::Label* findLabelShowing(Gtk::Widget& root, const std::string& text);
// How tall a label's first line of text is drawn (0 for none): smaller letters make a lower line.
int lineHeight(Gtk::Label* label);

// One primary-button press, release or motion (the button held) at a point of `widget`, delivered
// to the innermost window there as the X server would: to a child's own input window when it has
// one. Fails the test when nothing takes input there.
void pointerEvent(Gtk::Widget& widget, GdkEventType type, double x, double y);
// A press at `from`, motion in `steps` even steps to `to`, the button still held.
void pressAndMove(Gtk::Widget& widget, double fromX, double fromY, double toX, double toY,
                  int steps = 8);

// The widget's pixels as it draws itself now (ARGB rows), to tell two drawings apart.
std::string drawnPixels(Gtk::Widget& widget);

}  // namespace quorvel::testing
