/*
 * Checks how the interface language is found: from the locale variables to a list of preferred
 * locales, from there through canonical language codes to one supported language, with "en" as the
 * fallback. An override set on AppLocale goes before the environment. Both the variables and the
 * override belong to the whole process, so the fixture clears them before each of its tests and
 * puts the variables back afterwards.
 */
#include "app/common/locale/app_locale.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/common/locale/language_codes.h"

namespace quorvel::testing {
namespace {

// Sets the locale variables of a case, restores them afterwards.
class LocaleEnvironmentTest : public ::testing::Test {
 protected:
  // These are the variables GLib consults for message languages, listed from the strongest to the
  // weakest.
  static constexpr const char* kVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};

  void SetUp() override {
    for (const char* name : kVariables) {
      // A variable that was not set gets no entry, which lets TearDown tell it from one set to an
      // empty text and unset it again.
      if (const char* value = g_getenv(name)) saved_[name] = value;
      g_unsetenv(name);
    }
    AppLocale::setLanguageOverride(std::nullopt);
  }
  void TearDown() override {
    for (const char* name : kVariables) {
      auto it = saved_.find(name);
      if (it == saved_.end()) {
        g_unsetenv(name);
      } else {
        g_setenv(name, it->second.c_str(), TRUE);
      }
    }
    AppLocale::setLanguageOverride(std::nullopt);
  }

  // Only the given variables are set.
  void environment(std::map<std::string, std::string> values) {
    // Clearing all four first keeps a variable of the previous row, such as a stronger LC_ALL,
    // from deciding the current one.
    for (const char* name : kVariables) g_unsetenv(name);
    for (const auto& [name, value] : values) g_setenv(name.c_str(), value.c_str(), TRUE);
  }

 private:
  std::map<std::string, std::string> saved_;
};

TEST(LanguageCodesTest, DeprecatedCodesBecomeTheirPreferredValue) {
  // The lookup is case-sensitive: "mo" becomes "ro", while "MO" comes back unchanged, as do codes
  // without a replacement and the empty text.
  const std::pair<const char*, const char*> cases[] = {
      {"in", "id"}, {"iw", "he"}, {"ji", "yi"},   {"jw", "jv"},   {"mo", "ro"}, {"tl", "tl"},
      {"en", "en"}, {"MO", "MO"}, {"drw", "prs"}, {"kzj", "dtp"}, {"", ""},     {"ro", "ro"},
  };
  for (auto [code, expected] : cases) EXPECT_EQ(canonicalLanguageCode(code), expected) << code;
}

TEST_F(LocaleEnvironmentTest, PreferredLocalesFollowGLibsOrderOfVariables) {
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> expected;
  };
  // Encoding and modifier are cut off, so "it_IT@euro" gives "it-IT". In a LANGUAGE list,
  // repeated, empty and malformed entries drop out and the case is mended: "::x:es_419:EN_us:C"
  // leaves "es-419" and "en-US". An empty LANGUAGE counts as unset, and LANG is used.
  const Case cases[] = {
      {{}, {}},
      {{{"LANG", "C.UTF-8"}}, {}},
      {{{"LANG", "POSIX"}}, {}},
      {{{"LANG", "fr_CA.UTF-8"}}, {"fr-CA"}},
      {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "it_IT@euro"}}, {"it-IT"}},
      {{{"LC_MESSAGES", "it_IT"}, {"LC_ALL", "es_ES.ISO-8859-1"}}, {"es-ES"}},
      {{{"LC_ALL", "es_ES"}, {"LANGUAGE", "ro_MD:fr:en_GB:fr"}}, {"ro-MD", "fr", "en-GB"}},
      {{{"LANGUAGE", ""}, {"LANG", "sr_RS@latin"}}, {"sr-RS"}},
      {{{"LANGUAGE", "::x:es_419:EN_us:C"}}, {"es-419", "en-US"}},
  };
  for (const auto& c : cases) {
    environment(c.env);
    EXPECT_EQ(systemPreferredLocales(), c.expected) << ::testing::PrintToString(c.env);
  }
}

TEST_F(LocaleEnvironmentTest, ResolveUsesTheOverrideThenTheFirstSystemLocale) {
  // Deprecated codes are replaced before the support check: "mo_MD" turns into the supported "ro",
  // but "iw_IL" into "he", which is not supported and falls back to "en".
  const std::pair<const char*, const char*> systemCases[] = {
      {"mo_MD.UTF-8", "ro"}, {"pt_BR.UTF-8", "en"}, {"fr_CA.UTF-8", "fr"}, {"iw_IL", "en"},
      {"C", "en"},           {"de_AT:fr", "de"},    {"pt_PT:de_DE", "en"},  // only the first
                                                                            // preferred locale
                                                                            // counts
  };
  for (auto [value, expected] : systemCases) {
    environment({{"LANGUAGE", value}});
    EXPECT_EQ(AppLocale::resolve(), expected) << value;
  }
  environment({});
  EXPECT_EQ(AppLocale::resolve(), "en");

  environment({{"LANG", "de_DE.UTF-8"}});
  AppLocale::setLanguageOverride("fr");
  EXPECT_EQ(AppLocale::resolve(), "fr");
  // The environment still says German, so dropping the override must bring "de" back.
  AppLocale::setLanguageOverride(std::nullopt);
  EXPECT_EQ(AppLocale::resolve(), "de");
}

TEST(AppLocaleTest, IsSupportedComparesExactly) {
  EXPECT_EQ(AppLocale::supportedLanguages(),
            (std::vector<std::string>{"en", "fr", "de", "it", "es", "ro"}));
  for (const char* code : {"en", "fr", "de", "it", "es", "ro"})
    EXPECT_TRUE(AppLocale::isSupported(code));
  // No folding, trimming or region stripping happens here, so callers must pass a bare lower-case
  // code.
  for (const char* code : {"EN", "en-US", "en_US", "pt", "mo", "", " de"}) {
    EXPECT_FALSE(AppLocale::isSupported(code)) << code;
  }
}

}  // namespace
}  // namespace quorvel::testing
