/*
 * Checks the typography of the application's real translation catalog, read from the source tree.
 * The catalog of one language is flattened into a list of texts, each with its place, its plural
 * form and the placeholder that chose the form, and each test walks that list for the languages
 * whose rule it checks. Texts are UTF-8 and are searched by bytes, so the helpers compare whole
 * byte sequences and not single characters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;

// One displayed text, cut loose from the nesting of the JSON. The count and the form are either
// both set or both empty.
struct Text {
  std::string where;  // "<area file> <key>[.<count>].<form>]"
  std::string value;
  std::string count;  // the placeholder of the count that chose the form; empty for plain texts
  std::string form;   // "zero", "one", "few" or "other"; empty for plain texts
};

// A file that is missing or empty gives an empty string, which the parser rejects with an
// exception, so a wrong path fails the test and does not pass as a catalog without texts.
nlohmann::json readJson(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  return nlohmann::json::parse(content.str());
}

// Every text of one language of the real catalog, plural forms and the forms of further counts
// included.
std::vector<Text> textsOf(const std::string& language) {
  std::vector<Text> texts;
  fs::path root = fs::path(QUORVEL_SOURCE_DIR) / "app/l10n/catalog";
  nlohmann::json parameters = readJson(root / "parameters.json");
  // The order of the files is unspecified, so no check may depend on the order of the returned
  // texts.
  for (const auto& file : fs::directory_iterator(root / language)) {
    nlohmann::json json = readJson(file.path());
    std::string area = file.path().filename().string();
    for (const auto& [key, value] : json.items()) {
      if (value.is_string()) {
        // An object with "sameAs" gets no entry at all, because its text is already listed under
        // the key it points to.
        texts.push_back({area + " " + key, value.get<std::string>(), "", ""});
      } else if (!value.contains("sameAs")) {
        // The first declared parameter is the count that chooses the outer forms. A plural key
        // without declared parameters throws here, as null is not a string.
        std::string first = parameters[key][0].get<std::string>();
        // Cuts the type off and adds braces: "tasks:count" becomes "{tasks}", as it stands in the
        // texts.
        std::string count = "{" + first.substr(0, first.find(':')) + "}";
        for (const auto& [form, text] : value.items()) {
          if (text.is_string()) {
            texts.push_back({area + " " + key + "." + form, text.get<std::string>(), count, form});
            continue;
          }
          // A nested object holds the forms of a further count, so the outer name is that count
          // and not a plural form. In "madeBoth" the entry "docs" with the form "few" gives the
          // place "madeBoth.docs.few" and the placeholder "{docs}".
          for (const auto& [phraseForm, phrase] : text.items()) {
            texts.push_back({area + " " + key + "." + form + "." + phraseForm,
                             phrase.get<std::string>(), "{" + form + "}", phraseForm});
          }
        }
      }
    }
  }
  return texts;
}

// Two bytes in UTF-8, while the narrow space below takes three. This is why neither can be
// compared as a single char.
const std::string kNoBreak = "\u00a0";
const std::string kNarrowNoBreak = "\u202f";

// The end is the byte index just after the part to look at. In "Salut", a no-break space and "!",
// the mark is at byte 7 and bytes 5 and 6 are compared. The size check keeps the subtraction from
// wrapping near the start of the text.
bool endsWithNoBreak(const std::string& s, size_t end) {
  auto endsWith = [&](const std::string& suffix) {
    return end >= suffix.size() && s.compare(end - suffix.size(), suffix.size(), suffix) == 0;
  };
  return endsWith(kNoBreak) || endsWith(kNarrowNoBreak);
}

// Near the end of the text compare uses the bytes that are left, which then do not match. The
// position may equal the size but must not exceed it.
bool startsWithNoBreak(const std::string& s, size_t pos) {
  return s.compare(pos, kNoBreak.size(), kNoBreak) == 0 ||
         s.compare(pos, kNarrowNoBreak.size(), kNarrowNoBreak) == 0;
}

TEST(CatalogTypography, FrenchPutsNoBreakSpacesBeforeHighPunctuationAndInsideGuillemets) {
  for (const Text& t : textsOf("fr")) {
    const std::string& s = t.value;
    // Going byte by byte works because the ASCII marks never occur inside a longer UTF-8 sequence.
    for (size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      bool high = c == '?' || c == '!' || c == ';' || c == ':';
      // Times (10:30) and addresses (https://) keep their colon tight.
      bool tight =
          c == ':' && ((i + 1 < s.size() && (s[i + 1] == '/' || isdigit(s[i + 1]))) ||
                       (i > 0 && isdigit(s[i - 1]) && i + 1 < s.size() && isdigit(s[i + 1])));
      // A mark at the very start has nothing before it to keep together. Each mark is checked by
      // itself, so the second one in "?!" would need its own space.
      if (high && i > 0 && !tight) {
        EXPECT_TRUE(endsWithNoBreak(s, i)) << t.where << ": " << s;
      }
    }
    for (size_t open = s.find("«"); open != std::string::npos; open = s.find("«", open + 1)) {
      // The guillemet takes two bytes, so its size is added to reach what follows it.
      EXPECT_TRUE(startsWithNoBreak(s, open + std::string("«").size())) << t.where << ": " << s;
    }
    for (size_t close = s.find("»"); close != std::string::npos; close = s.find("»", close + 1)) {
      EXPECT_TRUE(endsWithNoBreak(s, close)) << t.where << ": " << s;
    }
  }
}

TEST(CatalogTypography, TranslationsUseTheirLanguagesQuotesNotStraightOnes) {
  for (const char* language : {"de", "es", "fr", "it", "ro"}) {
    for (const Text& t : textsOf(language)) {
      // The parser has already removed the JSON escapes, so a quote found here is one the user
      // would see.
      EXPECT_EQ(t.value.find('"'), std::string::npos)
          << language << " " << t.where << ": " << t.value;
    }
  }
}

TEST(CatalogTypography, FrenchKeepsNumbersWithTheirUnits) {
  // "10 h", "{n} min avant", "1440 px" must not break between the number and its unit.
  const std::regex brokenUnit("[0-9}] (h|min|j|px)([^A-Za-z]|$)");
  for (const Text& t : textsOf("fr")) {
    EXPECT_FALSE(std::regex_search(t.value, brokenUnit)) << t.where << ": " << t.value;
  }
}

// Romanian puts "de" between the number and the noun from 20 on, as in "20 de sarcini", but not in
// "5 sarcini". The form "other" therefore needs it and "few" must not have it.
TEST(CatalogTypography, RomanianPutsDeBetweenLargeCountsAndNounsOnly) {
  for (const Text& t : textsOf("ro")) {
    // For plain texts the count is empty and is found at 0. That does no harm, as their empty form
    // matches neither check below.
    size_t count = t.value.find(t.count);
    // "+20 în plus" counts no noun.
    bool nounFollows =
        count != std::string::npos && t.value.compare(count + t.count.size(), 4, " în") != 0;
    // A text that does not contain its count is skipped, as there is no number for "de" to follow.
    // The excluded " în" is compared over 4 bytes because î takes two.
    if (t.form == "other" && nounFollows) {
      EXPECT_NE(t.value.find(t.count + " de "), std::string::npos) << t.where << ": " << t.value;
    }
    if (t.form == "few") {
      EXPECT_EQ(t.value.find(t.count + " de "), std::string::npos) << t.where << ": " << t.value;
    }
  }
}

}  // namespace
}  // namespace quorvel::testing
