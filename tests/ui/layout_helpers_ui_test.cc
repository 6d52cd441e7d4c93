/*
 * Lays out real windows to check helpers that turn positions and sizes into spacing: how far a top
 * bar covers an element, whether a window counts as compact, and the space kept at the bottom. The
 * results depend on allocations, so each test shows its window and waits for the layout before it
 * measures.
 */
#include "app/ui/components/common/layout_helpers.h"

#include <gtkmm.h>

#include "app/ui/components/common/ui_theme.h"
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;

class LayoutHelpersTest : public UiTest {};

TEST_F(LayoutHelpersTest, OverlapOfElementsBelowTheTopBar) {
  Gtk::Window window;
  window.set_default_size(600, 400);
  TopBarOverlap scope;
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  Gtk::Label spacer("spacer");
  spacer.set_size_request(-1, 20);
  Gtk::Label near("near");
  near.set_size_request(-1, 60);
  Gtk::Label far("far");
  column.pack_start(spacer, false, false);
  column.pack_start(near, false, false);
  column.pack_start(far, false, false);
  scope.add(column);
  window.add(scope);

  Gtk::Label outside("outside");
  EXPECT_EQ(TopBarOverlap::overlapOf(outside), 0);  // no scope above it
  EXPECT_EQ(TopBarOverlap::overlapOf(near), 0);     // not laid out yet

  ASSERT_TRUE(showAndWait(window));
  // The far label sits below 20 + 60 = 80 of other content, so reaching that position means the
  // column is laid out.
  ASSERT_TRUE(waitUntil([&] { return far.get_allocation().get_y() >= 80; }));
  EXPECT_EQ(TopBarOverlap::overlapOf(spacer), 56);
  // The bar covers 56 and this label starts at 20, which leaves 56 - 20 = 36.
  EXPECT_EQ(TopBarOverlap::overlapOf(near), 36);  // 20 below the top of the page
  EXPECT_EQ(TopBarOverlap::overlapOf(far), 0);    // 80 below

  int told = 0;
  scope.signalChanged().connect([&] { ++told; });
  scope.setOverlap(56);
  // 56 is already the overlap in force, so setting it again tells nobody.
  EXPECT_EQ(told, 0);
  scope.setOverlap(40);
  scope.setOverlap(NAN);
  scope.setOverlap(NAN);
  // One signal for 40 and one for each NAN: NAN never equals itself, so the second counts as a
  // change too.
  EXPECT_EQ(told, 3);
}

TEST_F(LayoutHelpersTest, CompactLayoutFollowsWindowAndBreakpoint) {
  Gtk::Window window;
  window.set_default_size(700, 300);
  Gtk::Label label("x");
  window.add(label);
  ASSERT_TRUE(showAndWait(window));
  ASSERT_TRUE(waitUntil([&] { return window.get_allocated_width() == 700; }));
  // The window is 700 wide: below a breakpoint of 800 it is compact, above one of 600 it is not.
  UiTheme::instance().setDesktopLayoutBreakpoint(800);
  EXPECT_TRUE(isCompactLayoutOf(label));
  UiTheme::instance().setDesktopLayoutBreakpoint(600);
  EXPECT_FALSE(isCompactLayoutOf(label));
  UiTheme::instance().setDesktopLayoutBreakpoint(800);
  // No system insets on the desktop: the add button 68 above the bottom, lists end with 140.
  EXPECT_EQ(moduleAddButtonBottom(label), 68);
  EXPECT_EQ(moduleListBottomPadding(label), 140);
}

}  // namespace
}  // namespace quorvel::testing
