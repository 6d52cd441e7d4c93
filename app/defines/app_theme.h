#pragma once

#include <optional>
#include <string_view>

#include "app/defines/app_theme_mode.h"
#include "app/defines/color_scheme.h"
#include "app/defines/color_style.h"

namespace quorvel {

inline std::string_view appThemeModeName(AppThemeMode mode) { return name(mode); }

// The platform's three-state brightness choice.
enum class MaterialThemeMode { system, light, dark };
MaterialThemeMode materialThemeModeOf(AppThemeMode mode);

// Colour families, each generated from its seed colour.
enum class ThemeColor { blue, green, red, orange, teal, brown, grey, black };
Argb themeColorSeed(ThemeColor color);
ThemeColor themeColorForStyle(ColorStyle style);

// The shell's surface colours, carried by a theme.
struct AppSurfaces {
  Argb contentBackground = 0;
  Argb topBar = 0;
  Argb moduleBar = 0;
  Argb selectedTab = 0;
  std::optional<Argb> topBarBorder;  // none: no line under the top bar

  static AppSurfaces from(const ColorScheme& scheme);
  static AppSurfaces black();
  AppSurfaces lerp(const std::optional<AppSurfaces>& other, double t) const;
  bool operator==(const AppSurfaces&) const = default;
};

inline constexpr Argb kAppBarrierColor = 0x5E000000;
inline constexpr Argb kFallbackBarrierColor = 0x8A000000;

// Everything the UI layer needs to draw one theme.
struct AppTheme {
  Brightness brightness = Brightness::light;
  ColorScheme colorScheme;
  Argb scaffoldBackground = 0xFFFFFFFF;  // page background
  Argb canvasColor = 0xFFFFFFFF;
  Argb cardColor = 0xFFFFFFFF;
  Argb dialogBackground = 0xFFFFFFFF;
  Argb barrierColor = kAppBarrierColor;
  double buttonRadius = 4;
  double dialogRadius = 8;
  bool outlinedInputs = true;
  std::optional<AppSurfaces> surfaces;

  bool isDark() const { return brightness == Brightness::dark; }
  AppTheme lerp(const AppTheme& other, double t) const;
  bool operator==(const AppTheme&) const = default;
};

// The surfaces of a theme, or the ones its scheme gives when it carries none.
AppSurfaces appSurfacesOf(const AppTheme& theme);

// Seed scheme, page background and the application defaults.
AppTheme baseTheme(ThemeColor color, Brightness brightness);
AppTheme withMidnightSurfaces(AppTheme theme);
AppTheme withCreamSurfaces(AppTheme theme);
AppTheme withMacDarkSurfaces(AppTheme theme, bool blueAccent);
AppTheme withMacLightSurfaces(AppTheme theme, bool blueAccent);
AppTheme withBlackSurfaces(AppTheme theme);

AppTheme lightThemeFor(AppThemeMode mode, ThemeColor color);
AppTheme darkThemeFor(AppThemeMode mode, ThemeColor color);

// The brightness shown for a mode; `system` follows the desktop.
Brightness brightnessFor(AppThemeMode mode, bool desktopPrefersDark);

}  // namespace quorvel
