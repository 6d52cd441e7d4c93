// The stylesheets the application generates parse on a desktop whose locale writes a decimal
// comma, and a stylesheet that does not parse leaves a usable look and says why.
#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/bootstrap/formatting_locale.h"
#include "app/common/debug_log.h"
#include "app/common/locale/display_texts.h"
#include "app/defines/app_theme.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/shell/shell_style.h"
#include "tests/support/process_locale.h"
#include "tests/support/ui/ui_fixture.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::ui;

// Collects the debug log lines written during a test, so that a test can demand silence or read
// the reason for a fallback. The process locale is held for the fixture's whole life, so
// stylesheets are generated and parsed under it.
class MachineTextCss : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    ASSERT_EQ(locale_.problem(), "");
    // The line is a view that may end with the call, so a string is kept. The sink captures the
    // fixture, hence TearDown must put the previous one back before the fixture is destroyed.
    previousSink_ = setDebugLogSink([this](std::string_view line) { lines_.emplace_back(line); });
  }
  void TearDown() override {
    setDebugLogSink(previousSink_);
    UiTest::TearDown();
  }

  // GTK's own reason when the CSS does not parse, else empty.
  static std::string parseError(const std::string& css) {
    // gtkmm reports a parse failure by throwing. The provider is a fresh one that is attached to
    // no screen, so nothing on display changes.
    try {
      Gtk::CssProvider::create()->load_from_data(css);
      return {};
    } catch (const Glib::Error& error) {
      return error.what();
    }
  }

  ScopedProcessLocale locale_;
  std::vector<std::string> lines_;

 private:
  DebugLogSink previousSink_;
};

// Six modes, two colours and a light and a dark theme for each make 24 themes; with one theme
// sheet and two shell sheets apiece, 72 stylesheets are parsed.
TEST_F(MachineTextCss, EveryThemesStylesheetsParse) {
  const AppThemeMode modes[] = {AppThemeMode::system, AppThemeMode::light, AppThemeMode::dark,
                                AppThemeMode::black,  AppThemeMode::cream, AppThemeMode::midnight};
  const ThemeColor colors[] = {ThemeColor::blue, ThemeColor::grey};
  for (AppThemeMode mode : modes) {
    for (ThemeColor color : colors) {
      for (const AppTheme& theme : {lightThemeFor(mode, color), darkThemeFor(mode, color)}) {
        const std::string css = themeCss(theme);
        // Translucent colours are where a comma would show.
        ASSERT_NE(css.find("rgba("), std::string::npos);
        EXPECT_EQ(parseError(css), "") << static_cast<int>(mode);
        for (ColorStyle style : {ColorStyle::colored, ColorStyle::neutral}) {
          EXPECT_EQ(parseError(shellCss(theme, style)), "") << static_cast<int>(mode);
        }
      }
    }
  }
  // The theme the application starts with loads without a fallback.
  UiTheme::instance().setTheme(lightThemeFor(AppThemeMode::system, ThemeColor::blue));
  // The list covers everything logged since SetUp, so one line from anywhere fails the test.
  EXPECT_EQ(lines_, std::vector<std::string>{});
}

TEST_F(MachineTextCss, AStylesheetThatDoesNotParseFallsBackAndSaysWhy) {
  auto provider = Gtk::CssProvider::create();
  // With a decimal comma the opacity 0.380 turns into "0,380", which gives rgba() five numbers
  // instead of four.
  const std::string broken = "label { color: rgba(1,2,3,0,380); }";
  EXPECT_FALSE(loadCssOrFallback(provider, broken, "", "the test stylesheet"));
  ASSERT_EQ(lines_.size(), 1u);
  // Searching backwards from position 0 can match at the very start alone, so this is a test for a
  // prefix.
  EXPECT_EQ(lines_[0].rfind("Quorvel: the test stylesheet did not load (", 0), 0u) << lines_[0];
  EXPECT_NE(lines_[0].find("showing the default look"), std::string::npos) << lines_[0];
  // The provider writes out the rules it holds; with an empty fallback none of the broken sheet
  // may be left.
  EXPECT_EQ(provider->to_string().raw().find("color"), std::string::npos);

  const std::string previous = "label { color: rgb(1,2,3); }";
  EXPECT_TRUE(loadCssOrFallback(provider, previous, "", "the test stylesheet"));
  // Loading new data clears what a GTK provider held, so the previous sheet has to be loaded again
  // to be found below.
  EXPECT_FALSE(loadCssOrFallback(provider, broken, previous, "the test stylesheet"));
  EXPECT_NE(provider->to_string().raw().find("rgb(1,2,3)"), std::string::npos);
  EXPECT_NE(lines_.back().find("keeping the previous look"), std::string::npos) << lines_.back();
}

TEST_F(MachineTextCss, FileSizesFollowTheInterfaceLanguageNotTheProcessLocale) {
  const std::string previous = formattingLocale();
  const std::pair<const char*, const char*> cases[] = {
      {"en", "1.5 KB"}, {"de", "1,5 KB"}, {"fr", "1,5 KB"}, {"ro", "1,5 KB"}};
  for (const auto& [language, text] : cases) {
    setFormattingLocale(language);
    // 1536 is 1.5 times 1024, so the separator shows; 1023 is one short of a kilobyte and stays in
    // bytes without one.
    EXPECT_EQ(formatFileBytes(1536), text) << language;
    EXPECT_EQ(formatFileBytes(1023), "1023 B");
  }
  setFormattingLocale(previous);
}

}  // namespace
}  // namespace quorvel::testing
