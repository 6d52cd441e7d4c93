/*
 * Streams bytes into a part file through an open descriptor and swaps the result onto its target
 * with one rename. Calls to write() append; finish() then hands the descriptor to a worker that
 * flushes, closes and renames. A writer destroyed before that has succeeded goes through abort(),
 * which removes the part file. The part path stays in the shared set of open parts from
 * construction until release().
 */
#include "app/services/managed_files/managed_file_writer.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "app/common/async/worker.h"

namespace quorvel {

namespace {

// Reads errno itself, so it must be called before anything else can change errno.
[[noreturn]] void throwWriteErrno(const char* what, const std::filesystem::path& path) {
  throw std::filesystem::filesystem_error(what, path,
                                          std::error_code(errno, std::generic_category()));
}

}  // namespace

ManagedFileWriter::ManagedFileWriter(std::string storedPath, std::filesystem::path partFile,
                                     std::filesystem::path targetFile, int fd,
                                     std::shared_ptr<OpenPartFiles> openParts, int folderFd)
    : storedPath_(std::move(storedPath)),
      partFile_(std::move(partFile)),
      targetFile_(std::move(targetFile)),
      fd_(fd),
      folderFd_(folderFd),
      openParts_(std::move(openParts)) {
  if (openParts_) openParts_->insert(partFile_.string());
}

// The source is left done and with both descriptors at -1, so its destructor neither deletes the
// part file nor closes what the new writer now owns.
ManagedFileWriter::ManagedFileWriter(ManagedFileWriter&& other) noexcept
    : storedPath_(std::move(other.storedPath_)),
      partFile_(std::move(other.partFile_)),
      targetFile_(std::move(other.targetFile_)),
      fd_(std::exchange(other.fd_, -1)),
      folderFd_(std::exchange(other.folderFd_, -1)),
      done_(std::exchange(other.done_, true)),
      openParts_(std::move(other.openParts_)) {}

ManagedFileWriter::~ManagedFileWriter() {
  if (!done_) abort();
  // Closed only after abort(), which still needs the folder to unlink the part file.
  if (folderFd_ >= 0) ::close(folderFd_);
}

void ManagedFileWriter::write(std::string_view chunk) {
  if (fd_ < 0) {
    throw std::filesystem::filesystem_error("write to a closed managed file", partFile_,
                                            std::make_error_code(std::errc::bad_file_descriptor));
  }
  // One ::write may take fewer bytes than asked: of 10 bytes it may take 4, and the loop goes on
  // with the other 6. EINTR means nothing was written, so the same chunk is tried again.
  while (!chunk.empty()) {
    ssize_t written = ::write(fd_, chunk.data(), chunk.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throwWriteErrno("write managed file", partFile_);
    }
    chunk.remove_prefix(static_cast<size_t>(written));
  }
}

Task<void> ManagedFileWriter::finish() {
  // Taken out first, so a later write() or finish() throws and abort() cannot close the descriptor
  // a second time.
  int fd = std::exchange(fd_, -1);
  if (fd < 0) {
    throw std::filesystem::filesystem_error("finish a closed managed file", partFile_,
                                            std::make_error_code(std::errc::bad_file_descriptor));
  }
  // Durable before the rename, so a crash leaves the old target or the whole new one.
  // Named: see task.h.
  // Its own copy of the folder: the writer may be gone before the worker is done.
  const int folder = folderFd_ >= 0 ? ::fcntl(folderFd_, F_DUPFD_CLOEXEC, 0) : -1;
  auto flushAndRename = [fd, folder, part = partFile_, target = targetFile_] {
    struct CloseFolder {
      int fd;
      ~CloseFolder() {
        if (fd >= 0) ::close(fd);
      }
    } closeFolder{folder};
    bool synced = ::fsync(fd) == 0;
    // Saved now because the close below, which must happen even after a failed flush, may
    // overwrite errno.
    int syncError = errno;
    bool closed = ::close(fd) == 0;
    if (!synced) {
      throw std::filesystem::filesystem_error("flush managed file", part,
                                              std::error_code(syncError, std::generic_category()));
    }
    if (!closed) throwWriteErrno("close managed file", part);
    if (folder < 0) {
      std::filesystem::rename(part, target);
    } else if (::renameat(folder, part.filename().c_str(), folder, target.filename().c_str()) !=
               0) {
      throwWriteErrno("rename managed file", target);
    }
  };
  co_await runOnWorker(std::move(flushAndRename));
  // Reached only when the worker succeeded; if it threw, done_ stays false and the destructor
  // still removes the part file.
  done_ = true;
  release();
}

void ManagedFileWriter::abort() noexcept {
  done_ = true;
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (folderFd_ >= 0) {
    ::unlinkat(folderFd_, partFile_.filename().c_str(), 0);
  } else {
    std::error_code ignored;
    std::filesystem::remove(partFile_, ignored);
  }
  release();
}

// Dropping the set makes a second call do nothing, so it cannot erase the entry of a later writer
// that uses the same part path.
void ManagedFileWriter::release() {
  if (openParts_) openParts_->erase(partFile_.string());
  openParts_.reset();
}

}  // namespace quorvel
