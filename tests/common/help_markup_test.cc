/*
 * Tests how help text is split into plain, bold and italic spans, comparing the whole span list
 * for each small input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/text/help_markup.h"

namespace quorvel::testing {
namespace {

TEST(HelpMarkupTest, SplitsBoldAndItalicSpans) {
  using S = HelpSpanStyle;
  struct Case {
    std::string text;
    std::vector<HelpMarkupSpan> spans;
  };
  // A span without a style is plain. Stars that enclose nothing or find no partner on the same
  // line stay as text. A single star touching another star does not mark italics: in *i***b** the
  // first star finds no partner, then ** opens bold and the last of the three stars belongs to the
  // bold text.
  const std::vector<Case> cases = {
      {"The **command palette** (Ctrl+K)", {{"The "}, {"command palette", S::bold}, {" (Ctrl+K)"}}},
      {"Filter *Assigned to me* here", {{"Filter "}, {"Assigned to me", S::italic}, {" here"}}},
      {"stars **** stay", {{"stars **** stay"}}},
      {"a lone * stays", {{"a lone * stays"}}},
      {"**open\nclosed** later", {{"**open\nclosed** later"}}},
      {"*open\nclosed*", {{"*open\nclosed*"}}},
      {"no markup\nat all", {{"no markup\nat all"}}},
      {"", {}},
      {"**bold***italic*", {{"bold", S::bold}, {"*italic*"}}},
      {"**bold** *italic*", {{"bold", S::bold}, {" "}, {"italic", S::italic}}},
      {"*i***b**", {{"*i"}, {"*b", S::bold}}},
      {"**both ends**", {{"both ends", S::bold}}},
      {"*x* mid **y**", {{"x", S::italic}, {" mid "}, {"y", S::bold}}},
      {"**a*b**", {{"a*b", S::bold}}},
      {"**a** **b**", {{"a", S::bold}, {" "}, {"b", S::bold}}},
      {"1 < 2 & *ä*", {{"1 < 2 & "}, {"ä", S::italic}}},
      {"line\n**one**\n", {{"line\n"}, {"one", S::bold}, {"\n"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(helpMarkupSpans(c.text), c.spans) << c.text;
}

}  // namespace
}  // namespace quorvel::testing
