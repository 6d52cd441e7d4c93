// How a page's blocks become tasks and documents, and how those documents are named.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/providers/scratchpad/scratchpad_generation_plan.h"

namespace quorvel::testing::scratchpad_generation_plan_test {
namespace {

using Step = ScratchpadGenerationStep;

// The steps refer to blocks by their position in the list, so these helpers set nothing but type
// and text.
ScratchpadBlock block(ScratchpadBlockType type, std::string text = "") {
  ScratchpadBlock made;
  made.type = type;
  made.text = std::move(text);
  return made;
}
ScratchpadBlock text(std::string text) { return block(ScratchpadBlockType::text, std::move(text)); }
// A task step carries no block index and the number 0.
Step task(std::string title) { return Step{std::move(title), std::nullopt, 0}; }
// The index is the block's position in the whole page, text blocks included; the number counts
// documents of the same title from 1.
Step document(std::string title, size_t index, int number) {
  return Step{std::move(title), index, number};
}

// The name is trimmed, cut to 60 UTF-16 units and trimmed again. Number and extension are added
// after the cut, so they are never cut off and the full file name may be longer than 60.
TEST(ScratchpadGenerationPlanTest, DocumentNamesAreTrimmedCutNumberedAndGiveTheirExtension) {
  const std::string seventy(70, 'a');
  // 59 letters, then an emoji of two UTF-16 units: cutting at 60 drops it whole.
  const std::string emojiAtTheCut = std::string(59, 'b') + "\xF0\x9F\x98\x80" + "cc";
  struct Case {
    std::string name;
    int number;
    std::string extension;
    std::string fileName;
  };
  // Numbers 0 and 1 add no suffix. With 58 letters and two blanks the cut falls right after the
  // blanks, and the second trim leaves 58. The emoji would take units 60 and 61, so it goes whole
  // rather than leaving half a character.
  const Case cases[] = {
      {"Call Ann", 1, "jpg", "Call Ann.jpg"},
      {"Call Ann", 2, "m4a", "Call Ann (2).m4a"},
      {"  Trip  ", 3, "", "Trip (3)"},
      {"Trip", 0, "png", "Trip.png"},
      {"   ", 1, "txt", "scratchpad.txt"},
      {seventy, 1, "png", std::string(60, 'a') + ".png"},
      {seventy, 2, "png", std::string(60, 'a') + " (2).png"},
      // Trimmed again after the cut.
      {std::string(58, 'd') + "  tail", 1, "", std::string(58, 'd')},
      {emojiAtTheCut, 1, "", std::string(59, 'b')},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scratchpadDocumentFileName(c.name, c.number, c.extension), c.fileName)
        << c.name << " " << c.number;
}

TEST(ScratchpadGenerationPlanTest, EachLineLosesOneLeadingMarkerAndTheBlanksAfterIt) {
  struct Case {
    std::string text;
    std::vector<std::string> paragraphs;
  };
  // A marker is a dash, a star, a bullet, a box that is empty or holds an x in either case, or
  // digits closed by a dot or bracket. The blank after it is optional, so --b loses one dash. A
  // bare 12 is text, while 1. is a marker with nothing behind it and vanishes.
  const Case cases[] = {
      {"[ ] a\n[X]b\n* c\n\u2022  d\n12. e", {"a", "b", "c", "d", "e"}},
      // One marker only; what does not make one stays.
      {"- - a\n--b\n[y] c\n12 d\n12\n1.", {"- a", "-b", "[y] c", "12 d", "12"}},
      // Blanks of every kind after a marker and around a line; blank lines and bare markers go.
      {"\t-\u00a0\u2003a \r\n   \n-\n [ ] \n\u3000b\u3000", {"a", "b"}},
      {"", {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scratchpadParagraphs(c.text), c.paragraphs) << ::testing::PrintToString(c.text);
}

// Pasted text of any length is read in one pass: a line of a million digits, or a marker followed
// by a million blanks, splits without exhausting the stack.
TEST(ScratchpadGenerationPlanTest, MegabyteLinesOfDigitsOrBlanksSplitLikeShortOnes) {
  // The digits alone look like a number marker up to the end of the line, where the closing sign
  // turns out to be missing, so the whole line must come back as text.
  constexpr size_t kMiB = size_t{1} << 20;
  const std::string digits(kMiB, '7');
  const std::string blanks(kMiB, ' ');
  EXPECT_EQ(scratchpadParagraphs(digits), std::vector<std::string>{digits});
  EXPECT_EQ(scratchpadParagraphs(digits + ") call Ann"), std::vector<std::string>{"call Ann"});
  EXPECT_EQ(scratchpadParagraphs("-" + blanks + "call Ann\n*" + blanks + "\n" + blanks),
            std::vector<std::string>{"call Ann"});
}

TEST(ScratchpadGenerationPlanTest, BlocksBecomeTasksAndDocumentsNamedAfterTheTaskBeforeThem) {
  using T = ScratchpadBlockType;
  struct Case {
    const char* what;
    std::vector<ScratchpadBlock> blocks;
    std::vector<Step> steps;
  };
  // A block without text takes the title of the last task before it. With no task yet it waits and
  // follows the tasks of the next text block that yields one: the picture at index 0 comes after
  // Call Ann as number 1, and the recording at index 2 becomes number 2.
  const Case cases[] = {
      {"paragraphs only",
       {text("- milk\n\n[x] eggs\n2) bread")},
       {task("milk"), task("eggs"), task("bread")}},
      {"a picture waits for the next text's last title, a recording follows it",
       {block(T::image), text("Call Ann"), block(T::audio)},
       {task("Call Ann"), document("Call Ann", 0, 1), document("Call Ann", 2, 2)}},
      {"pictures alone give one task after the page",
       {block(T::image), block(T::image), block(T::image)},
       {task("Trip"), document("Trip", 0, 1), document("Trip", 1, 2), document("Trip", 2, 3)}},
      {"the last paragraph of a block names what follows; numbers count per title",
       {text("a\nb"), block(T::drawing), text("a"), block(T::file), block(T::video)},
       {task("a"), task("b"), document("b", 1, 1), task("a"), document("a", 3, 1),
        document("a", 4, 2)}},
      {"an empty text block names nothing: the drawing keeps waiting",
       {block(T::drawing), text("  \n - "), text("Shop")},
       {task("Shop"), document("Shop", 0, 1)}},
      {"handwriting with text is text; without, a picture",
       {block(T::handwriting, "note to self"), block(T::handwriting, "  ")},
       {task("note to self"), document("note to self", 1, 1)}},
      {"nothing", {}, {}},
  };
  // Trip stands for the page title, which is used only when pictures are left waiting at the end
  // without a title.
  for (const Case& c : cases) EXPECT_EQ(scratchpadTaskSteps(c.blocks, "Trip"), c.steps) << c.what;
}

TEST(ScratchpadGenerationPlanTest, NoteAndDocumentsTakeEveryBlockThatIsNotTextAfterThePage) {
  using T = ScratchpadBlockType;
  // Handwriting with text at index 2 counts as text and is skipped. Indexes keep their place in
  // the page while numbers run on without gaps, so index 3 gets number 2.
  const std::vector<ScratchpadBlock> blocks = {
      text("Call Ann"),      block(T::drawing), block(T::handwriting, "read"),
      block(T::handwriting), block(T::image),   block(T::audio),
      block(T::video),       block(T::file)};
  EXPECT_THAT(scratchpadDocumentSteps(blocks, "Mixed"),
              ::testing::ElementsAre(document("Mixed", 1, 1), document("Mixed", 3, 2),
                                     document("Mixed", 4, 3), document("Mixed", 5, 4),
                                     document("Mixed", 6, 5), document("Mixed", 7, 6)));
  EXPECT_THAT(scratchpadDocumentSteps({text("only text")}, "Mixed"), ::testing::IsEmpty());
}

}  // namespace
}  // namespace quorvel::testing::scratchpad_generation_plan_test
