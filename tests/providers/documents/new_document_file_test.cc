// A picked file as a new document: its name, extension, kind, media type and size.
#include <gtest/gtest.h>

#include "app/providers/documents/new_document_file.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

// The test class adds nothing of its own. The file helpers matter only to the second test, because
// the table below works on path text alone.
class NewDocumentFileTest : public TempDirTest {};

TEST_F(NewDocumentFileTest, TheExtensionGivesTheKindAndTheMediaType) {
  struct Case {
    std::string path;
    std::string fileName, extension;
    DocumentFileType type;
    std::string mimeType;
  };
  const std::vector<Case> cases = {
      {"/home/ann/Scans/REPORT.PDF", "REPORT.PDF", "pdf", DocumentFileType::document,
       "application/pdf"},
      {"/home/ann/README", "README", "", DocumentFileType::other, "application/octet-stream"},
      {"/tmp/a.b/photo.Jpeg", "photo.Jpeg", "jpeg", DocumentFileType::image, "image/jpeg"},
      {"/tmp/scan.bmp", "scan.bmp", "bmp", DocumentFileType::image, "image/bmp"},
      {"/tmp/clip.webm", "clip.webm", "webm", DocumentFileType::video, "video/webm"},
      {"/tmp/memo.m4a", "memo.m4a", "m4a", DocumentFileType::audio, "audio/mp4"},
      {"/tmp/data.csv", "data.csv", "csv", DocumentFileType::document, "text/csv"},
      {"/tmp/archive.zip", "archive.zip", "zip", DocumentFileType::other, "application/zip"},
      {"/tmp/odd.", "odd.", "", DocumentFileType::other, "application/octet-stream"},
      {"/tmp/.hidden", ".hidden", "hidden", DocumentFileType::other, "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The passed size of 7 is taken as it is, so the paths in the table need not exist on disk.
    NewDocumentFile file = newDocumentFileFor(c.path, 7, "list-1");
    EXPECT_EQ(file.fileName, c.fileName);
    EXPECT_EQ(file.extension, c.extension);
    EXPECT_EQ(file.fileType, c.type);
    EXPECT_EQ(file.mimeType, c.mimeType);
    EXPECT_EQ(file.byteSize, 7);
    EXPECT_EQ(file.sourcePath, c.path);
    EXPECT_EQ(file.listId, "list-1");
  }
  // Every extension the chooser offers has a kind of its own.
  for (std::string_view extension : kDocumentPickExtensions)
    EXPECT_NE(documentFileTypeForExtension(extension), DocumentFileType::other) << extension;
}

// The text written is 6 + 1 + 5 = 12 bytes, with no line end added. The path gone.txt is never
// written, and its size comes back as 0 instead of an exception.
TEST_F(NewDocumentFileTest, WithoutAGivenSizeTheFileIsMeasuredAndAMissingOneIsEmpty) {
  const auto path = tempPath() / "notes.txt";
  writeFile(path, "twelve bytes");
  EXPECT_EQ(newDocumentFileFor(path.string(), std::nullopt, "l").byteSize, 12);
  EXPECT_EQ(newDocumentFileFor((tempPath() / "gone.txt").string(), std::nullopt, "l").byteSize, 0);
}

}  // namespace
}  // namespace quorvel::testing
