// The icon table against the code that names icons and against the icon font the desktop draws
// them with.
#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui/components/common/app_icons.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;

// The icon names and code points of the font's package, one `"name": hex,` a line.
constexpr const char* kFontNameMap =
    "/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss";

// Words the code uses for something else that the font also knows as icon names.
const std::set<std::string> kNotIcons = {
    "apple",     // a calendar provider
    "map",       // a window signal
    "maximize",  // window button kinds
    "minimize",
    "preview",  // the id of the stroke being drawn
    "source",   // a key of a note's embedded picture
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::map<std::string, char32_t> fontNames() {
  std::map<std::string, char32_t> names;
  std::istringstream lines(readFile(kFontNameMap));
  for (std::string line; std::getline(lines, line);) {
    const size_t open = line.find('"');
    const size_t close = open == std::string::npos ? open : line.find("\": ", open + 1);
    if (close == std::string::npos) continue;
    names[line.substr(open + 1, close - open - 1)] =
        static_cast<char32_t>(std::stoul(line.substr(close + 3), nullptr, 16));
  }
  return names;
}

struct Token {
  enum Kind { identifier, literal, punctuation, other } kind;
  std::string text;
  int line;
};

// C++ as far as telling names, string literals and brackets apart needs: comments, directives,
// raw strings, character literals and numbers with digit separators are passed over.
std::vector<Token> lex(const std::string& src) {
  std::vector<Token> tokens;
  const size_t n = src.size();
  size_t i = 0;
  int line = 1;
  bool lineStart = true;
  auto advanceTo = [&](size_t to) {
    line += static_cast<int>(std::count(src.begin() + static_cast<long>(i),
                                        src.begin() + static_cast<long>(std::min(to, n)), '\n'));
    i = std::min(to, n);
  };
  auto quoted = [&](size_t from, char quote) {
    size_t j = from + 1;
    while (j < n && src[j] != quote) j += src[j] == '\\' ? 2 : 1;
    return j;
  };
  while (i < n) {
    const char c = src[i];
    if (c == '\n') {
      lineStart = true;
      advanceTo(i + 1);
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (c == '#' && lineStart) {
      size_t j = i;
      while (j < n && src[j] != '\n') j += src[j] == '\\' ? 2 : 1;
      advanceTo(j);
      continue;
    }
    lineStart = false;
    if (src.compare(i, 2, "//") == 0) {
      advanceTo(src.find('\n', i));
      continue;
    }
    if (src.compare(i, 2, "/*") == 0) {
      const size_t end = src.find("*/", i + 2);
      advanceTo(end == std::string::npos ? n : end + 2);
      continue;
    }
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t j = i;
      while (j < n && (std::isalnum(static_cast<unsigned char>(src[j])) || src[j] == '_')) ++j;
      const std::string word = src.substr(i, j - i);
      if (j < n && src[j] == '"' && !word.empty() && word.back() == 'R' && word.size() <= 3) {
        const size_t open = src.find('(', j);
        const std::string end = ")" + src.substr(j + 1, open - j - 1) + "\"";
        const size_t close = src.find(end, open);
        tokens.push_back({Token::literal, src.substr(open + 1, close - open - 1), line});
        advanceTo(close + end.size());
        continue;
      }
      if (j < n && src[j] == '"' && (word == "u8" || word == "u" || word == "U" || word == "L")) {
        i = j;
        continue;
      }
      tokens.push_back({Token::identifier, word, line});
      i = j;
      continue;
    }
    if (c == '"') {
      const size_t end = quoted(i, '"');
      tokens.push_back({Token::literal, src.substr(i + 1, end - i - 1), line});
      advanceTo(end + 1);
      continue;
    }
    if (c == '\'') {
      advanceTo(quoted(i, '\'') + 1);
      tokens.push_back({Token::other, "'", line});
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t j = i;
      while (j < n && (std::isalnum(static_cast<unsigned char>(src[j])) || src[j] == '.' ||
                       src[j] == '\'' || src[j] == '_'))
        ++j;
      tokens.push_back({Token::other, src.substr(i, j - i), line});
      i = j;
      continue;
    }
    static const char* kPairs[] = {"==", "!=", "<=", ">=", "->", "::", "&&", "||", "+=",
                                   "-=", "*=", "/=", "|=", "&=", "^=", "%=", "<<", ">>"};
    size_t length = 1;
    for (const char* pair : kPairs)
      if (src.compare(i, 2, pair) == 0) length = 2;
    tokens.push_back({Token::punctuation, src.substr(i, length), line});
    i += length;
  }
  return tokens;
}

bool namesAnIcon(const std::string& identifier) {
  std::string lower = identifier;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("icon") != std::string::npos;
}

bool looksLikeIconName(const std::string& text) {
  return !text.empty() && std::islower(static_cast<unsigned char>(text[0])) &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return std::islower(static_cast<unsigned char>(c)) ||
                  std::isdigit(static_cast<unsigned char>(c)) || c == '_';
         });
}

// The snake_case literals of one source that stand where an icon is named: an argument of a call
// whose name speaks of icons (AppIcon, setIcon, iconButton, ...), the value given to something
// named so (`.icon = `, `expandIcon = `), what a function named so returns; and under app/ui,
// where icons are drawn, any literal the font knows by name (the tables of rows, entries and
// buttons that hold an icon in a field).
void collectIconNames(const fs::path& file, bool drawsIcons,
                      const std::map<std::string, char32_t>& font,
                      std::map<std::string, std::string>& used) {
  const std::vector<Token> tokens = lex(readFile(file));
  std::vector<long> match(tokens.size(), -1);
  std::vector<long> parent(tokens.size(), -1);
  std::vector<long> open;
  for (size_t k = 0; k < tokens.size(); ++k) {
    parent[k] = open.empty() ? -1 : open.back();
    const std::string& t = tokens[k].text;
    if (tokens[k].kind != Token::punctuation) continue;
    if (t == "(" || t == "[" || t == "{") {
      open.push_back(static_cast<long>(k));
    } else if ((t == ")" || t == "]" || t == "}") && !open.empty()) {
      match[k] = open.back();
      match[static_cast<size_t>(open.back())] = static_cast<long>(k);
      open.pop_back();
    }
  }
  auto text = [&](long k) { return k >= 0 ? tokens[static_cast<size_t>(k)].text : std::string(); };
  auto isIdentifier = [&](long k) {
    return k >= 0 && tokens[static_cast<size_t>(k)].kind == Token::identifier;
  };
  // Whether the innermost named function around token k speaks of icons.
  auto inIconFunction = [&](long k) {
    static const std::set<std::string> kStatements = {"if", "for", "while", "switch", "catch"};
    for (long q = parent[static_cast<size_t>(k)]; q >= 0; q = parent[static_cast<size_t>(q)]) {
      if (text(q) != "{") continue;
      long r = q - 1;
      while (isIdentifier(r) && (text(r) == "const" || text(r) == "override" ||
                                 text(r) == "noexcept" || text(r) == "final"))
        --r;
      if (text(r) != ")" || match[static_cast<size_t>(r)] < 1) continue;
      const long name = match[static_cast<size_t>(r)] - 1;
      if (!isIdentifier(name) || kStatements.count(text(name))) continue;
      return namesAnIcon(text(name));
    }
    return false;
  };
  for (size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k].kind != Token::literal || !looksLikeIconName(tokens[k].text)) continue;
    bool icon = drawsIcons && font.count(tokens[k].text) && !kNotIcons.count(tokens[k].text);
    const long p = parent[k];
    // A call, also of a template's instance (make_managed<AppIcon>).
    const long callee = text(p - 1) == ">" ? p - 2 : p - 1;
    if (text(p) == "(" && isIdentifier(callee) && namesAnIcon(text(callee))) icon = true;
    for (long j = static_cast<long>(k) - 1; !icon && j >= 0; --j) {
      const std::string& t = text(j);
      if (tokens[static_cast<size_t>(j)].kind == Token::punctuation &&
          (t == ")" || t == "]" || t == "}")) {
        if (match[static_cast<size_t>(j)] < 0) break;
        j = match[static_cast<size_t>(j)];
        continue;
      }
      if (t == "," || t == ";" || t == "{" || t == "(" || t == "[") break;
      if (t == "=") {
        icon = isIdentifier(j - 1) && namesAnIcon(text(j - 1));
        break;
      }
      if (t == "return" && isIdentifier(j)) {
        icon = inIconFunction(j);
        break;
      }
    }
    if (icon && !used.count(tokens[k].text))
      used[tokens[k].text] = file.string() + ":" + std::to_string(tokens[k].line);
  }
}

TEST(IconFontTest, EveryIconTheCodeNamesIsInTheTableAndEveryEntryIsAGlyphOfTheFont) {
  const std::map<std::string, char32_t> font = fontNames();
  ASSERT_FALSE(font.empty()) << "no icon names in " << kFontNameMap;

  // The table: each name with the code point the font's package gives it, and a glyph there in
  // the font the desktop picks for the family.
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(ui::kIconFontFamily));
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult result = FcResultNoMatch;
  FcPattern* matched = FcFontMatch(nullptr, wanted, &result);
  ASSERT_NE(matched, nullptr);
  FcChar8* family = nullptr;
  FcCharSet* glyphs = nullptr;
  ASSERT_EQ(FcPatternGetString(matched, FC_FAMILY, 0, &family), FcResultMatch);
  EXPECT_STREQ(reinterpret_cast<const char*>(family), ui::kIconFontFamily);
  ASSERT_EQ(FcPatternGetCharSet(matched, FC_CHARSET, 0, &glyphs), FcResultMatch);
  for (std::string_view name : ui::iconNames()) {
    const std::string glyph = ui::iconGlyph(name);
    const auto codePoint = static_cast<char32_t>(g_utf8_get_char(glyph.c_str()));
    const auto known = font.find(std::string(name));
    EXPECT_TRUE(known != font.end() && known->second == codePoint)
        << name << " is U+" << std::hex << static_cast<uint32_t>(codePoint) << " in the table, U+"
        << (known == font.end() ? 0u : static_cast<uint32_t>(known->second)) << " in the font";
    EXPECT_TRUE(FcCharSetHasChar(glyphs, codePoint)) << name << ": no such glyph in the font";
  }
  FcPatternDestroy(matched);
  FcPatternDestroy(wanted);

  // The code: every icon it names has a glyph.
  std::map<std::string, std::string> used;
  const fs::path root = QUORVEL_SOURCE_DIR;
  const std::string screens = (root / "app" / "ui").string() + "/";
  for (const char* top : {"app", "host", "toolkit", "plugins"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const fs::path& path = entry.path();
      if (path.extension() != ".cc" && path.extension() != ".h") continue;
      if (path.filename() == "app_icons.cc") continue;
      collectIconNames(path, path.string().starts_with(screens), font, used);
    }
  }
  // Each way of naming an icon is seen: a call, a field's value, a function's answer, a table.
  for (const char* seen : {"backspace", "link_off", "edit_note", "summarize"})
    EXPECT_TRUE(used.count(seen)) << seen << " was not found in the code";
  for (const auto& [name, where] : used)
    EXPECT_TRUE(ui::hasIcon(name))
        << where << " names the icon " << name << ", which has no glyph in the table";
}

}  // namespace
}  // namespace quorvel::testing
