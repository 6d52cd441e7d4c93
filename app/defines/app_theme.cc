/*
 * Builds the complete theme for a mode and a seed colour. lightThemeFor and darkThemeFor start
 * from baseTheme, which generates a scheme from the seed, and then lay one family of surface
 * colours over it. The result carries its scheme, page colours and shell surfaces together, and
 * AppTheme::lerp blends two such themes for a transition. Themes are passed and returned by value,
 * so no state is shared.
 */
#include "app/defines/app_theme.h"

#include <array>
#include <cctype>
#include <string>

namespace quorvel {
namespace {

using color::withAlpha;

// Surface roles a family overrides; unset roles keep the seed scheme's value.
struct Family {
  Argb surface, lowest, low, container, high, highest, outlineVariant;
  std::optional<Argb> onSurface, onSurfaceVariant, outline;
  // Replaces the seed's primary only when the caller also asks for the blue accent.
  std::optional<Argb> bluePrimary;
};

// The values follow the field order of Family. The first seven have one type, so swapping fields
// there would compile and silently swap colours.
constexpr Family kMidnight{0xFF0F1420, 0xFF0B0F18, 0xFF141A29, 0xFF182031, 0xFF1B2437, 0xFF222C42,
                           0xFF2A3550, {},         {},         {},         {}};
constexpr Family kCream{0xFFFBF7EE, 0xFFFFFDF8, 0xFFF7F1E4, 0xFFF5EEDF, 0xFFF1E9DA, 0xFFEBE2D0,
                        0xFFE2D8C4, {},         {},         {},         {}};
// The Mac families also set text and outline colours, and a blue of their own.
constexpr Family kMacDark{0xFF1C1C1E, 0xFF161618, 0xFF232325, 0xFF2A2A2C, 0xFF323234, 0xFF3A3A3C,
                          0xFF38383A, 0xFFF2F2F7, 0xFF98989F, 0xFF48484A, 0xFF0A84FF};
constexpr Family kMacLight{0xFFFFFFFF, 0xFFFFFFFF, 0xFFF5F5F7, 0xFFF5F5F7, 0xFFEFEFF2, 0xFFE9E9ED,
                           0xFFE0E0E5, 0xFF1D1D1F, 0xFF6E6E73, 0xFFC7C7CC, 0xFF007AFF};

ColorScheme applyFamily(ColorScheme s, const Family& f, bool blueAccent) {
  s.surface = f.surface;
  s.surfaceContainerLowest = f.lowest;
  s.surfaceContainerLow = f.low;
  s.surfaceContainer = f.container;
  s.surfaceContainerHigh = f.high;
  s.surfaceContainerHighest = f.highest;
  s.outlineVariant = f.outlineVariant;
  if (f.onSurface) s.onSurface = *f.onSurface;
  if (f.onSurfaceVariant) s.onSurfaceVariant = *f.onSurfaceVariant;
  if (f.outline) s.outline = *f.outline;
  // Both colours change together, so that content on the primary stays white whatever the seed
  // scheme chose.
  if (blueAccent && f.bluePrimary) {
    s.primary = *f.bluePrimary;
    s.onPrimary = 0xFFFFFFFF;
  }
  return s;
}

// Page and canvas take the background, cards and dialogs the scheme's surface.
AppTheme withFamily(AppTheme theme, Argb background, const ColorScheme& scheme,
                    const AppSurfaces& surfaces) {
  theme.scaffoldBackground = background;
  theme.canvasColor = background;
  theme.cardColor = scheme.surface;
  theme.dialogBackground = scheme.surface;
  theme.colorScheme = scheme;
  theme.surfaces = surfaces;
  return theme;
}

AppTheme withSchemeFamily(AppTheme theme, const Family& family) {
  // Read before the theme is moved from in the next statement.
  const ColorScheme scheme = applyFamily(theme.colorScheme, family, false);
  // The shell surfaces come from the overridden scheme, not from the seed's, so bars and tabs
  // match the family.
  return withFamily(std::move(theme), family.surface, scheme, AppSurfaces::from(scheme));
}

}  // namespace

// Cream counts as light; black and midnight count as dark. The switch has no default, so a
// compiler can warn when a new mode is not handled; the last return serves values outside the
// enum.
MaterialThemeMode materialThemeModeOf(AppThemeMode mode) {
  switch (mode) {
    case AppThemeMode::system:
      return MaterialThemeMode::system;
    case AppThemeMode::light:
    case AppThemeMode::cream:
      return MaterialThemeMode::light;
    case AppThemeMode::dark:
    case AppThemeMode::black:
    case AppThemeMode::midnight:
      return MaterialThemeMode::dark;
  }
  return MaterialThemeMode::system;
}

// The desktop's preference counts only for system: cream stays light on a dark desktop.
Brightness brightnessFor(AppThemeMode mode, bool desktopPrefersDark) {
  switch (materialThemeModeOf(mode)) {
    case MaterialThemeMode::light:
      return Brightness::light;
    case MaterialThemeMode::dark:
      return Brightness::dark;
    case MaterialThemeMode::system:
      break;
  }
  return desktopPrefersDark ? Brightness::dark : Brightness::light;
}

// Indexed by the enum's value, so the seeds must keep the declaration order of ThemeColor, and a
// new colour needs its seed at the same position.
Argb themeColorSeed(ThemeColor color) {
  constexpr Argb kSeeds[] = {0xFF577AFF, 0xFF4CAF50, 0xFFF44336, 0xFFFF9800,
                             0xFF009688, 0xFF795548, 0xFF607D8B, 0xFF212121};
  return kSeeds[static_cast<int>(color)];
}

// Several styles share a seed: yellow uses orange, while colored and neutral use blue. No style
// leads to brown.
ThemeColor themeColorForStyle(ColorStyle style) {
  switch (style) {
    case ColorStyle::colored:
    case ColorStyle::blue:
    case ColorStyle::neutral:
      return ThemeColor::blue;
    case ColorStyle::green:
      return ThemeColor::green;
    case ColorStyle::red:
      return ThemeColor::red;
    case ColorStyle::orange:
    case ColorStyle::yellow:
      return ThemeColor::orange;
    case ColorStyle::grey:
      return ThemeColor::grey;
    case ColorStyle::black:
      return ThemeColor::black;
    case ColorStyle::teal:
      return ThemeColor::teal;
  }
  return ThemeColor::blue;
}

// topBarBorder stays empty, so these surfaces draw no line under the top bar.
AppSurfaces AppSurfaces::from(const ColorScheme& scheme) {
  AppSurfaces s;
  s.contentBackground = scheme.surface;
  s.topBar = withAlpha(scheme.surfaceContainerHighest, 0.45);
  s.moduleBar = withAlpha(scheme.surfaceContainerHighest, 0.45);
  s.selectedTab = withAlpha(scheme.surface, 0.3);
  return s;
}

// The page and the selected tab are both pure black, and this set has a border line under the top
// bar.
AppSurfaces AppSurfaces::black() {
  AppSurfaces s;
  s.contentBackground = 0xFF000000;
  s.topBar = withAlpha(0xFF000000, 0.45);
  s.moduleBar = withAlpha(0xFF0E0E0E, 0.45);
  s.selectedTab = 0xFF000000;
  s.topBarBorder = 0xFF2E2E2E;
  return s;
}

AppSurfaces AppSurfaces::lerp(const std::optional<AppSurfaces>& other, double t) const {
  // With nothing to blend towards, the surfaces stay as they are at any t.
  if (!other) return *this;
  AppSurfaces s;
  s.contentBackground = color::lerpArgb(contentBackground, other->contentBackground, t);
  s.topBar = color::lerpArgb(topBar, other->topBar, t);
  s.moduleBar = color::lerpArgb(moduleBar, other->moduleBar, t);
  s.selectedTab = color::lerpArgb(selectedTab, other->selectedTab, t);
  // A missing colour is transparent of the other's hue, so the line fades in or out.
  if (topBarBorder || other->topBarBorder) {
    // From no line to 0xFF2E2E2E, a is 0x002E2E2E: the grey stays the same and only the opacity
    // grows.
    const Argb a = topBarBorder.value_or(other->topBarBorder.value_or(0) & 0x00FFFFFFu);
    const Argb b = other->topBarBorder.value_or(topBarBorder.value_or(0) & 0x00FFFFFFu);
    s.topBarBorder = color::lerpArgb(a, b, t);
    // At the end the line is removed instead of left transparent, so the result equals the target,
    // which has none.
    if (t >= 1 && !other->topBarBorder) s.topBarBorder.reset();
  }
  return s;
}

AppTheme AppTheme::lerp(const AppTheme& other, double t) const {
  // Whatever is not blended below, such as brightness and the radii, switches at the midpoint; t =
  // 0.5 already takes the other theme's.
  AppTheme out = t < 0.5 ? *this : other;
  out.colorScheme = colorScheme.lerp(other.colorScheme, t);
  out.scaffoldBackground = color::lerpArgb(scaffoldBackground, other.scaffoldBackground, t);
  out.canvasColor = color::lerpArgb(canvasColor, other.canvasColor, t);
  out.cardColor = color::lerpArgb(cardColor, other.cardColor, t);
  out.dialogBackground = color::lerpArgb(dialogBackground, other.dialogBackground, t);
  out.barrierColor = color::lerpArgb(barrierColor, other.barrierColor, t);
  // A theme without surfaces is given those of its scheme first, so the blend has two full sets
  // and the result carries one.
  out.surfaces = appSurfacesOf(*this).lerp(appSurfacesOf(other), t);
  return out;
}

AppSurfaces appSurfacesOf(const AppTheme& theme) {
  return theme.surfaces ? *theme.surfaces : AppSurfaces::from(theme.colorScheme);
}

AppTheme baseTheme(ThemeColor color, Brightness brightness) {
  const bool dark = brightness == Brightness::dark;
  AppTheme theme;
  theme.brightness = brightness;
  theme.colorScheme = ColorScheme::fromSeed(themeColorSeed(color), dark);
  // Light pages are white; in the dark, the black seed gets a deeper page than the others.
  theme.scaffoldBackground =
      !dark ? 0xFFFFFFFF : (color == ThemeColor::black ? 0xFF0A0A0A : 0xFF121212);
  theme.canvasColor = theme.colorScheme.surface;
  theme.cardColor = theme.colorScheme.surface;
  theme.dialogBackground = theme.colorScheme.surfaceContainerHigh;
  theme.surfaces = AppSurfaces::from(theme.colorScheme);
  return theme;
}

AppTheme withMidnightSurfaces(AppTheme theme) {
  return withSchemeFamily(std::move(theme), kMidnight);
}

AppTheme withCreamSurfaces(AppTheme theme) { return withSchemeFamily(std::move(theme), kCream); }

AppTheme withMacDarkSurfaces(AppTheme theme, bool blueAccent) {
  const ColorScheme scheme = applyFamily(theme.colorScheme, kMacDark, blueAccent);
  // Set by hand instead of derived from the scheme: the bars have their own opacities, and the
  // content colour repeats the family's surface.
  AppSurfaces surfaces;
  surfaces.contentBackground = 0xFF1C1C1E;
  surfaces.topBar = withAlpha(0xFF1C1C1E, 0.72);
  surfaces.moduleBar = withAlpha(0xFF2C2C2E, 0.8);
  surfaces.selectedTab = 0xFF1C1C1E;
  return withFamily(std::move(theme), kMacDark.surface, scheme, surfaces);
}

AppTheme withMacLightSurfaces(AppTheme theme, bool blueAccent) {
  const ColorScheme scheme = applyFamily(theme.colorScheme, kMacLight, blueAccent);
  AppSurfaces surfaces;
  surfaces.contentBackground = 0xFFFFFFFF;
  surfaces.topBar = withAlpha(0xFFFFFFFF, 0.72);
  surfaces.moduleBar = withAlpha(0xFFF6F6F7, 0.8);
  surfaces.selectedTab = 0xFFFFFFFF;
  return withFamily(std::move(theme), kMacLight.surface, scheme, surfaces);
}

// Changes the page, canvas and shell surfaces only; cards, dialogs and the scheme keep the colours
// from baseTheme.
AppTheme withBlackSurfaces(AppTheme theme) {
  theme.scaffoldBackground = 0xFF000000;
  theme.canvasColor = 0xFF000000;
  theme.surfaces = AppSurfaces::black();
  return theme;
}

// Every mode but cream gets the Mac light surfaces, system and the dark modes included. The Mac
// blue replaces the primary only for the blue seed; other seeds keep their own accent.
AppTheme lightThemeFor(AppThemeMode mode, ThemeColor color) {
  AppTheme base = baseTheme(color, Brightness::light);
  if (mode == AppThemeMode::cream) return withCreamSurfaces(std::move(base));
  return withMacLightSurfaces(std::move(base), color == ThemeColor::blue);
}

AppTheme darkThemeFor(AppThemeMode mode, ThemeColor color) {
  AppTheme base = baseTheme(color, Brightness::dark);
  if (mode == AppThemeMode::black) return withBlackSurfaces(std::move(base));
  if (mode == AppThemeMode::dark) {
    return withMacDarkSurfaces(std::move(base), color == ThemeColor::blue);
  }
  // Midnight also serves the modes not tested above, system among them.
  return withMidnightSurfaces(std::move(base));
}

}  // namespace quorvel
