/*
 * Checks the pure helpers behind scratchpad titles and files: the shown title, size texts, file
 * subtitles, and the way from a picked path to a staging path and block type. Most tests are
 * tables of input and expected text. The staging test chains the helpers in order, file name, then
 * extension and bare name, then path and type, while the last test checks some of them singly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/l10n/localizations_lookup.h"
#include "app/providers/scratchpad/scratchpad_files.h"

namespace quorvel::testing {
namespace {

using namespace quorvel::scratchpad_files;

// The leading word goes only when it is the whole name or is followed by a blank, and just that
// one blank goes with it. So Scratchpads stays whole and a second blank survives.
TEST(ScratchpadFilesTest, TheDisplayTitleDropsOnlyTheDefaultNamesLeadingWord) {
  const AppLocalizations en = lookupAppLocalizations("en");
  const AppLocalizations de = lookupAppLocalizations("de");
  struct Case {
    const char* name;
    const AppLocalizations& l10n;
    const char* shown;
  };
  const Case cases[] = {
      {"", en, ""},
      {"Scratchpad", en, ""},
      {"Scratchpad notes", en, "notes"},
      {"Scratchpad 2024-05-02 14:30", en, "2024-05-02 14:30"},
      {"Scratchpads", en, "Scratchpads"},
      {"Scratchpad  two blanks", en, " two blanks"},
      {"Groceries", en, "Groceries"},
      // Another language's default name, and the literal word in that language too.
      {"Notizblock 2024-05-02 14:30", de, "2024-05-02 14:30"},
      {"Notizblock", de, ""},
      {"Scratchpad x", de, "x"},
      {"Notizblock x", en, "Notizblock x"},
  };
  for (const Case& c : cases) EXPECT_EQ(displayTitle(c.name, c.l10n), c.shown) << c.name;
}

// Units step by 1024, and the decimal disappears from exactly 10 on: 10240 bytes give 10 KB. GB is
// the largest unit, so 5 times 1024 GB reads 5120 GB.
TEST(ScratchpadFilesTest, SizesHaveOneDecimalBelowTen) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0 B"},           {1023, "1023 B"},          {1024, "1.0 KB"},
      {1536, "1.5 KB"},     {10240, "10 KB"},          {1048576, "1.0 MB"},
      {5368709120, "5.0 GB"}, {5497558138880, "5120 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formatBytes(bytes), text) << bytes;
}

TEST(ScratchpadFilesTest, TheSubtitleJoinsTypeAndSizeAndLeavesOutWhatSaysNothing) {
  ScratchpadBlock block;
  // One block is filled and emptied step by step; the bullet may appear only while both type and
  // size are there.
  EXPECT_EQ(fileSubtitle(block), "");
  block.mimeType = "audio/mp4";
  EXPECT_EQ(fileSubtitle(block), "audio/mp4");
  block.fileSize = 2048;
  EXPECT_EQ(fileSubtitle(block), "audio/mp4 \u2022 2.0 KB");
  block.mimeType.clear();
  EXPECT_EQ(fileSubtitle(block), "2.0 KB");
}

TEST(ScratchpadFilesTest, PickedNamesBecomeSafeStagingPathsAndBlockTypes) {
  struct Case {
    const char* picked;
    const char* staged;
    ScratchpadBlockType type;
  };
  // Each run of unsuitable characters becomes one underscore: My Photo (1) turns into My_Photo_1_,
  // and adding _42 gives the double underscore. A name of two Chinese characters shrinks to a
  // single underscore in the same way.
  const Case cases[] = {
      {"My Photo (1).JPG", "scratchpad_assets/My_Photo_1__42.jpg", ScratchpadBlockType::image},
      {".bashrc", "scratchpad_assets/.bashrc_42.bashrc", ScratchpadBlockType::file},
      {"README", "scratchpad_assets/README_42", ScratchpadBlockType::file},
      {"file.", "scratchpad_assets/file_42", ScratchpadBlockType::file},
      // The type reads the extension as it stands; the path trims it.
      {"  clip.MOV ", "scratchpad_assets/clip_42.mov", ScratchpadBlockType::file},
      {"talk.m4a", "scratchpad_assets/talk_42.m4a", ScratchpadBlockType::audio},
      {"movie.webm", "scratchpad_assets/movie_42.webm", ScratchpadBlockType::video},
      {"\u00fcber.png", "scratchpad_assets/_ber_42.png", ScratchpadBlockType::image},
      {"\u4e2d\u6587", "scratchpad_assets/__42", ScratchpadBlockType::file},
      {"a/../../x", "scratchpad_assets/x_42", ScratchpadBlockType::file},
      {"a.b c/d", "scratchpad_assets/d_42", ScratchpadBlockType::file},
      {"a.b c", "scratchpad_assets/a_42.b_c", ScratchpadBlockType::file},
  };
  for (const Case& c : cases) {
    // Cutting the path to its last segment has to come first: a/../../x leaves just x, and the dot
    // in a.b c/d is not taken for an extension.
    const std::string name = fileNameFromPath(c.picked);
    const std::string extension = extensionFromName(name);
    EXPECT_EQ(stagingPath(extension, nameWithoutExtension(name), 42), c.staged) << c.picked;
    EXPECT_EQ(blockTypeForExtension(extension), c.type) << c.picked;
  }
}

TEST(ScratchpadFilesTest, NamesSplitAtTheLastDotAndPathsAtEitherSlash) {
  // A name with nothing but blanks falls back to a fixed word, so a staging path has a name part
  // even then.
  EXPECT_EQ(sanitizeName("  "), "scratchpad");
  EXPECT_EQ(sanitizeName("a  b//c"), "a_b_c");
  EXPECT_EQ(fileNameFromPath("C:\\Users\\me\\notes.txt"), "notes.txt");
  EXPECT_EQ(fileNameFromPath("/home/me/notes.txt"), "notes.txt");
  EXPECT_EQ(extensionFromName("archive.TAR.GZ"), "gz");
  EXPECT_EQ(nameWithoutExtension("archive.tar.gz"), "archive.tar");
  // A leading dot does not split the bare name, yet the extension is still bashrc, which is why
  // the staged path above repeats it as .bashrc_42.bashrc.
  EXPECT_EQ(nameWithoutExtension(".bashrc"), ".bashrc");
  EXPECT_EQ(extensionFromName(".bashrc"), "bashrc");
}

}  // namespace
}  // namespace quorvel::testing
