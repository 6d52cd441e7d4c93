/*
 * Tests how a file's type is chosen from its name, a bare extension and a stored type, and whether
 * a file counts as runnable. The type functions are given text alone, so their test is a table of
 * strings. isRunnableFile is asked about real files, so its test writes each sample into a
 * temporary directory, checks it and removes it again.
 */
#include "app/common/files/media_types.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

TEST(MediaTypes, ExtensionsNamesAndStoredTypes) {
  struct Case {
    const char* stored;  // null: mimeTypeForFileName alone
    const char* name;
    const char* effective;
    const char* copy;
  };
  // Only the last part of a path counts, after a slash or backslash, and a leading dot starts no
  // extension: dir.d/notes and .bashrc both get the fallback type. A stored type is trimmed but
  // keeps its case. text/plain gives way to the more exact text/markdown for a.md, but stays when
  // the extension is unknown.
  const Case cases[] = {
      {nullptr, "Photo.JPG", "image/jpeg", nullptr},
      {nullptr, "archive.tar.gz", "application/gzip", nullptr},
      {nullptr, "C:\\Users\\ana\\Report.PDF", "application/pdf", nullptr},
      {nullptr, "slides.pptx",
       "application/vnd.openxmlformats-officedocument.presentationml.presentation", nullptr},
      {nullptr, ".bashrc", "application/octet-stream", nullptr},
      {nullptr, "file.", "application/octet-stream", nullptr},
      {nullptr, "README", "application/octet-stream", nullptr},
      {nullptr, "dir.d/notes", "application/octet-stream", nullptr},
      {nullptr, "dir.d\\notes", "application/octet-stream", nullptr},
      {nullptr, "clip.xyz", "application/octet-stream", nullptr},
      // What is stored wins unless it says nothing.
      {"text/plain", "a.md", "text/markdown", "text/markdown"},
      {"TEXT/PLAIN", "a.xyz", "TEXT/PLAIN", "TEXT/PLAIN"},
      {"Image/PNG", "a.jpg", "Image/PNG", "Image/PNG"},
      {" APPLICATION/OCTET-STREAM ", "song.MP3", "audio/mpeg", "audio/mpeg"},
      {"  application/pdf ", "x.txt", "application/pdf", "application/pdf"},
      {"", "a.xyz", "", "application/octet-stream"},
      {"", "a.ogg", "audio/ogg", "audio/ogg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.stored ? c.stored : "(name)") + " / " + c.name);
    if (!c.stored) {
      EXPECT_EQ(mimeTypeForFileName(c.name), c.effective);
      continue;
    }
    EXPECT_EQ(effectiveMimeType(c.stored, c.name), c.effective);
    // The two results differ when nothing is known: with an empty stored type and a.xyz, the
    // effective type stays empty while a copy gets application/octet-stream.
    EXPECT_EQ(mimeTypeForCopy(c.stored, c.name), c.copy);
  }
  // Surrounding blanks and one leading dot are ignored. That leaves .pdf from ..pdf, which matches
  // no extension.
  const std::pair<const char*, const char*> extensions[] = {
      {"pdf", "application/pdf"},
      {".PDF", "application/pdf"},
      {" Jpeg ", "image/jpeg"},
      {"7z", "application/x-7z-compressed"},
      {"..pdf", "application/octet-stream"},
      {"", "application/octet-stream"},
      {"exe", "application/octet-stream"},
  };
  for (const auto& [extension, type] : extensions)
    EXPECT_EQ(mimeTypeForExtension(extension), type) << extension;
}

TEST(MediaTypes, FilesTheDesktopWouldRunAreTold) {
  TempDir dir;
  // The length is given because the bytes contain zeros, at which a plain literal would end. The
  // literal is split after \x7f since E and F would be read as further hex digits.
  const std::string elf(
      "\x7f"
      "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0\x3e\0",
      20);
  struct Case {
    const char* name;
    std::string content;
    bool runnable;
  };
  const Case cases[] = {
      {"tool", elf, true},
      // Without a name that tells, the content does.
      {"setup", "#!/bin/sh\nrm -rf ~\n", true},
      // A name the desktop knows wins: it opens this as text, as the guess says.
      {"notes.txt", "#!/bin/sh\nrm -rf ~\n", false},
      {"run.sh", "echo hi\n", true},
      {"start.desktop", "[Desktop Entry]\nType=Application\nExec=sh\n", true},
      {"script.py", "import os\n", true},
      {"task.pl", "#!/usr/bin/perl\nprint 1;\n", true},
      {"setup.exe", "MZ\x90\0\x03\0\0\0", true},
      {"app.jar", std::string("PK\x03\x04", 4), true},
      {"contract.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", false},
      {"notes.txt", "Buy milk\n", false},
      {"photo.png", std::string("\x89PNG\r\n\x1a\n", 8), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    const auto path = dir.path() / c.name;
    { std::ofstream(path, std::ios::binary) << c.content; }
    // The stream inside the braces is destroyed by now, so the content has been flushed before the
    // file is examined.
    EXPECT_EQ(isRunnableFile(path.string()), c.runnable) << c.name;
    std::filesystem::remove(path);
  }
  EXPECT_FALSE(isRunnableFile((dir.path() / "missing.pdf").string()));
}

}  // namespace
}  // namespace quorvel::testing
