/*
 * Checks how a note's title and its body, a JSON list of insert operations, become Markdown. In
 * the body, attributes on a newline format the whole line it ends, while attributes on text mark
 * just that run. The first test compares complete outputs without a callback, so pictures turn
 * into a placeholder. The second passes a callback and checks both the links written and the
 * embeds handed to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/note_export/note_markdown.h"

namespace quorvel::testing::note_markdown_test {
namespace {

struct Case {
  const char* what;
  std::string title;
  std::string body;
  std::string markdown;
};

// State that spans lines is what these rows pin hardest. List numbers run on over neighbouring
// items, even when one has an indent, and start again at 1 after a plain paragraph or a bullet.
// The code fence is chosen once for the note: the longest backtick run in its code is three, so
// the later block holding a single backtick gets four as well.
TEST(NoteMarkdownTest, WritesTitleLinesAndInlineMarks) {
  // Escapes depend on whether a line would read as a marker: six hashes and a space are escaped,
  // seven are not, and "+plus" stays because no space follows the sign. A stored heading level of
  // 9 is written with six hashes. Inline code "a`b" needs two backticks around it, and "`x" also
  // gets a space on both sides so that its own backtick does not join the delimiter.
  const std::vector<Case> cases = {
      {"title escaped, marker at line start escaped", "  Plan [draft] ",
       R"([{"insert":"- buy milk\n"}])", "# Plan \\[draft\\]\n\n\\- buy milk"},
      {"numbers and other line markers", "",
       R"([{"insert":"1. first\n"},{"insert":"1. first"},{"insert":"\n","attributes":{"block":"ul"}},)"
       R"({"insert":"  12) x\n###### h\n####### seven\n>\n+plus\n* star\n"}])",
       "1\\. first\n\n- 1. first\n\n  12\\) x\n\\###### h\n####### seven\n\\>\n+plus\n\\* star"},
      {"checklist lines stay together", "",
       R"([{"insert":"done"},{"insert":"\n","attributes":{"block":"cl","checked":true}},)"
       R"({"insert":"todo"},{"insert":"\n","attributes":{"block":"cl"}}])",
       "- [x] done\n- [ ] todo"},
      {"numbering restarts after another block", "",
       R"([{"insert":"a\nb\nc\n","attributes":{}},{"insert":"a"},)"
       R"({"insert":"\n\n\n","attributes":{"block":"ol"}},{"insert":"u"},)"
       R"({"insert":"\n","attributes":{"block":"ul"}},{"insert":"x"},)"
       R"({"insert":"\n","attributes":{"block":"ol"}},{"insert":"y"},)"
       R"({"insert":"\n","attributes":{"block":"ol","indent":1}}])",
       "a\nb\nc\n\n1. a\n2.\n3.\n\n- u\n\n1. x\n2. y"},
      {"headings, quotes, empty plain lines", "",
       R"([{"insert":"H"},{"insert":"\n","attributes":{"heading":2}},{"insert":"Deep"},)"
       R"({"insert":"\n","attributes":{"heading":9}},{"insert":"p\n\n  \nq\n"},)"
       R"({"insert":"said"},{"insert":"\n","attributes":{"block":"quote"}}])",
       "## H\n###### Deep\np\n\n\nq\n\n> said"},
      {"one fence for the whole note, longer than any backtick run", "",
       R"([{"insert":"p"},{"insert":"\n"},{"insert":"```*raw*  "},)"
       R"({"insert":"\n","attributes":{"block":"code"}},{"insert":"  x"},)"
       R"({"insert":"\n","attributes":{"block":"code"}},{"insert":"after\n"},)"
       R"({"insert":"`"},{"insert":"\n","attributes":{"block":"code"}}])",
       "p\n````\n```*raw*\n  x\n````\n\nafter\n````\n`\n````"},
      {"inline marks nest bold innermost, links written as stored", "",
       R"([{"insert":"go","attributes":{"b":true,"a":"x y"}},{"insert":" "},)"
       R"({"insert":"all","attributes":{"b":true,"i":true,"s":true,"u":true}},)"
       R"({"insert":" a_b*","attributes":{"u":true}},{"insert":"x","attributes":{"a":""}},)"
       R"({"insert":"1","attributes":{"b":true}},{"insert":"2","attributes":{"b":true}},{"insert":"\n"}])",
       "[**go**](x y) ~~***all***~~ a\\_b\\*x**1****2**"},
      {"inline code keeps its text and beats every other mark", "",
       R"([{"insert":"a`b","attributes":{"c":true}},{"insert":" "},)"
       R"({"insert":"`x","attributes":{"c":true,"b":true,"a":"u"}},{"insert":" "},)"
       R"({"insert":"*","attributes":{"c":true}},{"insert":"\n"}])",
       "``a`b`` `` `x `` `*`"},
      {"pictures become the placeholder", "T",
       R"([{"insert":{"_type":"image","source":"s"}},{"insert":"\n"},{"insert":{"_type":"other"}},)"
       R"({"insert":"\n"}])",
       "# T\n\n*\\[image\\]*\n*\\[image\\]*"},
      {"a picture beside text stands on a plain line, the text keeps the line's format", "",
       R"([{"insert":"Ideas"},{"insert":{"_type":"image","_inline":false,"source":"s"}},)"
       R"({"insert":"\n","attributes":{"heading":2}},{"insert":"Some ideas"},)"
       R"({"insert":{"_type":"image","source":"s"}},{"insert":"\n","attributes":{"block":"ul"}},)"
       R"({"insert":"x"},{"insert":{"_type":"image","source":"s"}},)"
       R"({"insert":"\n","attributes":{"block":"code"}}])",
       "## Ideas\n*\\[image\\]*\n\n- Some ideas\n\n*\\[image\\]*\n```\nx\n```\n\n*\\[image\\]*"},
      {"a picture alone keeps its line's format", "",
       R"([{"insert":{"_type":"image","source":"s"}},{"insert":"\n","attributes":{"block":"ul"}}])",
       "- *\\[image\\]*"},
      {"malformed bodies keep the title", "T", "not json", "# T"},
      {"a JSON object is no body", "T", R"({"insert":"x\n"})", "# T"},
      {"wrong elements are skipped", "", R"([1,"x",{"insert":"ok"},null])", "ok"},
      {"blank title and malformed body", "  ", "[", ""},
  };
  for (const Case& c : cases) {
    // The body goes in before the title, the reverse of the order in Case; both are strings, so a
    // swap would still compile.
    EXPECT_EQ(markdownFromNoteContentJson(c.body, c.title), c.markdown) << c.what;
  }
}

TEST(NoteMarkdownTest, LinksPicturesThroughTheCallback) {
  std::vector<std::string> sources;
  // Notes the source before deciding, so refused pictures are recorded too. A nullopt answer gives
  // the placeholder.
  NoteImageLink link = [&](const OrderedJson& embed) -> std::optional<std::string> {
    std::string source = embed.value("source", "");
    sources.push_back(source);
    if (source == "none") return std::nullopt;
    return source;
  };
  // The second line holds three embeds and no text, and comes out as three lines. The video also
  // prints as the placeholder, though the callback is not asked about it.
  std::string body =
      R"([{"insert":{"_type":"image","source":"My Note.assets/1 (a).png"}},{"insert":"\n"},)"
      R"({"insert":{"_type":"image","source":"none"}},{"insert":{"_type":"image","source":"é/ü"}},)"
      R"({"insert":{"_type":"video","source":"v"}},{"insert":"\n"}])";
  // Spaces, parentheses and non-ASCII bytes are percent-encoded, the slash is kept: "é" is two
  // UTF-8 bytes and becomes %C3%A9.
  EXPECT_EQ(
      markdownFromNoteContentJson(body, "", link),
      "![](My%20Note.assets/1%20%28a%29.png)\n*\\[image\\]*\n![](%C3%A9/%C3%BC)\n*\\[image\\]*");
  // One call per image, in document order; "v" is absent.
  EXPECT_EQ(sources, (std::vector<std::string>{"My Note.assets/1 (a).png", "none", "é/ü"}));
}

}  // namespace
}  // namespace quorvel::testing::note_markdown_test
