/*
 * Holds the theme mode and colour and notifies listeners when either is set.
 */
#include "app/providers/theme_provider.h"

namespace quorvel {

void ThemeProvider::setThemeMode(AppThemeMode mode) {
  themeMode_ = mode;
  notifyListeners();
}

void ThemeProvider::setThemeColor(ThemeColor color) {
  themeColor_ = color;
  notifyListeners();
}

// Listeners are notified twice; at the first notification the new mode is still paired with the
// old colour.
void ThemeProvider::seedFromSettings(AppThemeMode mode, ColorStyle style) {
  setThemeMode(mode);
  setThemeColor(themeColorForStyle(style));
}

AppTheme ThemeProvider::currentTheme(bool desktopPrefersDark) const {
  return brightnessFor(themeMode_, desktopPrefersDark) == Brightness::dark ? darkTheme()
                                                                           : lightTheme();
}

}  // namespace quorvel
