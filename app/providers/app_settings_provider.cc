/*
 * Holds user settings as fields in memory and mirrors them to a key-value preference store.
 * loadSettings fills the fields, passing stored numbers through range checks or the same
 * normalising functions the setters use, so a damaged entry cannot put an impossible value on
 * screen. Setters return nothing about the write: a failed one arrives later through the store's
 * signal, which the constructor forwards to this object's own.
 */
#include "app/providers/app_settings_provider.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/common/locale/app_locale.h"

namespace quorvel {
namespace {

// Keys of a settings sync that no longer exists.
constexpr std::array<std::string_view, 3> kObsoleteKeys{
    "settings_sync_updated_at", "settings_sync_synced_at", "settings_sync_version"};

// Must stay in descending order: normaliseLayoutBreakpoint takes the ends as its clamp bounds and
// lets the earlier entry win a tie.
constexpr std::array<double, 4> kLayoutBreakpoints{800, 700, 600, 500};

// The stored index when it lies in [0, count).
std::optional<int> storedIndex(const PreferenceStore& store, std::string_view key, int count) {
  // The range is tested before the narrowing cast, so a huge stored number cannot wrap into a
  // valid index.
  auto value = store.getInt(key);
  if (!value || *value < 0 || *value >= count) return std::nullopt;
  return static_cast<int>(*value);
}

// The cast to E is unchecked, so `count` has to equal the number of enumerators. Without a usable
// index the field keeps what it held, at start its member initialiser.
template <typename E>
void loadIndex(const PreferenceStore& store, std::string_view key, int count, E& field) {
  if (auto index = storedIndex(store, key, count)) field = static_cast<E>(*index);
}

void loadBool(const PreferenceStore& store, std::string_view key, bool& field) {
  if (auto value = store.getBool(key)) field = *value;
}

// The inverse of the cast in loadIndex: WeeklyReviewDay::friday is written as 2 and read back as
// friday. Reordering an enum therefore changes the meaning of settings already saved.
template <typename E>
int64_t indexOf(E member) {
  return static_cast<int64_t>(member);
}

}  // namespace

double AppSettingsProvider::normaliseLeftMenuWidth(double width) {
  // NaN would pass through std::clamp unchanged, since its comparisons with both bounds are false.
  if (!std::isfinite(width)) return kDefaultLeftMenuWidth;
  return std::clamp(width, kMinLeftMenuWidth, kMaxLeftMenuWidth);
}

double AppSettingsProvider::normaliseLayoutBreakpoint(double width) {
  if (!std::isfinite(width)) return kDefaultLayoutBreakpoint;
  // Clamping first keeps huge values from rounding into a tie between the ends.
  width = std::clamp(width, kLayoutBreakpoints.back(), kLayoutBreakpoints.front());
  double best = kLayoutBreakpoints.front();
  for (double candidate : kLayoutBreakpoints) {
    // The strict comparison keeps the larger breakpoint on a tie: 750 is 50 away from both 800 and
    // 700 and stays 800. For 640 the distances are 160, 60, 40 and 140, which gives 600.
    if (std::abs(width - candidate) < std::abs(width - best)) best = candidate;
  }
  return best;
}

std::string AppSettingsProvider::dateText(const DateTime& at) {
  // In the device's time zone, as every other local date here (the C library's may differ).
  return at.toDayString();
}

void AppSettingsProvider::loadThemeMode() {
  // Read as a variant because the key may hold either a name or an integer.
  auto value = store().get(kThemeModeKey);
  if (!value) return;
  if (const auto* text = std::get_if<std::string>(&*value)) {
    themeMode_ = appThemeModeFromName(*text);
  } else if (const auto* legacy = std::get_if<int64_t>(&*value)) {
    // Older installations stored a three-state index.
    constexpr std::array<AppThemeMode, 3> kLegacy{AppThemeMode::system, AppThemeMode::light,
                                                  AppThemeMode::dark};
    // A negative number must be turned away before the cast to size_t, which would make it a huge
    // index. A stored 1 gives light.
    if (*legacy >= 0 && *legacy < static_cast<int64_t>(kLegacy.size())) {
      themeMode_ = kLegacy[static_cast<size_t>(*legacy)];
    }
  }
}

void AppSettingsProvider::loadAppLanguage() {
  PreferenceStore& prefs = store();
  // Testing for the key separately means that an entry which yields no string is removed too, not
  // only an unsupported code.
  if (prefs.containsKey(kAppLanguageKey)) {
    auto code = prefs.getString(kAppLanguageKey);
    if (code && AppLocale::isSupported(*code)) {
      appLanguage_ = *code;
    } else {
      // Follow the system rather than keep a language the interface cannot show.
      prefs.remove(kAppLanguageKey);
    }
  }
  // Runs even when no language is stored; the override then receives an empty optional.
  AppLocale::setLanguageOverride(appLocale());
}

AppSettingsProvider::AppSettingsProvider(std::shared_ptr<PreferenceStore> store)
    : store_(std::move(store)) {
  // The lambda captures `this`, so the connection is kept for the destructor to cut.
  storeFailed_ = preferenceWriteFailed().connect([this] { writeFailed_.emit(); });
}

// Without this, a write failing after destruction would call into a dead object.
AppSettingsProvider::~AppSettingsProvider() { storeFailed_.disconnect(); }

void AppSettingsProvider::loadSettings() {
  PreferenceStore& prefs = store();
  loadThemeMode();
  loadIndex(prefs, kColorStyleKey, kColorStyleCount, colorStyle_);
  loadIndex(prefs, kEventsDefaultViewKey, kEventsDefaultViewCount, eventsDefaultView_);
  // Only the field is corrected: a stored 1000 loads as 600 while the store still holds 1000.
  if (auto width = prefs.getDouble(kDesktopLeftMenuWidthKey)) {
    desktopLeftMenuWidth_ = normaliseLeftMenuWidth(*width);
  }
  if (auto width = prefs.getDouble(kDesktopLayoutBreakpointKey)) {
    desktopLayoutBreakpoint_ = normaliseLayoutBreakpoint(*width);
  }
  if (auto localeId = prefs.getString(kDictationLocaleIdKey)) dictationLocaleId_ = *localeId;
  // Has to precede the notification below, so that listeners already find the language override in
  // place.
  loadAppLanguage();
  loadBool(prefs, kMinimizeToTrayKey, minimizeToTray_);
  loadBool(prefs, kLaunchAtStartupKey, launchAtStartup_);
  loadIndex(prefs, kAddButtonGestureKey, 2, addButtonGesture_);
  // 4 is the number of WeeklyReviewDay members; a member added later would be ignored on loading
  // until this grows.
  loadIndex(prefs, kWeeklyReviewDayKey, 4, weeklyReviewDay_);
  loadBool(prefs, kShowTodayOnFirstRunKey, showTodayOnFirstRun_);
  // Unlike the settings above, an absent entry overwrites the field, here with empty text.
  lastTodayShownDate_ = prefs.getString(kLastTodayShownDateKey).value_or("");
  if (auto millis = prefs.getInt(kLastWeeklyReviewAtKey)) {
    if (auto at = DateTime::tryFromMillisecondsSinceEpoch(*millis, false)) {
      lastWeeklyReviewAt_ = *at;
    }
  }
  if (auto index = storedIndex(prefs, kLastSelectedModuleKey, 5)) lastSelectedModule_ = *index;
  for (std::string_view key : kObsoleteKeys) prefs.remove(key);
  notifyListeners();
}

// These values repeat the member initialisers in the header, so a changed default must be changed
// in both places. Entries still in the store come back with the next loadSettings.
void AppSettingsProvider::resetToDefaults() {
  eventsDefaultView_ = EventsDefaultView::month;
  desktopLeftMenuWidth_ = kDefaultLeftMenuWidth;
  desktopLayoutBreakpoint_ = kDefaultLayoutBreakpoint;
  lastSelectedModule_ = 0;
  addButtonGesture_ = AddButtonGesture::addThenCapture;
  weeklyReviewDay_ = WeeklyReviewDay::sunday;
  dictationLocaleId_.reset();
  showTodayOnFirstRun_ = true;
  lastTodayShownDate_.clear();
  lastWeeklyReviewAt_.reset();
  notifyListeners();
}

void AppSettingsProvider::setThemeMode(AppThemeMode mode) {
  themeMode_ = mode;
  notifyListeners();
  // Writing the name replaces an index left by an older installation under the same key.
  store().setString(kThemeModeKey, std::string(name(mode)));
}

void AppSettingsProvider::setColorStyle(ColorStyle style) {
  colorStyle_ = style;
  notifyListeners();
  store().setInt(kColorStyleKey, indexOf(style));
}

void AppSettingsProvider::setEventsDefaultView(EventsDefaultView view) {
  eventsDefaultView_ = view;
  notifyListeners();
  store().setInt(kEventsDefaultViewKey, indexOf(view));
}

// Expects a normalised width, which makes the exact comparison reliable: with 600 kept, a request
// for 900 arrives as 600 and causes neither a notification nor a write.
void AppSettingsProvider::setWidth(double& kept, double width, std::string_view key) {
  if (width == kept) return;
  kept = width;
  notifyListeners();
  store().setDouble(key, width);
}

void AppSettingsProvider::setDesktopLeftMenuWidth(double width) {
  setWidth(desktopLeftMenuWidth_, normaliseLeftMenuWidth(width), kDesktopLeftMenuWidthKey);
}

void AppSettingsProvider::setDesktopLayoutBreakpoint(double width) {
  setWidth(desktopLayoutBreakpoint_, normaliseLayoutBreakpoint(width), kDesktopLayoutBreakpointKey);
}

void AppSettingsProvider::setLastSelectedModule(int index) {
  // Listeners are not notified of this change. loadSettings restores only indexes 0 to 4.
  if (index == lastSelectedModule_) return;
  lastSelectedModule_ = index;
  store().setInt(kLastSelectedModuleKey, index);
}

void AppSettingsProvider::setAddButtonGesture(AddButtonGesture gesture) {
  if (gesture == addButtonGesture_) return;
  addButtonGesture_ = gesture;
  notifyListeners();
  store().setInt(kAddButtonGestureKey, indexOf(gesture));
}

void AppSettingsProvider::setWeeklyReviewDay(WeeklyReviewDay day) {
  if (day == weeklyReviewDay_) return;
  weeklyReviewDay_ = day;
  notifyListeners();
  store().setInt(kWeeklyReviewDayKey, indexOf(day));
}

void AppSettingsProvider::setDictationLocaleId(std::optional<std::string> localeId) {
  if (localeId == dictationLocaleId_) return;
  dictationLocaleId_ = std::move(localeId);
  notifyListeners();
  // `localeId` has been moved from, so the member is read. No choice is stored as a missing key,
  // which loadSettings leaves as an empty field.
  if (dictationLocaleId_) {
    store().setString(kDictationLocaleIdKey, *dictationLocaleId_);
  } else {
    store().remove(kDictationLocaleIdKey);
  }
}

void AppSettingsProvider::setAppLanguage(std::optional<std::string> languageCode) {
  if (languageCode && !AppLocale::isSupported(*languageCode)) {
    throw UnsupportedLanguageError("languageCode", *languageCode);
  }
  if (languageCode == appLanguage_) return;
  appLanguage_ = std::move(languageCode);
  // Set before notifying, so listeners that look up texts while handling the change get the new
  // language.
  AppLocale::setLanguageOverride(appLocale());
  notifyListeners();
  if (appLanguage_) {
    store().setString(kAppLanguageKey, *appLanguage_);
  } else {
    store().remove(kAppLanguageKey);
  }
}

void AppSettingsProvider::setMinimizeToTray(bool value) {
  if (value == minimizeToTray_) return;
  minimizeToTray_ = value;
  notifyListeners();
  store().setBool(kMinimizeToTrayKey, value);
}

void AppSettingsProvider::setLaunchAtStartup(bool value) {
  if (value == launchAtStartup_) return;
  launchAtStartup_ = value;
  notifyListeners();
  store().setBool(kLaunchAtStartupKey, value);
}

void AppSettingsProvider::markTodayShown(const DateTime& now) {
  std::string text = dateText(now);
  // Tests for a different day, not a later one, so a clock set back to an earlier date also causes
  // a write.
  if (text == lastTodayShownDate_) return;
  lastTodayShownDate_ = text;
  store().setString(kLastTodayShownDateKey, std::move(text));
}

void AppSettingsProvider::markWeeklyReviewDone(const DateTime& at) {
  lastWeeklyReviewAt_ = at;
  notifyListeners();
  store().setInt(kLastWeeklyReviewAtKey, at.millisecondsSinceEpoch());
}

}  // namespace quorvel
