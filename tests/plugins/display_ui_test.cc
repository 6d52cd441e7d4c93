/*
 * Checks what the display and window effects plugins report on a virtual X server with one screen,
 * no panels and no compositor. The expected geometry is read from GDK's root window, so the tests
 * do not depend on a particular screen size.
 */
#include "plugins/display/display_plugin.h"
#include "plugins/window_effects/window_effects_plugin.h"
#include "tests/plugins/plugin_test.h"
#include "toolkit/facades/display_facade.h"
#include "toolkit/facades/window_effects_facade.h"

namespace quorvel::testing {
namespace {

class DisplayPluginTest : public PluginTest {};

TEST_F(DisplayPluginTest, DescribesTheVirtualScreen) {
  auto displays = registerPlugin<DisplayFacade>(registerDisplayPlugin);
  ASSERT_NE(displays, nullptr);
  auto all = displays->displays();
  ASSERT_EQ(all.size(), 1u);
  GdkWindow* root = gdk_get_default_root_window();
  const DisplayRect screen{0, 0, gdk_window_get_width(root), gdk_window_get_height(root)};
  EXPECT_EQ(all[0].geometry, screen);
  // No panel reserves space on a bare X server.
  EXPECT_EQ(all[0].workArea, screen);
  EXPECT_EQ(all[0].scaleFactor, 1.0);
  EXPECT_TRUE(all[0].primary);
  auto primary = displays->primaryDisplay();
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->geometry, screen);
}

TEST_F(DisplayPluginTest, TransparencyNeedsACompositor) {
  auto effects = registerPlugin<WindowEffectsFacade>(registerWindowEffectsPlugin);
  ASSERT_NE(effects, nullptr);
  // Xvfb composites nothing: the window keeps its opaque visual and still works.
  EXPECT_FALSE(effects->supportsTransparency());
  // Turning transparency on is refused, while turning it off succeeds because the window is opaque
  // already.
  EXPECT_FALSE(effects->setTransparent(true));
  EXPECT_TRUE(effects->setTransparent(false));
  // The visual is compared before the window is shown; showing it afterwards proves that the
  // refused request did not break it.
  EXPECT_EQ(gtk_widget_get_visual(GTK_WIDGET(window_)),
            gdk_screen_get_system_visual(gtk_widget_get_screen(GTK_WIDGET(window_))));
  ASSERT_TRUE(showWindow());
}

}  // namespace
}  // namespace quorvel::testing
