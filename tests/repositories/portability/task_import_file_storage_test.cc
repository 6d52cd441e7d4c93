#include "app/repositories/portability/task_import_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/zone_guard.h"

namespace quorvel::testing::task_import_file_test {
namespace {

namespace fs = std::filesystem;

class TaskImportFileTest : public TempDirTest {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path path = tempPath() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  ZoneGuard zone{"Europe/Berlin"};
};

// The file is read in pieces of a mebibyte: a character cut by a piece's end is read whole, and
// what comes of it is what the whole text gives.
TEST_F(TaskImportFileTest, ReadsAFileInPiecesAsTheWholeText) {
  std::string text = "Title,Notes,List\n";
  int n = 0;
  auto row = [&n] {
    return "Task " + std::to_string(n++) + ",\"Caf\xC3\xA9, \"\"line\"\"\nnext\",Home\n";
  };
  while (text.size() + 200 < (size_t{1} << 20)) text += row();
  // A row whose three-byte character begins a byte before the first piece ends.
  text += "Euro,";
  text += std::string((size_t{1} << 20) - 1 - text.size(), 'x');
  text += "\xE2\x82\xAC\n";
  for (int i = 0; i < 100; ++i) text += row();
  const std::string path = write("tasks.csv", text);

  ExportProgress progress;
  const TaskImportFile file = readTaskImportFile(path, &progress);
  ASSERT_EQ(file.status, TaskImportFileStatus::read);
  const TaskImportResult whole = TaskImport::parse(std::string_view(text));
  EXPECT_EQ(file.result.source, whole.source);
  EXPECT_EQ(file.result.tasks, whole.tasks);
  EXPECT_GT(file.result.tasks.size(), 10'000u);
  EXPECT_EQ(progress.total.load(), static_cast<int64_t>(text.size()));
  EXPECT_EQ(progress.done.load(), static_cast<int64_t>(text.size()));
}

TEST_F(TaskImportFileTest, AFileAboveTheBoundIsRefusedUnread) {
  const fs::path huge = tempPath() / "huge.csv";
  std::ofstream(huge) << "Title\nx\n";
  fs::resize_file(huge, kMaxTaskImportFileBytes + 1);
  ExportProgress progress;
  const TaskImportFile file = readTaskImportFile(huge.string(), &progress);
  EXPECT_EQ(file.status, TaskImportFileStatus::tooLarge);
  EXPECT_TRUE(file.result.isEmpty());
  EXPECT_EQ(progress.done.load(), 0);
}

// Text that is not UTF-8 anywhere, also past the first piece or cut at the very end, holds no
// tasks; nor does what is not a regular file.
TEST_F(TaskImportFileTest, WhatIsNotUtf8OrNotAFileIsUnreadable) {
  const std::string rows = "Title\n" + std::string(size_t{1} << 20, 'a') + "\n";
  const std::string cases[] = {
      "Title\nCaf\xE9\n",
      rows + "b\xFF\n",
      rows + "b\xE2\x82",
      std::string("Title\nx\0y\n", 10),
      "[{\"items\":[{\"title\":\"a\"}]}]\xC3",
  };
  for (const std::string& bytes : cases) {
    const TaskImportFile file = readTaskImportFile(write("bad.csv", bytes));
    EXPECT_EQ(file.status, TaskImportFileStatus::unreadable) << bytes.substr(0, 20);
    EXPECT_TRUE(file.result.isEmpty());
  }
  const fs::path fifo = tempPath() / "fifo.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& path : {fifo, tempPath(), tempPath() / "missing.csv"}) {
    EXPECT_EQ(readTaskImportFile(path.string()).status, TaskImportFileStatus::unreadable) << path;
  }
}

}  // namespace
}  // namespace quorvel::testing::task_import_file_test
