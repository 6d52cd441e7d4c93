/*
 * Checks how the settings provider turns stored preferences into usable values, and which of its
 * setters write, notify or do neither. Most tests call the fixture's loaded(), which fills an
 * in-memory store, loads a provider from it and then zeroes the counters of writes and
 * notifications, so the numbers expected later come from the test's own calls. The language
 * override lives in AppLocale rather than in the provider, so the fixture clears it around the
 * test. The last test uses a file store on a path that cannot be written and turns the main loop
 * by hand to receive the failure signal.
 */
#include "app/providers/app_settings_provider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>

#include "app/common/locale/app_locale.h"
#include "app/services/preferences/file_preference_store.h"
#include "tests/support/main_loop.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

// Counts the changes that would reach the disk.
class CountingStore : public MemoryPreferenceStore {
 public:
  using MemoryPreferenceStore::MemoryPreferenceStore;
  // Public, because the tests read it and the fixture sets it back to 0 after a load.
  int writes = 0;

 protected:
  // Does nothing but count, so a setter that skips its write shows up as an unchanged number.
  void changed() override { ++writes; }
};

class AppSettingsProviderTest : public ::testing::Test {
 protected:
  // An override left by an earlier test would change what the next one sees, so it is lifted on
  // both sides of a test.
  void SetUp() override { AppLocale::setLanguageOverride(std::nullopt); }
  void TearDown() override { AppLocale::setLanguageOverride(std::nullopt); }

  // A provider over a store holding the given values, loaded.
  AppSettingsProvider& loaded(std::map<std::string, PreferenceValue, std::less<>> values) {
    // The fixture keeps its own hold on the store, so a test can look behind the provider at what
    // was written.
    store_ = std::make_shared<CountingStore>(std::move(values));
    settings_ = std::make_unique<AppSettingsProvider>(store_);
    // Attached before the load, so the load's own notification is counted too and has to be wiped
    // below.
    settings_->addListener([this] { ++notifications_; });
    settings_->loadSettings();
    notifications_ = 0;
    store_->writes = 0;
    // The reference is good until the next loaded() call, which replaces both the store and the
    // provider.
    return *settings_;
  }

  std::shared_ptr<CountingStore> store_;
  std::unique_ptr<AppSettingsProvider> settings_;
  int notifications_ = 0;
};

// The values that an empty store and a reset have in common. Theme, colour, language, tray and
// start-up are not among them, because resetToDefaults() leaves those as they are; the empty-store
// test checks them itself.
void expectDefaults(const AppSettingsProvider& s) {
  EXPECT_EQ(s.eventsDefaultView(), EventsDefaultView::month);
  EXPECT_EQ(s.desktopLeftMenuWidth(), 230);
  EXPECT_EQ(s.desktopLayoutBreakpoint(), 800);
  EXPECT_EQ(s.lastSelectedModule(), 0);
  EXPECT_EQ(s.addButtonGesture(), AddButtonGesture::addThenCapture);
  EXPECT_EQ(s.weeklyReviewDay(), WeeklyReviewDay::sunday);
  EXPECT_TRUE(s.showTodayOnFirstRun());
  EXPECT_EQ(s.lastTodayShownDate(), "");
  EXPECT_EQ(s.lastWeeklyReviewAt(), std::nullopt);
  EXPECT_EQ(s.dictationLocaleId(), std::nullopt);
}

TEST_F(AppSettingsProviderTest, EmptyStoreGivesTheDefaults) {
  auto& s = loaded({});
  expectDefaults(s);
  EXPECT_EQ(s.themeMode(), AppThemeMode::system);
  EXPECT_EQ(s.colorStyle(), ColorStyle::colored);
  EXPECT_TRUE(s.minimizeToTray());
  EXPECT_FALSE(s.launchAtStartup());
  EXPECT_EQ(s.appLanguage(), std::nullopt);
  EXPECT_EQ(s.appLocale(), std::nullopt);
  EXPECT_EQ(AppLocale::languageOverride(), std::nullopt);
  EXPECT_EQ(store_->writes, 0);
}

// A row of the table below: the stored values and the check to run on a provider loaded from them.
// The name appears in the output of a failed expectation.
struct LoadCase {
  const char* name;
  std::map<std::string, PreferenceValue, std::less<>> stored;
  std::function<void(const AppSettingsProvider&)> check;
};

TEST_F(AppSettingsProviderTest, StoredValuesAreNormalisedOnLoad) {
  // NaN compares false with any bound, so a plain clamp would let it through. An infinity would
  // clamp to a limit, yet the expected result is the default: -inf gives a menu width of 230, not
  // 180.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  using S = const AppSettingsProvider&;
  // The stored type matters as well as the value. A whole number inside the known range selects an
  // entry, and one outside it (colour 10 or -1, module 5) gives the default. Widths differ: a
  // finite one is pulled to the nearest limit, so 1000 gives 600 and 100 gives 180, and an integer
  // 300 is accepted like a double. Text under a flag's key is ignored, so "false" leaves the tray
  // flag at true.
  const LoadCase cases[] = {
      {"theme text with blanks",
       {{"theme_mode", std::string(" Dark \t")}},
       [](S s) { EXPECT_EQ(s.themeMode(), AppThemeMode::dark); }},
      {"theme text unknown",
       {{"theme_mode", std::string("sepia")}},
       [](S s) { EXPECT_EQ(s.themeMode(), AppThemeMode::system); }},
      {"theme legacy 2",
       {{"theme_mode", int64_t{2}}},
       [](S s) { EXPECT_EQ(s.themeMode(), AppThemeMode::dark); }},
      {"theme legacy 3",
       {{"theme_mode", int64_t{3}}},
       [](S s) { EXPECT_EQ(s.themeMode(), AppThemeMode::system); }},
      {"theme as flag",
       {{"theme_mode", true}},
       [](S s) { EXPECT_EQ(s.themeMode(), AppThemeMode::system); }},
      {"colour style 5",
       {{"color_style", int64_t{5}}},
       [](S s) { EXPECT_EQ(s.colorStyle(), ColorStyle::red); }},
      {"colour style 10",
       {{"color_style", int64_t{10}}},
       [](S s) { EXPECT_EQ(s.colorStyle(), ColorStyle::colored); }},
      {"colour style -1",
       {{"color_style", int64_t{-1}}},
       [](S s) { EXPECT_EQ(s.colorStyle(), ColorStyle::colored); }},
      {"events view 0",
       {{"events_default_view", int64_t{0}}},
       [](S s) { EXPECT_EQ(s.eventsDefaultView(), EventsDefaultView::day); }},
      {"events view 3",
       {{"events_default_view", int64_t{3}}},
       [](S s) { EXPECT_EQ(s.eventsDefaultView(), EventsDefaultView::month); }},
      {"module 4",
       {{"last_selected_module", int64_t{4}}},
       [](S s) { EXPECT_EQ(s.lastSelectedModule(), 4); }},
      {"module 5",
       {{"last_selected_module", int64_t{5}}},
       [](S s) { EXPECT_EQ(s.lastSelectedModule(), 0); }},
      {"review day 3",
       {{"weekly_review_day", int64_t{3}}},
       [](S s) { EXPECT_EQ(s.weeklyReviewDay(), WeeklyReviewDay::never); }},
      {"review day 4",
       {{"weekly_review_day", int64_t{4}}},
       [](S s) { EXPECT_EQ(s.weeklyReviewDay(), WeeklyReviewDay::sunday); }},
      {"gesture 1",
       {{"add_button_gesture", int64_t{1}}},
       [](S s) { EXPECT_EQ(s.addButtonGesture(), AddButtonGesture::captureThenAdd); }},
      {"gesture 2",
       {{"add_button_gesture", int64_t{2}}},
       [](S s) { EXPECT_EQ(s.addButtonGesture(), AddButtonGesture::addThenCapture); }},
      {"menu width NaN",
       {{"desktop_left_menu_width", nan}},
       [](S s) { EXPECT_EQ(s.desktopLeftMenuWidth(), 230); }},
      {"menu width -inf",
       {{"desktop_left_menu_width", -inf}},
       [](S s) { EXPECT_EQ(s.desktopLeftMenuWidth(), 230); }},
      {"menu width 1000",
       {{"desktop_left_menu_width", 1000.0}},
       [](S s) { EXPECT_EQ(s.desktopLeftMenuWidth(), 600); }},
      {"menu width 100",
       {{"desktop_left_menu_width", 100.0}},
       [](S s) { EXPECT_EQ(s.desktopLeftMenuWidth(), 180); }},
      {"menu width whole number",
       {{"desktop_left_menu_width", int64_t{300}}},
       [](S s) { EXPECT_EQ(s.desktopLeftMenuWidth(), 300); }},
      {"breakpoint 725",
       {{"desktop_layout_breakpoint", 725.0}},
       [](S s) { EXPECT_EQ(s.desktopLayoutBreakpoint(), 700); }},
      {"breakpoint infinite",
       {{"desktop_layout_breakpoint", inf}},
       [](S s) { EXPECT_EQ(s.desktopLayoutBreakpoint(), 800); }},
      {"flags",
       {{"desktop_minimize_to_tray", false},
        {"desktop_launch_at_startup", true},
        {"show_today_on_first_run", false}},
       [](S s) {
         // The three flags are stored as the opposite of their defaults (true, false, true), so a
         // key that was not read would show.
         EXPECT_FALSE(s.minimizeToTray());
         EXPECT_TRUE(s.launchAtStartup());
         EXPECT_FALSE(s.showTodayOnFirstRun());
       }},
      {"flag stored as text",
       {{"desktop_minimize_to_tray", std::string("false")}},
       [](S s) { EXPECT_TRUE(s.minimizeToTray()); }},
      {"texts",
       {{"last_today_shown_date", std::string("2026-12-14")},
        {"dictation_locale_id", std::string("de_DE")}},
       [](S s) {
         EXPECT_EQ(s.lastTodayShownDate(), "2026-12-14");
         EXPECT_EQ(s.dictationLocaleId(), "de_DE");
       }},
      {"weekly review",
       {{"last_weekly_review_at", int64_t{1'765'000'000'123}}},
       [](S s) {
         // Stops this check when there is no value, before the lines below dereference it.
         ASSERT_TRUE(s.lastWeeklyReviewAt());
         EXPECT_EQ(s.lastWeeklyReviewAt()->millisecondsSinceEpoch(), 1'765'000'000'123);
         // The stored number of milliseconds names no zone; the provider hands it out as local
         // time.
         EXPECT_FALSE(s.lastWeeklyReviewAt()->isUtc());
       }},
      {"weekly review out of range",
       {{"last_weekly_review_at", INT64_MAX}},
       [](S s) { EXPECT_EQ(s.lastWeeklyReviewAt(), std::nullopt); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds a new store and provider for the row, so nothing carries over from the one before.
    c.check(loaded(c.stored));
  }
}

TEST_F(AppSettingsProviderTest, LayoutBreakpointSnapsToTheNearestWidth) {
  // The widths to snap to are 500, 600, 700 and 800, and a tie goes up: 750 gives 800. The last
  // pair is the awkward one. As doubles, the distances from -1e308 to 500 and to 800 are equal, so
  // a search for the smallest distance with ties going up would end at 800, while 500 is expected.
  const std::pair<double, double> cases[] = {{750, 800}, {725, 700},  {650, 700}, {550, 600},
                                             {450, 500}, {1200, 800}, {300, 500}, {-1e308, 500}};
  for (auto [given, expected] : cases) {
    EXPECT_EQ(AppSettingsProvider::normaliseLayoutBreakpoint(given), expected) << given;
  }
}

TEST_F(AppSettingsProviderTest, LoadRemovesUnsupportedLanguageAndObsoleteKeys) {
  auto& s = loaded({{"app_language", std::string("pt")},
                    {"settings_sync_version", int64_t{3}},
                    {"settings_sync_synced_at", std::string("x")},
                    {"unrelated", true}});
  // An unsupported code is dropped from memory and its key from the store, along with the two
  // obsolete keys. A key the provider does not know stays.
  EXPECT_EQ(s.appLanguage(), std::nullopt);
  EXPECT_EQ(store_->keys(), std::set<std::string>{"unrelated"});

  // Replaces the provider behind s, which must not be used from here on.
  auto& french = loaded({{"app_language", std::string("fr")}});
  EXPECT_EQ(french.appLocale(), "fr");
  // Loading a supported language also sets the override, without a call to setAppLanguage().
  EXPECT_EQ(AppLocale::languageOverride(), "fr");
}

TEST_F(AppSettingsProviderTest, LoadNotifiesOnce) {
  // Built by hand because loaded() zeroes the counter after the load, which is the very
  // notification to be counted here.
  store_ = std::make_shared<CountingStore>();
  AppSettingsProvider s(store_);
  s.addListener([this] { ++notifications_; });
  s.loadSettings();
  EXPECT_EQ(notifications_, 1);
}

TEST_F(AppSettingsProviderTest, SetAppLanguageValidatesAndWritesOnlyChanges) {
  auto& s = loaded({});
  // A try block instead of EXPECT_THROW, so that the fields of the error can be examined.
  try {
    s.setAppLanguage("pt");
    FAIL() << "accepted an unsupported language";
  } catch (const UnsupportedLanguageError& error) {
    EXPECT_EQ(error.argumentName(), "languageCode");
    EXPECT_EQ(error.invalidValue(), "pt");
    EXPECT_NE(std::string(error.what()).find("not supported"), std::string::npos);
  }
  // Codes are compared with their case: "fr" is supported, "FR" is not. The refusal can be caught
  // as std::invalid_argument too.
  EXPECT_THROW(s.setAppLanguage("FR"), std::invalid_argument);
  // A refused code leaves the provider, its listeners and the store untouched.
  EXPECT_EQ(s.appLanguage(), std::nullopt);
  EXPECT_EQ(notifications_, 0);
  EXPECT_EQ(store_->writes, 0);

  // The override is set before listeners hear of the change.
  std::optional<std::string> seenByListener;
  s.addListener([&] { seenByListener = AppLocale::languageOverride(); });
  s.setAppLanguage("de");
  EXPECT_EQ(seenByListener, "de");
  EXPECT_EQ(store_->getString("app_language"), "de");
  // Setting the language already held neither notifies nor writes, so both counts stay at 1.
  s.setAppLanguage("de");
  EXPECT_EQ(notifications_, 1);
  EXPECT_EQ(store_->writes, 1);

  // No language means no key in the store, not an empty text, and the override goes with it.
  s.setAppLanguage(std::nullopt);
  EXPECT_FALSE(store_->containsKey("app_language"));
  EXPECT_EQ(AppLocale::languageOverride(), std::nullopt);
}

TEST_F(AppSettingsProviderTest, SettersNotifyAndWriteAsTheirRowsSay) {
  auto& s = loaded({});
  s.setDesktopLayoutBreakpoint(810);  // snaps to the 800 already held
  s.setDesktopLeftMenuWidth(50);      // clamps to 180
  // Only the width counts. The breakpoint is compared after snapping, finds itself unchanged and
  // is not stored either.
  EXPECT_EQ(notifications_, 1);
  EXPECT_EQ(store_->getDouble("desktop_layout_breakpoint"), std::nullopt);
  EXPECT_EQ(store_->getDouble("desktop_left_menu_width"), 180);

  s.setThemeMode(AppThemeMode::system);  // unchanged, written anyway
  EXPECT_EQ(store_->getString("theme_mode"), "system");
  s.setColorStyle(ColorStyle::teal);
  // Enumerations are stored by position, the same numbers the load cases above read back.
  EXPECT_EQ(store_->getInt("color_style"), 8);
  s.setEventsDefaultView(EventsDefaultView::week);
  EXPECT_EQ(store_->getInt("events_default_view"), 1);
  // One for the width, then one each for theme, colour and view. The theme notified although it
  // was already system.
  EXPECT_EQ(notifications_, 4);

  s.setLastSelectedModule(3);  // silent
  EXPECT_EQ(notifications_, 4);
  EXPECT_EQ(store_->getInt("last_selected_module"), 3);

  int writes = store_->writes;
  // These five are given what they already hold, and unlike the theme they then skip both the
  // write and the notification.
  s.setWeeklyReviewDay(WeeklyReviewDay::sunday);
  s.setAddButtonGesture(AddButtonGesture::addThenCapture);
  s.setMinimizeToTray(true);
  s.setLaunchAtStartup(false);
  s.setDictationLocaleId(std::nullopt);
  EXPECT_EQ(store_->writes, writes);
  EXPECT_EQ(notifications_, 4);

  s.setWeeklyReviewDay(WeeklyReviewDay::friday);
  s.setAddButtonGesture(AddButtonGesture::captureThenAdd);
  s.setMinimizeToTray(false);
  s.setLaunchAtStartup(true);
  s.setDictationLocaleId("en_GB");
  // The 4 from before plus one for each of the five real changes.
  EXPECT_EQ(notifications_, 9);
  EXPECT_EQ(store_->getInt("weekly_review_day"), 2);
  EXPECT_EQ(store_->getInt("add_button_gesture"), 1);
  EXPECT_EQ(store_->getBool("desktop_minimize_to_tray"), false);
  EXPECT_EQ(store_->getBool("desktop_launch_at_startup"), true);
  EXPECT_EQ(store_->getString("dictation_locale_id"), "en_GB");
  s.setDictationLocaleId(std::nullopt);
  EXPECT_FALSE(store_->containsKey("dictation_locale_id"));

  auto at = DateTime::fromMillisecondsSinceEpoch(1'765'000'000'000);
  s.markWeeklyReviewDone(at);
  s.markWeeklyReviewDone(at);
  // The 9 so far, one for clearing the dictation locale and two for the review: marking the same
  // moment again notifies again.
  EXPECT_EQ(notifications_, 12);
  EXPECT_EQ(store_->getInt("last_weekly_review_at"), 1'765'000'000'000);
}

TEST_F(AppSettingsProviderTest, TodayIsMarkedOncePerDayWithoutNotifying) {
  auto& s = loaded({});
  // 0999-06-15 12:00 UTC
  auto noon = DateTime::fromMillisecondsSinceEpoch(-30'627'460'800'000, true);
  // The second call is one hour later, at 13:00 of the same day. The dates match as text, so
  // nothing is written again and the count stays at 1.
  s.markTodayShown(noon);
  s.markTodayShown(DateTime::fromMillisecondsSinceEpoch(-30'627'460'800'000 + 3'600'000, true));
  // The year is padded to four digits, so 999 becomes "0999".
  EXPECT_EQ(s.lastTodayShownDate(), "0999-06-15");
  EXPECT_EQ(store_->getString("last_today_shown_date"), "0999-06-15");
  EXPECT_EQ(store_->writes, 1);
  EXPECT_EQ(notifications_, 0);

  // One microsecond before the epoch is still the last day of 1969.
  EXPECT_EQ(AppSettingsProvider::dateText(DateTime::fromMicrosecondsSinceEpoch(-1, true)),
            "1969-12-31");
}

TEST_F(AppSettingsProviderTest, ResetKeepsDeviceChoicesAndWritesNothing) {
  auto& s = loaded({});
  // Moves the settings away from their defaults first, so that afterwards a kept value can be told
  // from a reset one.
  s.setThemeMode(AppThemeMode::dark);
  s.setColorStyle(ColorStyle::red);
  s.setAppLanguage("fr");
  s.setMinimizeToTray(false);
  s.setLaunchAtStartup(true);
  s.setEventsDefaultView(EventsDefaultView::day);
  s.setDesktopLeftMenuWidth(400);
  s.setDesktopLayoutBreakpoint(600);
  s.setLastSelectedModule(2);
  s.setAddButtonGesture(AddButtonGesture::captureThenAdd);
  s.setWeeklyReviewDay(WeeklyReviewDay::never);
  s.setDictationLocaleId("fr_FR");
  s.markTodayShown(DateTime::fromMillisecondsSinceEpoch(0, true));
  s.markWeeklyReviewDone(DateTime::fromMillisecondsSinceEpoch(0));
  // Taken after the setters above, so the differences below belong to the reset alone.
  int writes = store_->writes;
  int notifications = notifications_;

  s.resetToDefaults();
  expectDefaults(s);
  EXPECT_EQ(s.themeMode(), AppThemeMode::dark);
  EXPECT_EQ(s.colorStyle(), ColorStyle::red);
  EXPECT_EQ(s.appLanguage(), "fr");
  EXPECT_EQ(AppLocale::languageOverride(), "fr");
  EXPECT_FALSE(s.minimizeToTray());
  EXPECT_TRUE(s.launchAtStartup());
  // The reset happens in memory only. The store still holds the width of 400, for example, and a
  // later load would bring it back.
  EXPECT_EQ(store_->writes, writes);
  // One notification for the whole reset, not one per setting.
  EXPECT_EQ(notifications_, notifications + 1);
}

// Needs a real directory and no counting store, hence a fixture apart from the one above.
class SettingsWriteFailureTest : public TempDirTest {};

TEST_F(SettingsWriteFailureTest, AFailedWriteIsSignalledOncePerRunOfFailures) {
  // The file's folder cannot be made: a plain file stands where it should be.
  const auto blocker = tempPath() / "blocker";
  { std::ofstream(blocker) << "x"; }
  auto store = std::make_shared<FilePreferenceStore>(blocker / "preferences.json");
  AppSettingsProvider settings(store);
  int failures = 0;
  settings.signalWriteFailed().connect([&] { ++failures; });

  settings.setThemeMode(AppThemeMode::dark);
  // The write is tried here and fails. The main loop is turned before counting, so that a signal
  // waiting there is delivered.
  EXPECT_FALSE(store->flush());
  drainMainLoop();
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(settings.themeMode(), AppThemeMode::dark);  // holds for this run

  settings.setColorStyle(ColorStyle::red);
  EXPECT_FALSE(store->flush());
  drainMainLoop();
  EXPECT_EQ(failures, 1);  // the same run of failures

  // Once writing works again, a later failure is a new run.
  std::filesystem::remove(blocker);
  // With the plain file gone the folder can be made. The successful write ends the run of
  // failures, so the next one is signalled again.
  settings.setColorStyle(ColorStyle::blue);
  EXPECT_TRUE(store->flush());
  // The path is now a folder with the preferences file in it, which a plain remove() would refuse
  // to delete.
  std::filesystem::remove_all(blocker);
  { std::ofstream(blocker) << "x"; }
  settings.setColorStyle(ColorStyle::green);
  EXPECT_FALSE(store->flush());
  drainMainLoop();
  EXPECT_EQ(failures, 2);
}

}  // namespace
}  // namespace quorvel::testing
