/*
 * Tests the short text shown for a file: bytes are cut at a limit, invalid UTF-8 is replaced and
 * blanks at the ends are trimmed. textPreviewOf is tried on bytes in memory, and readTextPreview
 * on real files, where a missing file and an empty one must give different results.
 */
#include "app/common/files/text_preview.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

TEST(TextPreview, ShowsTrimmedValidTextCutBeforeASplitCharacter) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t limit;
    std::string shown;
  };
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  // An incomplete character at the cut is dropped, not replaced: with limit 6, ab and one euro
  // sign fill 5 bytes, and the sixth, the start of the next sign, goes. Bytes that can start no
  // character are not a split one, so the broken tail keeps two replacement marks.
  const Case cases[] = {
      {"empty", "", 16, ""},
      {"blanks only", " \t\r\n \xC2\xA0\xEF\xBB\xBF", 16, ""},
      {"trimmed", "  hello world\n", 64, "hello world"},
      {"invalid bytes replaced",
       "a\xFF"
       "b\xC3(",
       16,
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD("},
      {"cut inside a character", "ab" + euro + euro, 6, "ab" + euro},
      {"cut after a character", "ab" + euro + euro, 5, "ab" + euro},
      {"cut before a lead byte", "ab" + euro, 2, "ab"},
      {"cut on a broken tail", "ab\xFF\xFF\xFF", 4, "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a four-byte character cut", "x\xF0\x9F\x98\x80y", 4, "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(textPreviewOf(c.bytes, c.limit), c.shown) << c.what;
}

TEST(TextPreview, TextExtensionsInAnyCase) {
  for (const char* extension : {"txt", "md", "json", "csv", "yaml", "yml", "log", "LOG", "Md"})
    EXPECT_TRUE(isTextPreviewExtension(extension)) << extension;
  for (const char* extension : {"pdf", "", "text", "logs", "htm"})
    EXPECT_FALSE(isTextPreviewExtension(extension)) << extension;
}

TEST(TextPreview, ReadsOnlyTheStartOfALargeFile) {
  TempDir dir;
  const auto large = dir / "large.txt";
  {
    std::ofstream out(large, std::ios::binary);
    // Ten megabytes of a three-byte character, so the limit falls inside one.
    const std::string euro = "\xE2\x82\xAC";
    std::string block;
    for (int i = 0; i < 1024; ++i) block += euro;
    for (int i = 0; i < 10 * 1024 * 1024 / static_cast<int>(block.size()); ++i) out << block;
  }
  const auto shown = readTextPreview(large.string());
  ASSERT_TRUE(shown.has_value());
  // The file holds three-byte characters only, so the limit's remainder after division by 3 is the
  // piece of a character that is dropped.
  EXPECT_EQ(shown->size(), kTextPreviewBytes - kTextPreviewBytes % 3);
  EXPECT_EQ(shown->find("\xEF\xBF\xBD"), std::string::npos) << "no replacement at the cut";

  EXPECT_FALSE(readTextPreview((dir / "missing.txt").string()).has_value());
  std::ofstream(dir / "empty.txt").close();
  EXPECT_EQ(readTextPreview((dir / "empty.txt").string()), std::string());
}

}  // namespace
}  // namespace quorvel::testing
