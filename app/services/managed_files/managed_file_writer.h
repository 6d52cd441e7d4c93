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
// finish() aborts. Made by ManagedFileService::openWrite.
class ManagedFileWriter {
 public:
  ManagedFileWriter(std::string storedPath, std::filesystem::path partFile,
                    std::filesystem::path targetFile, int fd,
                    std::shared_ptr<OpenPartFiles> openParts = nullptr);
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
  bool done_ = false;
  std::shared_ptr<OpenPartFiles> openParts_;
};

}  // namespace quorvel
