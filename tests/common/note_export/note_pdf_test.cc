/*
 * Builds PDFs from note bodies with NotePdf::build and reads them back through the command line
 * tools pdftotext, pdfinfo and pdffonts, which must be on the search path. A test writes its
 * document into the temporary directory with writePdf, then passes the path to textLines,
 * pageCount or runTool. The checks thus cover extracted text, page counts and embedded fonts, not
 * the exact look of a page.
 */
#include <glib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/common/note_export/note_pdf.h"
#include "tests/support/temp_dir.h"

// Fontconfig keeps the faces and configuration it loaded until exit, which LeakSanitizer reports.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace quorvel::testing {
namespace {

// Runs a poppler tool on the PDF and answers its standard output.
std::string runTool(const std::vector<std::string>& argv) {
  // g_spawn_sync takes a null-terminated array of mutable pointers. They borrow the strings in
  // argv, which outlive the call, so there is nothing to free.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  // Blocks until the tool has ended. Its standard error is not captured and goes where the test's
  // own does.
  bool ran = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                          &out, nullptr, &status, &error);
  // Reached when the tool could not be run, for example because it is not installed. The message
  // is copied first, as g_error_free releases it.
  if (!ran) {
    std::string message = error->message;
    g_error_free(error);
    ADD_FAILURE() << argv[0] << ": " << message;
    return "";
  }
  // A tool that started but ended with a failure status is caught here. The check does not stop
  // the test, and the output so far is still returned.
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << argv[0];
  std::string text = out ? out : "";
  g_free(out);
  return text;
}

// Keeps one file name per test directory: a second writePdf call in the same test overwrites
// note.pdf, so a path returned earlier then leads to the newer document.
class NotePdfTest : public TempDirTest {
 protected:
  std::string writePdf(const std::string& body, const std::string& title) {
    std::string bytes = NotePdf::build(body, title);
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    std::string path = (tempPath() / "note.pdf").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a tool opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The document's text lines, blank ones dropped, spaces collapsed.
  std::vector<std::string> textLines(const std::string& path) {
    std::istringstream in(runTool({"pdftotext", "-enc", "UTF-8", path, "-"}));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      std::string collapsed;
      for (char c : line) {
        // pdftotext marks page breaks with a form feed, which lands in front of the next page's
        // first line and would make that line differ from the expected text.
        if (c == '\f') continue;
        bool space = c == ' ' || c == '\t';
        // Drops a space at the start or after another one; the loop below removes the last. "  a
        // \t b " becomes "a b".
        if (space && (collapsed.empty() || collapsed.back() == ' ')) continue;
        collapsed.push_back(space ? ' ' : c);
      }
      while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
      if (!collapsed.empty()) lines.push_back(collapsed);
    }
    return lines;
  }
  int pageCount(const std::string& path) {
    std::istringstream in(runTool({"pdfinfo", path}));
    for (std::string line; std::getline(in, line);) {
      // Searching backwards from position 0 can match just at the start, which makes this a prefix
      // test. stoi skips the padding before the number.
      if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
    }
    // Fails both kinds of check the tests make on the count.
    return -1;
  }
};

TEST_F(NotePdfTest, PrintsEveryLineWithPrefixesAndPlaceholders) {
  // The plain paragraph between the ordered items makes the numbers start again at 1. The picture
  // splits its line into three, and "<&>" must come out literally instead of being read as markup.
  std::string body =
      R"([{"insert":"Heading"},{"insert":"\n","attributes":{"heading":2}},)"
      R"({"insert":"a"},{"insert":"\n","attributes":{"block":"ol"}},)"
      R"({"insert":"b"},{"insert":"\n","attributes":{"block":"ol"}},)"
      R"({"insert":"c"},{"insert":"\n","attributes":{"block":"ol"}},)"
      R"({"insert":"plain "},{"insert":"bold","attributes":{"b":true}},)"
      R"({"insert":" link","attributes":{"a":"https://x.test","s":true}},{"insert":"\n"},)"
      R"({"insert":"d"},{"insert":"\n","attributes":{"block":"ol"}},)"
      R"({"insert":"e"},{"insert":"\n","attributes":{"block":"ol"}},)"
      R"({"insert":"bullet"},{"insert":"\n","attributes":{"block":"ul"}},)"
      R"({"insert":"done"},{"insert":"\n","attributes":{"block":"cl","checked":true}},)"
      R"({"insert":"said"},{"insert":"\n","attributes":{"block":"quote"}},)"
      R"({"insert":"int x = 1;","attributes":{"b":true}},{"insert":"\n","attributes":{"block":"code"}},)"
      R"({"insert":"see "},{"insert":{"_type":"image","source":"data:x"}},{"insert":" <&> ünï\n"}])";
  std::string path = writePdf(body, "  My note  ");
  EXPECT_EQ(textLines(path),
            (std::vector<std::string>{"My note", "Heading", "1. a", "2. b", "3. c",
                                      "plain bold link", "1. d", "2. e", "• bullet", "done", "said",
                                      "int x = 1;", "see", "[image]", "<&> ünï"}));
  EXPECT_EQ(pageCount(path), 1);
}

TEST_F(NotePdfTest, EmbedsTheInterFaces) {
  std::string body =
      R"([{"insert":"r "},{"insert":"b ","attributes":{"b":true}},)"
      R"({"insert":"i ","attributes":{"i":true}},{"insert":"bi","attributes":{"b":true,"i":true}},)"
      R"({"insert":"\n"}])";
  std::string fonts = runTool({"pdffonts", writePdf(body, "")});
  // An embedded subset's name has a tag and a plus sign in front. The space after Inter-Bold keeps
  // Inter-BoldItalic from matching in its place.
  for (const char* face : {"Inter-Regular", "Inter-Bold ", "Inter-Italic", "Inter-BoldItalic"}) {
    EXPECT_NE(fonts.find(std::string("+") + face), std::string::npos) << face << "\n" << fonts;
  }
  EXPECT_EQ(NotePdf::fontFamily(), "Inter");
}

TEST_F(NotePdfTest, FlowsLongNotesOntoMorePagesWithoutLosingLines) {
  std::string body = "[";
  std::vector<std::string> expected{"Long"};
  // More lines than one batch of the workers: batches take turns between the context sets.
  for (int i = 0; i < 1200; ++i) {
    std::string text = "line " + std::to_string(i);
    expected.push_back(text);
    // None of these three formats adds characters to the extracted text, so the expected lines are
    // the bare text.
    const char* block = i % 3 == 0 ? "code" : i % 3 == 1 ? "quote" : "cl";
    body += R"({"insert":")" + text + R"("},{"insert":"\n","attributes":{"block":")" + block +
            R"("}},)";
  }
  // One paragraph long enough to wrap over several lines and across a page.
  std::string words;
  for (int i = 0; i < 600; ++i) words += "w" + std::to_string(i) + " ";
  body += R"({"insert":")" + words + R"(\n"}])";
  std::string path = writePdf(body, "Long");
  EXPECT_GT(pageCount(path), 24);
  // Lines laid out by different workers share one embedded copy of each face.
  std::string fonts = runTool({"pdffonts", path});
  size_t regular = 0;
  for (size_t at = fonts.find("+Inter-Regular "); at != std::string::npos;
       at = fonts.find("+Inter-Regular ", at + 1))
    ++regular;
  EXPECT_EQ(regular, 1u) << fonts;
  std::vector<std::string> lines = textLines(path);
  // Must stop the test on failure: with fewer lines, the range below would run past the end of the
  // vector.
  ASSERT_GT(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + expected.size()), expected);
  std::string rest;
  // What remains is the wrapped paragraph. textLines trimmed the line ends, so one space goes back
  // after each line, and a word lost or split at a wrap or page break shows up.
  for (size_t i = expected.size(); i < lines.size(); ++i) rest += lines[i] + " ";
  EXPECT_EQ(rest, words);
}

TEST_F(NotePdfTest, MalformedBodiesGiveTheTitleOnly) {
  for (const char* body : {"not json", R"({"insert":"x\n"})", "", "[1,null]"}) {
    EXPECT_EQ(textLines(writePdf(body, "Title")), std::vector<std::string>{"Title"}) << body;
  }
  // With neither title nor usable body there is still a document, of one page without text.
  std::string empty = writePdf("[", " ");
  EXPECT_TRUE(textLines(empty).empty());
  EXPECT_EQ(pageCount(empty), 1);
}

}  // namespace
}  // namespace quorvel::testing
