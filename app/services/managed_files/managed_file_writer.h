#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "app/common/async/task.h"

namespace quorvel {

// The part files that open writers are writing, so a second writer of the same target never takes
// over the first one's part file. Main thread only.
using OpenPartFiles = std::set<std::string>;

// Streams one managed file into "<target>.part" and renames it onto the target when finished, so
// the target is either the old file or the whole new one. A writer that is dropped before
// finish() aborts. Made by ManagedFileService::openWrite, which hands over the folder it opened:
// the rename and the removal act in that folder, never again by path.
class ManagedFileWriter {
 public:
  // Takes `fd` and `folderFd` (the folder of both files; -1: act by path).
  ManagedFileWriter(std::string storedPath, std::filesystem::path partFile,
                    std::filesystem::path targetFile, int fd,
                    std::shared_ptr<OpenPartFiles> openParts = nullptr, int folderFd = -1);
  ~ManagedFileWriter();
  ManagedFileWriter(ManagedFileWriter&& other) noexcept;
  ManagedFileWriter& operator=(ManagedFileWriter&&) = delete;
  ManagedFileWriter(const ManagedFileWriter&) = delete;
  ManagedFileWriter& operator=(const ManagedFileWriter&) = delete;

  const std::string& storedPath() const { return storedPath_; }
  const std::filesystem::path& partFile() const { return partFile_; }
  const std::filesystem::path& targetFile() const { return targetFile_; }

  // Appends a chunk. Throws std::filesystem::filesystem_error.
  void write(std::string_view chunk);
  // Makes the bytes durable and renames the part file onto the target (on a worker thread).
  Task<void> finish();
  // Closes the part file, ignoring errors, and deletes it. The target is never touched.
  void abort() noexcept;

 private:
  std::string storedPath_;
  std::filesystem::path partFile_;
  std::filesystem::path targetFile_;
  void release();

  int fd_;
  int folderFd_ = -1;
  bool done_ = false;
  std::shared_ptr<OpenPartFiles> openParts_;
};

}  // namespace quorvel
