#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/ui/components/common/app_overlay.h"
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing {

// A shown window whose content is the application overlay with one page holding a button.
class OverlayWindowTest : public UiTest {
 protected:
  void SetUp() override;
  // Frees the dialogs still open, while the holders they were given are still there.
  void TearDown() override;

  // Clicks at a point of `widget`'s own window, as the X server would deliver it.
  void pressAt(Gtk::Widget& widget, double x, double y, guint button = 1);
  // A left click (press and release) in the middle of `widget`, delivered to the innermost window
  // there as the X server would: to a child's own input window when it has one.
  void click(Gtk::Widget& widget);
  // One press or release of the left button at a point of `widget`, delivered the same way.
  void button(Gtk::Widget& widget, GdkEventType type, double x, double y);
  // Delivers a key press (and release) to the window, as typed with the focus where it is.
  void pressKey(guint keyval, GdkModifierType modifiers = GdkModifierType(0));
  // Turns the mouse wheel up `notches` times over what `bin` holds, delivered through `bin`'s
  // window (a pull-to-search wrapper).
  void wheelUp(Gtk::Bin& bin, int notches);
  // Makes the window the active one, as a window manager would when it is shown.
  void focusWindow();
  // Presses Tab (Shift+Tab when `backward`) until the focus is back where it started, at most
  // `limit` times; answers where the focus went at each press, the start last.
  std::vector<Gtk::Widget*> tabCycle(bool backward = false, int limit = 100);
  // Tabs once around `dialog` each way from where the focus is: every stop lies inside it, every
  // control it shows is reached, and Shift+Tab passes them in reverse. Answers the forward stops.
  std::vector<Gtk::Widget*> expectTabCyclesIn(Gtk::Widget& dialog);
  // Presses Tab from the page's button until `item` has the focus, and expects it drawn otherwise
  // than before: a control reached by keyboard shows it.
  void expectRingWhenTabbedTo(Gtk::Widget& item, const std::string& what);
  // How far a one-pixel `line` (a divider) stands out from what lies 3 px above it, as the
  // overlay draws it: the largest difference of a colour channel.
  int standsOut(Gtk::Widget& line);

  Gtk::Window window_;
  ui::AppOverlay overlay_;
  Gtk::Box page_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button pageButton_{"page"};
};

}  // namespace quorvel::testing
