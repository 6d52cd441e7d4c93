/*
 * Tests path checks on plain strings, so Windows and POSIX forms are both covered on one machine.
 */
#include "app/common/files/path_text.h"

#include <gtest/gtest.h>

namespace quorvel::testing {
namespace {

TEST(PathText, DriveLettersAndParentParts) {
  struct Case {
    const char* path;
    bool driveLetter;
    bool parent;
  };
  // A drive letter needs a separator after the colon, so C: alone fails. A parent part must be
  // exactly two dots between separators, so ..b and c... do not count.
  const Case cases[] = {
      {"C:/Users/ana", true, false},
      {"z:\\notes", true, false},
      {"C:", false, false},
      {"1:/x", false, false},
      // A byte above ASCII is never a drive letter, whatever the process locale says.
      {"\xE9:/x", false, false},
      {"/home/ana/..", false, true},
      {"../up", false, true},
      {"a/../b", false, true},
      {"..", false, true},
      {"a/..b/c...", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isDriveLetterPath(c.path), c.driveLetter) << c.path;
    EXPECT_EQ(hasParentSegment(c.path), c.parent) << c.path;
  }
  EXPECT_EQ(withForwardSlashes("C:\\a\\b/c"), "C:/a/b/c");
}

}  // namespace
}  // namespace quorvel::testing
