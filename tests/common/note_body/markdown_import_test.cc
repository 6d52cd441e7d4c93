/*
 * Pins the exact note body that Markdown text turns into and how a title is taken out of that
 * text. A table pairs inputs with the JSON they must give, and each body from it is also read by
 * NoteDelta and written again, so the importer must write what the delta reader accepts. The later
 * tests feed very long runs of markers to the importer, decide which heading counts as the title,
 * and follow the whole path from file text and file name to a note or an error value.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "app/common/note_body/markdown_import.h"
#include "app/common/note_body/note_delta.h"

namespace quorvel::testing {
namespace {

struct Case {
  std::string markdown;
  std::string body;
};

TEST(MarkdownImportTest, ConvertsLinesAndInlineFormatting) {
  // A line becomes its text insert followed by a separate newline insert that carries the block
  // attributes. "# One" gives "One" and a newline with heading 1. Four hashes are capped at
  // heading 3, while seven hashes or a missing space leave plain text. A trailing newline in the
  // input counts as one more empty line, so "text\n" ends in two newline inserts. An empty line
  // inside a fence still gets an empty text insert, which an empty line outside one does not.
  const std::vector<Case> cases = {
      {"", R"([{"insert":"\n"}])"},
      {"```\n```", R"([{"insert":"\n"}])"},
      {"text\n", R"([{"insert":"text"},{"insert":"\n"},{"insert":"\n"}])"},
      {"# One\n## Two\n#### Four\n####### Seven\n#x",
       R"([{"insert":"One"},{"insert":"\n","attributes":{"heading":1}},)"
       R"({"insert":"Two"},{"insert":"\n","attributes":{"heading":2}},)"
       R"({"insert":"Four"},{"insert":"\n","attributes":{"heading":3}},)"
       R"({"insert":"####### Seven"},{"insert":"\n"},{"insert":"#x"},{"insert":"\n"}])"},
      {"- [x] milk\n  * [ ] eggs  \n+ [X]\n- plain\n-\n-nope",
       R"([{"insert":"milk"},{"insert":"\n","attributes":{"block":"cl","checked":true}},)"
       R"({"insert":"eggs"},{"insert":"\n","attributes":{"block":"cl"}},)"
       R"({"insert":"\n","attributes":{"block":"cl","checked":true}},)"
       R"({"insert":"plain"},{"insert":"\n","attributes":{"block":"ul"}},)"
       R"({"insert":"\n","attributes":{"block":"ul"}},{"insert":"-nope"},{"insert":"\n"}])"},
      {"1. one\n22) two\n3.x\n>quote\n  > spaced",
       R"([{"insert":"one"},{"insert":"\n","attributes":{"block":"ol"}},)"
       R"({"insert":"two"},{"insert":"\n","attributes":{"block":"ol"}},)"
       R"({"insert":"3.x"},{"insert":"\n"},)"
       R"({"insert":"quote"},{"insert":"\n","attributes":{"block":"quote"}},)"
       R"({"insert":"spaced"},{"insert":"\n","attributes":{"block":"quote"}}])"},
      {"  indented **bold** and *it* ~~gone~~ `co*de` ``a`b``",
       R"([{"insert":"  indented "},{"insert":"bold","attributes":{"b":true}},{"insert":" and "},)"
       R"({"insert":"it","attributes":{"i":true}},{"insert":" "},{"insert":"gone","attributes":{"s":true}},)"
       R"({"insert":" "},{"insert":"co*de","attributes":{"c":true}},{"insert":" "},)"
       R"({"insert":"a`b","attributes":{"c":true}},{"insert":"\n"}])"},
      // Escapes: one backslash makes a marker literal, two leave a literal backslash.
      {R"(\*not\* \\*yes*)",
       R"([{"insert":"*not* \\"},{"insert":"yes","attributes":{"i":true}},{"insert":"\n"}])"},
      {R"(**a \*\* b** ~~x\~y~~ \# \_ \q)",
       R"([{"insert":"a ** b","attributes":{"b":true}},{"insert":" "},)"
       R"({"insert":"x~y","attributes":{"s":true}},{"insert":" # _ \\q"},{"insert":"\n"}])"},
      // Links keep their text; only web and mail targets stay links.
      {"[site](https://x.org/a_b) [mail](MAILTO:a@b) [bad](javascript:alert(1)) ![img](http://p)",
       R"([{"insert":"site","attributes":{"a":"https://x.org/a_b"}},{"insert":" "},)"
       R"({"insert":"mail","attributes":{"a":"MAILTO:a@b"}},{"insert":" "},)"
       R"({"insert":"bad"},{"insert":") !"},{"insert":"img","attributes":{"a":"http://p"}},{"insert":"\n"}])"},
      {"[a \\] b](http://x) [no link] [x](has space)",
       R"x([{"insert":"a ] b","attributes":{"a":"http://x"}},{"insert":" [no link] [x](has space)"},)x"
       R"({"insert":"\n"}])"},
      // Code spans: one space trimmed from each end; the leftmost element wins; no nesting.
      {"` a ` `  ` **`x`** *a **b** c*",
       R"([{"insert":"a","attributes":{"c":true}},{"insert":" "},{"insert":"  ","attributes":{"c":true}},)"
       R"({"insert":" "},{"insert":"`x`","attributes":{"b":true}},{"insert":" "},)"
       R"({"insert":"a ","attributes":{"i":true}},{"insert":"b","attributes":{"i":true}},)"
       R"({"insert":" c","attributes":{"i":true}},)"
       R"({"insert":"\n"}])"},
      // Fences: info text dropped, a longer fence needs a long enough closer, unclosed runs on.
      {"```js\nlet a = '**x**';\n\n```\nafter",
       R"([{"insert":"let a = '**x**';"},{"insert":"\n","attributes":{"block":"code"}},)"
       R"({"insert":""},{"insert":"\n","attributes":{"block":"code"}},{"insert":"after"},{"insert":"\n"}])"},
      {"````\n```\nx", R"([{"insert":"```"},{"insert":"\n","attributes":{"block":"code"}},)"
                       R"({"insert":"x"},{"insert":"\n","attributes":{"block":"code"}}])"},
      // Not a fence (a backtick follows); the only closable span is the single backtick.
      {"``` a`b\n\r\n",
       R"([{"insert":"``"},{"insert":" a","attributes":{"c":true}},{"insert":"b"},)"
       R"({"insert":"\n"},{"insert":"\n"},{"insert":"\n"}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.markdown);
    std::string body = noteContentJsonFromMarkdown(c.markdown);
    EXPECT_EQ(body, c.body);
    // A body that cannot be read parses as an empty delta, so getting the same text back shows
    // that the importer's JSON is well formed.
    EXPECT_EQ(NoteDelta::parse(body).toJson(), body);
  }
}

TEST(MarkdownImportTest, LongHostileLinesStayFast) {
  // Each of these would make a backtracking scan quadratic.
  for (const std::string& line :
       {std::string(200000, '['), std::string(100000, '*') + "a", "[a](" + std::string(200000, 'x'),
        std::string(100000, '`') + "a", std::string(200000, '\\') + "*"}) {
    // No time is measured; a slow scan would show as a test that hardly ends. Searching the rest
    // of the line again for each of 200000 opening brackets would take about 20 billion steps.
    std::string body = noteContentJsonFromMarkdown(line);
    EXPECT_FALSE(NoteDelta::parse(body).empty());
  }
}

TEST(MarkdownImportTest, SplitsTheTitle) {
  struct Split {
    std::string text, body, title;
  };
  // Only a single-hash heading on the first line that is not blank becomes the title, and its
  // escapes are resolved: "Trip \#2" reads "Trip #2". The blank lines after it are dropped. Once a
  // title is taken, the body's CRLF line ends become LF, whereas text without a title comes back
  // with its CRLF untouched. Text of nothing but white space gives an empty body and an empty
  // title.
  const std::vector<Split> cases = {
      {"\n  \n# Shopping\n\n\n- [x] milk", "- [x] milk", "Shopping"},
      {"#   Trip \\#2  \r\nday one\r\n\r\nday two", "day one\n\nday two", "Trip #2"},
      {"No heading\r\n# Later", "No heading\r\n# Later", ""},
      {"## Second level\nx", "## Second level\nx", ""},
      {" \n\t", "", ""},
      {"# Only", "", "Only"},
  };
  for (const Split& c : cases) {
    SCOPED_TRACE(c.text);
    MarkdownTitleSplit split = splitMarkdownTitle(c.text);
    EXPECT_EQ(split.body, c.body);
    EXPECT_EQ(split.title, c.title);
  }
}

TEST(MarkdownImportTest, NotesFromFiles) {
  // std::get throws when the variant holds the error instead, so a refused file fails the test
  // here.
  auto note = std::get<MarkdownNote>(markdownNoteFromFile("# Shopping\n\n\n- [x] milk", "list.md"));
  EXPECT_EQ(note.title, "Shopping");
  EXPECT_EQ(note.contentJson,
            R"([{"insert":"milk"},{"insert":"\n","attributes":{"block":"cl","checked":true}}])");

  EXPECT_EQ(std::get<MarkdownNote>(markdownNoteFromFile("text", "notes.markdown")).title, "notes");
  // The extension is matched by case: ".MD" is not cut off, and then the ".txt" in the middle
  // stays as well.
  EXPECT_EQ(std::get<MarkdownNote>(markdownNoteFromFile("text", "a.txt.MD")).title, "a.txt.MD");
  // The heading holds nothing but a backslash, and the title comes from the file name instead.
  EXPECT_EQ(std::get<MarkdownNote>(markdownNoteFromFile("# \\", "x.txt")).title, "x");

  // A lone 0xE9 byte at the end is not complete UTF-8. The file is refused, not imported with a
  // replacement character.
  EXPECT_EQ(std::get<MarkdownImportError>(markdownNoteFromFile("caf\xE9", "latin1.txt")),
            MarkdownImportError::unreadable);
  // The text alone is exactly as long as the limit, and the JSON around it makes the body longer
  // still.
  std::string huge(kNoteBodySyncLimitBytes, 'a');
  EXPECT_EQ(std::get<MarkdownImportError>(markdownNoteFromFile(huge, "big.md")),
            MarkdownImportError::tooLarge);
}

}  // namespace
}  // namespace quorvel::testing
