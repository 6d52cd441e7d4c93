/*
 * Converts theme modes to their text names and back; reading compares against name(), so both
 * directions share one list.
 */
#include "app/defines/app_theme_mode.h"

#include <string>

#include "app/common/text/key_text.h"

namespace quorvel {

std::string_view name(AppThemeMode mode) {
  switch (mode) {
    case AppThemeMode::system:
      return "system";
    case AppThemeMode::light:
      return "light";
    case AppThemeMode::dark:
      return "dark";
    case AppThemeMode::black:
      return "black";
    case AppThemeMode::cream:
      return "cream";
    case AppThemeMode::midnight:
      return "midnight";
  }
  return "system";
}

AppThemeMode appThemeModeFromName(std::string_view text) {
  std::string key = normaliseKeyText(text);
  // Both sides must match exactly after this step, so the names above have to be in normalised
  // form.
  for (AppThemeMode mode : kAppThemeModes) {
    if (key == name(mode)) return mode;
  }
  return AppThemeMode::system;
}

}  // namespace quorvel
