#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quorvel::testing {

struct ZipEntryRead {
  std::string path;
  std::string bytes;
  int64_t mtime = 0;
  int mode = 0;     // permission bits
  int method = -1;  // 0 stored, 8 deflated
};

// The entries of a zip in archive order, read back with libarchive; the compression method from
// the central directory, which libarchive's reader does not tell.
inline std::vector<ZipEntryRead> readZip(const std::filesystem::path& path) {
  std::vector<ZipEntryRead> entries;
  // Names in UTF-8 whatever the test's process locale; this thread only.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  locale_t previous = uselocale(utf8);
  archive* reader = archive_read_new();
  archive_read_support_format_zip_seekable(reader);
  if (archive_read_open_filename(reader, path.c_str(), 1 << 16) != ARCHIVE_OK) {
    archive_read_free(reader);
    throw std::runtime_error("not a zip: " + path.string());
  }
  archive_entry* entry = nullptr;
  int status;
  // A warning: a name the process locale cannot show.
  while ((status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK ||
         status == ARCHIVE_WARN) {
    ZipEntryRead read;
    read.path = archive_entry_pathname_utf8(entry);
    read.mtime = archive_entry_mtime(entry);
    read.mode = archive_entry_perm(entry) & 07777;
    char buffer[65536];
    la_ssize_t got;
    while ((got = archive_read_data(reader, buffer, sizeof buffer)) > 0) {
      read.bytes.append(buffer, static_cast<size_t>(got));
    }
    if (got < 0) throw std::runtime_error(archive_error_string(reader));
    entries.push_back(std::move(read));
  }
  archive_read_free(reader);
  uselocale(previous);
  freelocale(utf8);

  // Central directory: methods in entry order.
  const std::string zip = readFile(path);
  auto u16 = [&](size_t at) {
    return static_cast<uint16_t>(uint8_t(zip[at]) | uint8_t(zip[at + 1]) << 8);
  };
  auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
  size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) throw std::runtime_error("no end of central directory");
  size_t at = u32(end + 16);
  for (ZipEntryRead& read : entries) {
    if (u32(at) != 0x02014b50) throw std::runtime_error("bad central directory");
    read.method = u16(at + 10);
    at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
  }
  return entries;
}

}  // namespace quorvel::testing
