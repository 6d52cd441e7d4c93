#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/common/state/change_notifier.h"
#include "app/common/time/date_time.h"
#include "app/defines/app_theme_mode.h"
#include "app/defines/color_style.h"
#include "app/models/events_default_view.h"
#include "app/services/preferences/preference_store.h"

namespace quorvel {

// The day the weekly review is offered; `never` turns the offer off. Stored as index.
enum class WeeklyReviewDay { sunday, saturday, friday, never };

// Preference keys of the settings.
inline constexpr std::string_view kThemeModeKey = "theme_mode";
inline constexpr std::string_view kColorStyleKey = "color_style";
inline constexpr std::string_view kEventsDefaultViewKey = "events_default_view";
inline constexpr std::string_view kDesktopLeftMenuWidthKey = "desktop_left_menu_width";
inline constexpr std::string_view kDesktopLayoutBreakpointKey = "desktop_layout_breakpoint";
inline constexpr std::string_view kLastSelectedModuleKey = "last_selected_module";
inline constexpr std::string_view kAddButtonGestureKey = "add_button_gesture";
inline constexpr std::string_view kWeeklyReviewDayKey = "weekly_review_day";
inline constexpr std::string_view kShowTodayOnFirstRunKey = "show_today_on_first_run";
inline constexpr std::string_view kLastTodayShownDateKey = "last_today_shown_date";
inline constexpr std::string_view kLastWeeklyReviewAtKey = "last_weekly_review_at";
inline constexpr std::string_view kDictationLocaleIdKey = "dictation_locale_id";
inline constexpr std::string_view kMinimizeToTrayKey = "desktop_minimize_to_tray";
inline constexpr std::string_view kLaunchAtStartupKey = "desktop_launch_at_startup";
inline constexpr std::string_view kAppLanguageKey = "app_language";

// Every user setting that belongs to no module's data, kept in the preference store. One instance
// for the life of the process; used on the UI thread only. Setters change memory (and notify where
// they do) before they write, so screens follow at once.
class AppSettingsProvider : public ChangeNotifier {
 public:
  static constexpr double kDefaultLeftMenuWidth = 230;
  static constexpr double kMinLeftMenuWidth = 180;
  static constexpr double kMaxLeftMenuWidth = 600;
  static constexpr double kDefaultLayoutBreakpoint = 800;

  // Uses the process-wide preference store, looked up on every operation.
  AppSettingsProvider() : AppSettingsProvider(nullptr) {}
  explicit AppSettingsProvider(std::shared_ptr<PreferenceStore> store);
  ~AppSettingsProvider() override;

  // Emitted when a setting could not be written: it holds for this run but will not be kept.
  sigc::signal<void()>& signalWriteFailed() { return writeFailed_; }

  AppThemeMode themeMode() const { return themeMode_; }
  ColorStyle colorStyle() const { return colorStyle_; }
  EventsDefaultView eventsDefaultView() const { return eventsDefaultView_; }
  double desktopLeftMenuWidth() const { return desktopLeftMenuWidth_; }
  double desktopLayoutBreakpoint() const { return desktopLayoutBreakpoint_; }
  int lastSelectedModule() const { return lastSelectedModule_; }
  AddButtonGesture addButtonGesture() const { return addButtonGesture_; }
  WeeklyReviewDay weeklyReviewDay() const { return weeklyReviewDay_; }
  bool showTodayOnFirstRun() const { return showTodayOnFirstRun_; }
  const std::string& lastTodayShownDate() const { return lastTodayShownDate_; }
  const std::optional<DateTime>& lastWeeklyReviewAt() const { return lastWeeklyReviewAt_; }
  const std::optional<std::string>& dictationLocaleId() const { return dictationLocaleId_; }
  bool minimizeToTray() const { return minimizeToTray_; }
  bool launchAtStartup() const { return launchAtStartup_; }
  const std::optional<std::string>& appLanguage() const { return appLanguage_; }
  // The chosen language as a locale of the language alone; none when the system is followed.
  std::optional<std::string> appLocale() const { return appLanguage_; }

  // Reads every setting once, keeping in-range values; removes an unsupported language and the
  // obsolete keys; sets the language override; notifies once.
  void loadSettings();
  // Everything back to its default except theme mode, colour style, language, tray and autostart;
  // writes nothing.
  void resetToDefaults();

  void setThemeMode(AppThemeMode mode);
  void setColorStyle(ColorStyle style);
  void setEventsDefaultView(EventsDefaultView view);
  void setDesktopLeftMenuWidth(double width);
  void setDesktopLayoutBreakpoint(double width);
  void setLastSelectedModule(int index);
  void setAddButtonGesture(AddButtonGesture gesture);
  void setWeeklyReviewDay(WeeklyReviewDay day);
  void setDictationLocaleId(std::optional<std::string> localeId);
  // Throws UnsupportedLanguageError ("languageCode", "not supported") for a code AppLocale does
  // not support, changing nothing.
  void setAppLanguage(std::optional<std::string> languageCode);
  void setMinimizeToTray(bool value);
  void setLaunchAtStartup(bool value);
  // Given the local current time; writes once per day and does not notify.
  void markTodayShown(const DateTime& now);
  void markWeeklyReviewDone(const DateTime& at);

  // Not finite gives 230; otherwise clamped to 180..600.
  static double normaliseLeftMenuWidth(double width);
  // Not finite gives 800; otherwise the nearest of 800, 700, 600, 500 (the larger on a tie).
  static double normaliseLayoutBreakpoint(double width);
  // "YYYY-MM-DD" of the date-time's own calendar date (local, or UTC for a UTC date-time).
  static std::string dateText(const DateTime& at);

 private:
  PreferenceStore& store() const { return store_ ? *store_ : preferenceStore(); }
  void loadThemeMode();
  void loadAppLanguage();
  // Keeps, announces and stores a new width; nothing when it is the width kept.
  void setWidth(double& kept, double width, std::string_view key);

  std::shared_ptr<PreferenceStore> store_;
  AppThemeMode themeMode_ = AppThemeMode::system;
  ColorStyle colorStyle_ = ColorStyle::colored;
  EventsDefaultView eventsDefaultView_ = EventsDefaultView::month;
  double desktopLeftMenuWidth_ = kDefaultLeftMenuWidth;
  double desktopLayoutBreakpoint_ = kDefaultLayoutBreakpoint;
  int lastSelectedModule_ = 0;
  AddButtonGesture addButtonGesture_ = AddButtonGesture::addThenCapture;
  WeeklyReviewDay weeklyReviewDay_ = WeeklyReviewDay::sunday;
  bool showTodayOnFirstRun_ = true;
  std::string lastTodayShownDate_;
  std::optional<DateTime> lastWeeklyReviewAt_;
  std::optional<std::string> dictationLocaleId_;
  bool minimizeToTray_ = true;
  bool launchAtStartup_ = false;
  std::optional<std::string> appLanguage_;
  sigc::signal<void()> writeFailed_;
  sigc::connection storeFailed_;
};

}  // namespace quorvel
