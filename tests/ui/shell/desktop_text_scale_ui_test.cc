/*
 * Checks how the desktop's font resolution becomes a text scale and how that scale reaches the
 * kit's CSS. The first two tests call the conversion and the CSS builder directly. The last drives
 * a real screen object and reads the result from the shared UiTheme instance, which it must put
 * back by hand.
 */
#include <gmock/gmock.h>

#include <clocale>

#include "app/ui/components/common/ui_theme.h"
#include "app/ui/shell/desktop_text_scale.h"
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing::desktop_text_scale_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(DesktopTextScaleTest, FactorFollowsTheResolution) {
  // The factor is resolution / 96 × 12 / 14, so 96 gives 0.857 and 144 gives 1.286.
  EXPECT_DOUBLE_EQ(ui::desktopTextScaleFactor(96), 0.8571428571428571);
  EXPECT_DOUBLE_EQ(ui::desktopTextScaleFactor(144), 1.5 * 0.8571428571428571);
  // GTK reports -1 while no resolution is set.
  EXPECT_DOUBLE_EQ(ui::desktopTextScaleFactor(-1), 0.8571428571428571);
}

TEST(DesktopTextScaleTest, EveryFontSizeOfTheKitsCssIsScaled) {
  const AppTheme theme = lightThemeFor(AppThemeMode::system, ThemeColor::blue);
  const std::string normal = ui::themeCss(theme, ui::desktopTextScaleFactor(96));
  EXPECT_THAT(normal, HasSubstr("font-size: 12.00px;"));
  // A title of 20 at factor 1 becomes 20 × 12 / 14 = 17.14; at 144 a panel title of 22 becomes
  // 28.29.
  EXPECT_THAT(normal, HasSubstr(".app-dialog-title {font-size: 17.14px;"));
  const std::string large = ui::themeCss(theme, ui::desktopTextScaleFactor(144));
  EXPECT_THAT(large, HasSubstr("font-size: 18.00px;"));
  EXPECT_THAT(large, HasSubstr(".app-panel-title {font-size: 28.29px;"));
  EXPECT_THAT(large, Not(HasSubstr("12.00px")));

  // A decimal comma in the process locale never reaches the CSS.
  const std::string previous = setlocale(LC_NUMERIC, nullptr);
  // The locale is process-wide, so it is restored below; without de_DE.utf8 installed the test
  // stops here.
  ASSERT_NE(setlocale(LC_NUMERIC, "de_DE.utf8"), nullptr);
  EXPECT_THAT(ui::themeCss(theme, ui::desktopTextScaleFactor(96)),
              HasSubstr(".app-dialog-title {font-size: 17.14px;"));
  setlocale(LC_NUMERIC, previous.c_str());
}

class DesktopTextScaleUiTest : public UiTest {};

TEST_F(DesktopTextScaleUiTest, ReappliedWhenTheResolutionChanges) {
  auto screen = Gdk::Screen::get_default();
  ASSERT_TRUE(screen);
  const double before = screen->get_resolution();
  {
    ui::DesktopTextScale scale(screen);
    screen->set_resolution(144);
    EXPECT_DOUBLE_EQ(ui::UiTheme::instance().textScale(), 1.5 * 12.0 / 14.0);
    screen->set_resolution(96);
    EXPECT_DOUBLE_EQ(ui::UiTheme::instance().textScale(), 12.0 / 14.0);
  }
  screen->set_resolution(before);
  ui::UiTheme::instance().setTextScale(1.0);
}

}  // namespace
}  // namespace quorvel::testing::desktop_text_scale_test
