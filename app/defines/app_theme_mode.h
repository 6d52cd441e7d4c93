#pragma once

#include <array>
#include <string_view>

namespace quorvel {

// The theme modes the user can pick, in index order; stored by name.
enum class AppThemeMode { system, light, dark, black, cream, midnight };

inline constexpr std::array<AppThemeMode, 6> kAppThemeModes{
    AppThemeMode::system, AppThemeMode::light, AppThemeMode::dark,
    AppThemeMode::black,  AppThemeMode::cream, AppThemeMode::midnight};

// "system", "light", "dark", "black", "cream", "midnight".
std::string_view name(AppThemeMode mode);

// Trimmed and lower-cased, matched against the member names; `system` when none matches.
AppThemeMode appThemeModeFromName(std::string_view text);

}  // namespace quorvel
