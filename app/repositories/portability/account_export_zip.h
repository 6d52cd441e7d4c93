#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/repositories/portability/account_export.h"

namespace quorvel {

// An archive entry made in memory.
struct ZipBytesEntry {
  std::string path;
  std::string bytes;
};

// An archive entry read from the device while the zip is written.
struct ZipFileEntry {
  std::string path;
  // Absolute, below the managed root.
  std::string sourcePath;
};

struct ZipNotes {
  std::vector<ExportNote> notes;
  // A picture source as written in a note body to the absolute path of its managed file; only
  // the sources that exist on this device.
  std::map<std::string, std::string> picturesOnDevice;
};

// Bytes done so far against the bytes expected, read by the page while a worker writes an export
// or reads an import file.
struct ExportProgress {
  std::atomic<int64_t> done{0};
  std::atomic<int64_t> total{0};
  // 0..1, or none before the total is known.
  std::optional<double> fraction() const;
};

// A finished zip file, alone in a private folder of its own until disposeArchive removes it.
class AccountExportArchive {
 public:
  explicit AccountExportArchive(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }
  // The size of the file in bytes; 0 when it is gone.
  int64_t length() const;

 private:
  std::string path_;
};

inline constexpr std::string_view kExportFolderPrefix = "quorvel-export-";
inline constexpr std::chrono::hours kStaleExportAge{6};
// Device files up to this size are compressed; larger ones (pictures, videos, archives that
// rarely shrink) are stored, so a large export writes at disk speed.
inline constexpr int64_t kExportDeflateLimit = 8'388'608;

// Where the temporary export folders live. The runtime directory is private to the user; it is
// often a small memory file system, so an export that would not fit goes to the temporary
// directory instead (in a folder of mode 0700 with an unguessable name).
struct AccountExportFolders {
  std::optional<std::filesystem::path> runtime;
  std::filesystem::path temporary;

  // $XDG_RUNTIME_DIR when it names an absolute directory; the system temporary directory.
  static AccountExportFolders platform();
  // The folder an export of about `bytes` is made in.
  std::filesystem::path choose(int64_t bytes) const;
  // Each distinct folder once.
  std::vector<std::filesystem::path> all() const;
};

// What the worker writes.
struct AccountExportJob {
  std::vector<ZipBytesEntry> entries;
  std::string fileName;
  std::vector<ZipFileEntry> files;
  std::vector<std::string> missing;
  ZipNotes notes;
  // Device files are opened only below it, never through a link.
  std::string managedRoot;
  AccountExportFolders folders;
  std::shared_ptr<ExportProgress> progress;
};

// Blocking (worker) steps of the export.
//
// Sweeps stale folders, makes a new private folder, writes the zip there and returns it; on a
// failure the folder is gone and the error propagates.
AccountExportArchive writeAccountExportZip(const AccountExportJob& job);
// Writes the zip file itself (entries in memory, the notes with their pictures, the device files,
// MISSING.txt last) and returns the missing paths. Throws when the zip cannot be written.
std::vector<std::string> writeAccountExportZipFile(const std::string& zipPath,
                                                   const AccountExportJob& job);
// Deletes the "quorvel-export-" folders in `directory` whose newest entry is older than the stale
// age: real folders only (no links), owned by `owner`. Never fails.
void sweepStaleAccountExports(const std::filesystem::path& directory,
                              std::chrono::system_clock::time_point now, uid_t owner);
void sweepStaleAccountExports(const AccountExportFolders& folders);
// Removes the archive's folder with everything in it. Never fails.
void disposeArchive(const AccountExportArchive& archive);
// Puts the archive at `target` (mode 0600) whole or not at all: a private file beside the target,
// then renamed over it. Throws on an I/O error; the old target is then unchanged.
void copyArchive(const AccountExportArchive& archive, const std::string& target);

}  // namespace quorvel
