/*
 * Checks which tab theme a colour style, a module number and a brightness select, and how dialog
 * backgrounds, blur and insets follow from them. Themes are compared by address, so the lookups
 * have to return the shared static objects and not copies. The dialog tests rebuild expected
 * colours with the blending helpers, layer by layer, and pin other results as literals.
 */
#include "app/defines/tab_themes.h"

#include <gtest/gtest.h>

#include "app/defines/app_dialog_style.h"

namespace quorvel::testing {
namespace {

TEST(TabThemesTest, ColouredStyleFollowsTheModule) {
  // The position in the array is the module number, so 0 is blue and 4 is red.
  const TabTheme* expected[] = {&TabThemes::blue, &TabThemes::green, &TabThemes::orange,
                                &TabThemes::cyan, &TabThemes::red};
  for (int module = 0; module < 5; ++module) {
    EXPECT_EQ(&TabThemes::resolve(ColorStyle::colored, module, Brightness::light),
              expected[module]);
  }
  // Numbers past either end of the module range fall back to blue.
  EXPECT_EQ(&TabThemes::resolve(ColorStyle::colored, 7, Brightness::dark), &TabThemes::blue);
  EXPECT_EQ(&TabThemes::resolve(ColorStyle::colored, -1, Brightness::dark), &TabThemes::blue);
}

TEST(TabThemesTest, OtherStylesIgnoreTheModule) {
  const std::pair<ColorStyle, const TabTheme*> table[] = {
      {ColorStyle::blue, &TabThemes::blue},     {ColorStyle::green, &TabThemes::green},
      {ColorStyle::orange, &TabThemes::orange}, {ColorStyle::yellow, &TabThemes::yellow},
      {ColorStyle::red, &TabThemes::red},       {ColorStyle::grey, &TabThemes::grey},
      {ColorStyle::black, &TabThemes::black},   {ColorStyle::teal, &TabThemes::cyan},
  };
  for (const auto& [style, set] : table) {
    // The module runs through its whole range to show that it has no influence here. Style and
    // theme names differ in one row: teal selects the cyan set.
    for (int module = 0; module < 5; ++module) {
      EXPECT_EQ(&TabThemes::resolve(style, module, Brightness::dark), set);
    }
  }
  EXPECT_EQ(&TabThemes::resolve(ColorStyle::neutral, 3, Brightness::dark), &TabThemes::neutralDark);
  EXPECT_EQ(&TabThemes::resolve(ColorStyle::neutral, 3, Brightness::light),
            &TabThemes::neutralLight);
  EXPECT_TRUE(TabThemes::neutralLight.neutral);
  EXPECT_FALSE(TabThemes::cyan.neutral);
  EXPECT_EQ(TabThemes::orange.panelColors()[0], 0xFFBD7100u);
  EXPECT_EQ(TabThemes::orange.panelColors()[1], 0xFF983500u);
}

TEST(TabThemesTest, ComponentOverrideRule) {
  // A component's own theme counts under the colored style; red replaces it. Without a component
  // theme, colored ends at blue.
  EXPECT_EQ(&TabThemes::effective(&TabThemes::green, ColorStyle::colored, Brightness::light),
            &TabThemes::green);
  EXPECT_EQ(&TabThemes::effective(&TabThemes::green, ColorStyle::red, Brightness::light),
            &TabThemes::red);
  EXPECT_EQ(&TabThemes::effective(nullptr, ColorStyle::colored, Brightness::light),
            &TabThemes::blue);
}

TEST(AppDialogStyleTest, BackgroundTintAndSheetAlpha) {
  const AppTheme dark = darkThemeFor(AppThemeMode::dark, ThemeColor::blue);
  // Neutral in a dark theme tints every dialog with the neutral accent, whoever opened it.
  const Argb neutral = AppDialogStyle::background(dark, &TabThemes::green, ColorStyle::neutral);
  // Built from the inside out: the accent over the base, then the surface over that, and the 0.82
  // last. Setting the alpha earlier would feed a translucent colour into the blends.
  const Argb expected = color::withAlpha(
      color::alphaBlend(color::withAlpha(dark.colorScheme.surface, 0.05),
                        color::alphaBlend(color::withAlpha(0xFF0A84FF, 0.12), 0xFF1E2126)),
      0.82);
  EXPECT_EQ(neutral, expected);
  // 0.82 of 255 is 209.1, stored as 209 or 0xD1, the same alpha byte as in the sheet colour below.
  EXPECT_EQ(color::alphaOf(neutral), 209);

  const AppTheme light = lightThemeFor(AppThemeMode::light, ThemeColor::blue);
  const Argb blueTint = color::alphaBlend(color::withAlpha(0xFF4897FF, 0.08), 0xFFF3F5F8);
  EXPECT_EQ(AppDialogStyle::background(light, nullptr, ColorStyle::colored),
            color::withAlpha(color::alphaBlend(0x1FFFFFFF, blueTint), 0.82));

  // Opaque module bars are drawn at 0.82; the mac surfaces' 0.8 stays.
  AppTheme opaque = light;
  opaque.surfaces->moduleBar = 0xFF102030;
  EXPECT_EQ(AppDialogStyle::sheetBackground(opaque), 0xD1102030u);
  // Read after the copy was changed, so this also shows that the two themes do not share their
  // surfaces. 0xCC is 204, which is 0.8 of 255.
  EXPECT_EQ(AppDialogStyle::sheetBackground(light), 0xCCF6F6F7u);
}

TEST(AppDialogStyleTest, BarrierBlurAndInsets) {
  EXPECT_EQ(AppDialogStyle::barrierBlurSigma(0), 0);
  EXPECT_EQ(AppDialogStyle::barrierBlurSigma(-1), 0);
  // Tiny values count as zero while 0.01 already blurs; from 1 upward the result stays at 12.
  EXPECT_EQ(AppDialogStyle::barrierBlurSigma(0.0001), 0);
  EXPECT_GT(AppDialogStyle::barrierBlurSigma(0.01), 0);
  EXPECT_DOUBLE_EQ(AppDialogStyle::barrierBlurSigma(1), 12);
  EXPECT_DOUBLE_EQ(AppDialogStyle::barrierBlurSigma(3), 12);
  // The flag halves the first and third inset from 40 to 20 and leaves the 24s alone.
  EXPECT_EQ(AppDialogStyle::adaptiveInsetPadding(false), (AppDialogStyle::Insets{40, 24, 40, 24}));
  EXPECT_EQ(AppDialogStyle::adaptiveInsetPadding(true), (AppDialogStyle::Insets{20, 24, 20, 24}));
}

}  // namespace
}  // namespace quorvel::testing
