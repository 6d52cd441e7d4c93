#pragma once

#include "app/common/state/change_notifier.h"
#include "app/defines/app_theme.h"

namespace quorvel {

// The theme mode and colour family the application root draws with. Created at process start with
// `system` and `blue`; the start-up sequence seeds it once the settings have loaded
// (`seedFromSettings`), and the settings dialog changes only the mode afterwards.
class ThemeProvider : public ChangeNotifier {
 public:
  AppThemeMode themeMode() const { return themeMode_; }
  ThemeColor themeColor() const { return themeColor_; }

  // Both notify every time, changed or not.
  void setThemeMode(AppThemeMode mode);
  void setThemeColor(ThemeColor color);

  // Sets the stored mode and the family that the colour style leads to.
  void seedFromSettings(AppThemeMode mode, ColorStyle style);

  MaterialThemeMode materialThemeMode() const { return materialThemeModeOf(themeMode_); }
  AppTheme lightTheme() const { return lightThemeFor(themeMode_, themeColor_); }
  AppTheme darkTheme() const { return darkThemeFor(themeMode_, themeColor_); }
  // The theme on screen for the desktop's current preference.
  AppTheme currentTheme(bool desktopPrefersDark) const;

 private:
  AppThemeMode themeMode_ = AppThemeMode::system;
  ThemeColor themeColor_ = ThemeColor::blue;
};

}  // namespace quorvel
