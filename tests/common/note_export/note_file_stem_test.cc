/*
 * Runs note titles through noteFileStem in one table and compares the stems, with "Untitled" as
 * the fallback for titles that are empty or made of white space alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/note_export/note_file_stem.h"

namespace quorvel::testing {
namespace {

TEST(NoteFileStemTest, MakesTitlesSafeFileNames) {
  struct Case {
    std::string title;
    std::string stem;
  };
  // 10 + 90 = 100 characters, so the stem is the first 80.
  const std::string hundred = "abcdefghi " + std::string(90, 'x');
  // White space collapses to leave 81 characters; the cut at 80 then ends on the space.
  const std::string longSpaced = std::string(79, 'y') + "  z";
  const std::vector<Case> cases = {
      {"a/b: c?", "a-b- c-"},
      {"  <x|y>\\\"*  ", "-x-y----"},
      {"one\ttwo\nthree\r", "one-two-three"},  // replaced before white space is collapsed
      {"  many   \u00a0 spaces\u2003here ", "many spaces here"},
      {"", "Untitled"},
      {" \t\u3000 ", "Untitled"},
      {hundred, hundred.substr(0, 80)},
      {longSpaced, std::string(79, 'y')},                  // cut, then trimmed again
      {std::string(79, 'e') + "😀", std::string(79, 'e')},  // a pair is never split
  };
  for (const Case& c : cases) EXPECT_EQ(noteFileStem(c.title, "Untitled"), c.stem) << c.title;
}

}  // namespace
}  // namespace quorvel::testing
