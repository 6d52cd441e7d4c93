/*
 * Checks the UI fixture itself: on an X11 display a window must come up at its requested width,
 * and a click on its button must reach the handler exactly once.
 */
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing {
namespace {

class UiFixtureTest : public UiTest {};

TEST_F(UiFixtureTest, ShowsAWindowOnTheVirtualDisplay) {
  ASSERT_STREQ(G_OBJECT_TYPE_NAME(gdk_display_get_default()), "GdkX11Display")
      << "UI tests run under Xvfb";
  Gtk::Window window;
  window.set_default_size(320, 200);
  Gtk::Button button("Press");
  int pressed = 0;
  button.signal_clicked().connect([&] { ++pressed; });
  window.add(button);
  ASSERT_TRUE(showAndWait(window));
  button.clicked();
  pumpEvents();
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(window.get_width(), 320);
}

}  // namespace
}  // namespace quorvel::testing
