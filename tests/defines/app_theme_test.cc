/*
 * Checks how a theme mode and a colour style become a finished theme: the mode picks the light or
 * dark side and the base palette, the style leads to a colour family, and the family's seed feeds
 * the colour scheme. ThemeProvider is run once with both settings; the other tests call the
 * functions directly. Colours are 32-bit ARGB, so a leading 0xFF is opaque and lower values are
 * translucent.
 */
#include "app/defines/app_theme.h"

#include <gtest/gtest.h>

#include "app/providers/theme_provider.h"

namespace quorvel::testing {
namespace {

TEST(AppThemeTest, ModeNamesAndBrightnessChoice) {
  // Names are trimmed and compared without regard to case; unknown or empty ones fall back to
  // system instead of failing.
  EXPECT_EQ(appThemeModeFromName("  Midnight "), AppThemeMode::midnight);
  EXPECT_EQ(appThemeModeFromName("CREAM"), AppThemeMode::cream);
  EXPECT_EQ(appThemeModeFromName("sepia"), AppThemeMode::system);
  EXPECT_EQ(appThemeModeFromName(""), AppThemeMode::system);
  EXPECT_EQ(appThemeModeName(AppThemeMode::black), "black");

  // Material knows only system, light and dark, so black and midnight fold into dark and cream
  // into light. What sets them apart has to come from the theme itself.
  const struct {
    AppThemeMode mode;
    MaterialThemeMode material;
  } table[] = {
      {AppThemeMode::system, MaterialThemeMode::system},
      {AppThemeMode::light, MaterialThemeMode::light},
      {AppThemeMode::dark, MaterialThemeMode::dark},
      {AppThemeMode::black, MaterialThemeMode::dark},
      {AppThemeMode::cream, MaterialThemeMode::light},
      {AppThemeMode::midnight, MaterialThemeMode::dark},
  };
  for (const auto& row : table) {
    EXPECT_EQ(materialThemeModeOf(row.mode), row.material) << appThemeModeName(row.mode);
  }
  // The flag says whether the desktop is dark. It decides for system, while cream stays light even
  // on a dark desktop.
  EXPECT_EQ(brightnessFor(AppThemeMode::system, true), Brightness::dark);
  EXPECT_EQ(brightnessFor(AppThemeMode::system, false), Brightness::light);
  EXPECT_EQ(brightnessFor(AppThemeMode::cream, true), Brightness::light);
}

TEST(AppThemeTest, ColourStylesLeadToFamiliesButNeverBrown) {
  // Several styles share a family: colored and neutral go to blue, and yellow goes to orange.
  const std::pair<ColorStyle, ThemeColor> table[] = {
      {ColorStyle::colored, ThemeColor::blue},  {ColorStyle::blue, ThemeColor::blue},
      {ColorStyle::neutral, ThemeColor::blue},  {ColorStyle::green, ThemeColor::green},
      {ColorStyle::red, ThemeColor::red},       {ColorStyle::orange, ThemeColor::orange},
      {ColorStyle::yellow, ThemeColor::orange}, {ColorStyle::grey, ThemeColor::grey},
      {ColorStyle::black, ThemeColor::black},   {ColorStyle::teal, ThemeColor::teal},
  };
  for (const auto& [style, family] : table) {
    EXPECT_EQ(themeColorForStyle(style), family) << static_cast<int>(style);
  }
  EXPECT_EQ(themeColorSeed(ThemeColor::blue), 0xFF577AFFu);
  EXPECT_EQ(themeColorSeed(ThemeColor::black), 0xFF212121u);
}

TEST(AppThemeTest, BlackModeWithRedStyle) {
  ThemeProvider provider;
  int notified = 0;
  provider.addListener([&] { ++notified; });
  // One call gives two notifications, so a listener must cope with running more than once for one
  // change of settings.
  provider.seedFromSettings(AppThemeMode::black, ColorStyle::red);
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(provider.materialThemeMode(), MaterialThemeMode::dark);
  const AppTheme dark = provider.darkTheme();
  // Red reaches the theme through its seed, while the black mode sets the background to pure black
  // whatever the style.
  EXPECT_EQ(dark.colorScheme.primary, ColorScheme::fromSeed(0xFFF44336, true).primary);
  EXPECT_EQ(dark.scaffoldBackground, 0xFF000000u);
  // The surfaces are optional, so this has to stop the test before they are read.
  ASSERT_TRUE(dark.surfaces);
  EXPECT_EQ(*dark.surfaces, AppSurfaces::black());
  EXPECT_EQ(dark.surfaces->topBarBorder, 0xFF2E2E2Eu);
  // Setting the same value notifies again.
  provider.setThemeMode(AppThemeMode::black);
  EXPECT_EQ(notified, 3);
}

TEST(AppThemeTest, FamiliesChosenByMode) {
  // A dark desktop on `system` shows midnight, a light one the mac light family.
  EXPECT_EQ(darkThemeFor(AppThemeMode::system, ThemeColor::blue).colorScheme.surface, 0xFF0F1420u);
  EXPECT_EQ(darkThemeFor(AppThemeMode::system, ThemeColor::blue).scaffoldBackground, 0xFF0F1420u);
  const AppTheme macLight = lightThemeFor(AppThemeMode::system, ThemeColor::blue);
  EXPECT_EQ(macLight.colorScheme.surface, 0xFFFFFFFFu);
  // The accent here is not the seed of the blue family, which is 0xFF577AFF.
  EXPECT_EQ(macLight.colorScheme.primary, 0xFF007AFFu);
  // Alpha 0xCC is 204 of 255, so the bar is 80 percent opaque.
  EXPECT_EQ(macLight.surfaces->moduleBar, 0xCCF6F6F7u);
  EXPECT_EQ(lightThemeFor(AppThemeMode::cream, ThemeColor::green).colorScheme.surface, 0xFFFBF7EEu);

  // Mode dark: the blue accent only for the blue family.
  const AppTheme macDark = darkThemeFor(AppThemeMode::dark, ThemeColor::blue);
  EXPECT_EQ(macDark.colorScheme.primary, 0xFF0A84FFu);
  EXPECT_EQ(macDark.colorScheme.onPrimary, 0xFFFFFFFFu);
  EXPECT_EQ(macDark.colorScheme.onSurface, 0xFFF2F2F7u);
  EXPECT_FALSE(macDark.surfaces->topBarBorder);
  EXPECT_EQ(macDark.surfaces->topBar, 0xB81C1C1Eu);
  // Another family changes the accent, which now comes from its seed, but leaves the grey of the
  // dark surfaces: 1C1C1E is the surface here and the tint of the top bar above.
  const AppTheme greenDark = darkThemeFor(AppThemeMode::dark, ThemeColor::green);
  EXPECT_EQ(greenDark.colorScheme.primary, ColorScheme::fromSeed(0xFF4CAF50, true).primary);
  EXPECT_EQ(greenDark.colorScheme.surface, 0xFF1C1C1Eu);

  // Midnight keeps the seed's on-surface and derives its surfaces from the new scheme.
  const AppTheme midnight = darkThemeFor(AppThemeMode::midnight, ThemeColor::teal);
  EXPECT_EQ(midnight.colorScheme.onSurface, ColorScheme::fromSeed(0xFF009688, true).onSurface);
  EXPECT_EQ(midnight.surfaces->topBar, 0x73222C42u);
  // The surface colour 0F1420 again, with alpha 0x4D, about 30 percent.
  EXPECT_EQ(midnight.surfaces->selectedTab, 0x4D0F1420u);
  EXPECT_EQ(midnight.cardColor, 0xFF0F1420u);
}

TEST(AppThemeTest, BaseThemesAndSurfacesFallback) {
  // The black family has a darker background of its own; grey shows the usual dark one.
  EXPECT_EQ(baseTheme(ThemeColor::black, Brightness::dark).scaffoldBackground, 0xFF0A0A0Au);
  EXPECT_EQ(baseTheme(ThemeColor::grey, Brightness::dark).scaffoldBackground, 0xFF121212u);
  EXPECT_EQ(baseTheme(ThemeColor::grey, Brightness::light).scaffoldBackground, 0xFFFFFFFFu);
  EXPECT_EQ(baseTheme(ThemeColor::grey, Brightness::light).barrierColor, 0x5E000000u);

  AppTheme bare = baseTheme(ThemeColor::orange, Brightness::light);
  // A theme without surfaces is still usable: appSurfacesOf then works them out from the colour
  // scheme.
  bare.surfaces.reset();
  EXPECT_EQ(appSurfacesOf(bare), AppSurfaces::from(bare.colorScheme));
}

TEST(AppThemeTest, SurfacesLerp) {
  const AppSurfaces a = AppSurfaces::black();
  AppSurfaces b = a;
  b.contentBackground = 0xFFFFFFFF;
  b.topBarBorder.reset();
  // With nothing to blend towards, the result is the starting set, whatever the fraction.
  EXPECT_EQ(a.lerp(std::nullopt, 0.5), a);
  const AppSurfaces mid = a.lerp(b, 0.5);
  // Halfway from 0x00 to 0xFF is 127.5, which rounds up to 0x80 in each colour channel.
  EXPECT_EQ(mid.contentBackground, 0xFF808080u);
  ASSERT_TRUE(mid.topBarBorder);
  // A missing border blends as a transparent one, so alpha falls from 0xFF to 0x80 halfway. At 1.0
  // the result has no border at all, rather than an invisible one.
  EXPECT_EQ(color::alphaOf(*mid.topBarBorder), 0x80);
  EXPECT_FALSE(a.lerp(b, 1.0).topBarBorder);
}

}  // namespace
}  // namespace quorvel::testing
