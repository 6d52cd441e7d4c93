/*
 * Drives a theme provider and a desktop dark preference through one binding and reads the result
 * back from the shared UiTheme instance. In system mode the preference picks the theme, while a
 * fixed mode such as cream ignores it.
 */
#include "app/ui/components/common/theme_binding.h"

#include <gtkmm.h>

#include "app/ui/components/common/ui_theme.h"
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;

class ThemeBindingTest : public UiTest {};

TEST_F(ThemeBindingTest, ProviderAndDesktopPreferenceDecideTheThemeOnScreen) {
  Gtk::Window window;
  Gtk::Label label("x");
  window.add(label);
  ThemeProvider provider;
  ThemeBinding binding(provider, window);
  const auto& shown = [] { return UiTheme::instance().theme(); };

  // Set before seeding, so the system mode resolves against a known preference and not the one of
  // the machine running the test.
  binding.setDesktopPrefersDark(false);
  provider.seedFromSettings(AppThemeMode::system, ColorStyle::colored);
  EXPECT_EQ(shown().colorScheme.surface, 0xFFFFFFFFu);  // mac light
  binding.setDesktopPrefersDark(true);
  EXPECT_EQ(shown().colorScheme.surface, 0xFF0F1420u);  // midnight

  // The desktop still prefers dark here, so a light result proves that the fixed mode wins.
  provider.seedFromSettings(AppThemeMode::cream, ColorStyle::yellow);
  EXPECT_EQ(shown().brightness, Brightness::light);
  EXPECT_EQ(shown().colorScheme.surface, 0xFFFBF7EEu);
  EXPECT_EQ(shown().colorScheme.primary, ColorScheme::fromSeed(0xFFFF9800, false).primary);

  // Shown windows switch with the 200 ms animation and end on the target.
  ASSERT_TRUE(showAndWait(window));
  provider.setThemeMode(AppThemeMode::black);
  ASSERT_TRUE(waitUntil([&] { return shown().scaffoldBackground == 0xFF000000u; }));
  EXPECT_EQ(shown().surfaces, AppSurfaces::black());
}

}  // namespace
}  // namespace quorvel::testing
