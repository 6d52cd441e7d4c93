/*
 * Streams a task file from disk into the parser and reports whether it was read, too large or
 * unreadable. The parser pulls pieces on demand, and each pull reads the descriptor, counts the
 * bytes, checks the UTF-8 and holds back a character split at the piece's end. An empty piece
 * means both the end and a failure, so the failure flags must be looked at after parsing and
 * before the result is used.
 */
#include "app/repositories/portability/task_import_file.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace quorvel {
namespace {

constexpr size_t kPieceBytes = size_t{1} << 20;

// The file's bytes in pieces of valid UTF-8; an empty piece at the end, or at the first problem.
class ImportFilePieces {
 public:
  ImportFilePieces(int fd, ExportProgress* progress) : fd_(fd), progress_(progress) {
    // At most three bytes of a cut character are carried over, so the buffer never has to grow
    // past this.
    buffer_.reserve(kPieceBytes + 4);
  }

  // The view points into the buffer that the following call overwrites, so the caller must be done
  // with one piece before asking for another.
  std::string_view next() {
    while (!ended_) {
      // A character cut at the end of the last piece comes first.
      buffer_.assign(carry_);
      carry_.clear();
      const size_t kept = buffer_.size();
      buffer_.resize(kept + kPieceBytes);
      const ssize_t got = readSome(buffer_.data() + kept, kPieceBytes);
      if (got < 0) {
        fail(false);
        break;
      }
      buffer_.resize(kept + static_cast<size_t>(got));
      read_ += got;
      if (progress_) progress_->done.store(read_);
      if (read_ > kMaxTaskImportFileBytes) {
        fail(true);
        break;
      }
      // One more pass still checks the carried bytes: with nothing left to complete them, a file
      // ending in half a character fails.
      if (got == 0) ended_ = true;
      const char* end = nullptr;
      if (!g_utf8_validate_len(buffer_.data(), buffer_.size(), &end)) {
        const auto valid = static_cast<size_t>(end - buffer_.data());
        const size_t rest = buffer_.size() - valid;
        // Only the start of a character, cut by the piece's end, may wait for the next piece.
        const bool cut =
            !ended_ && rest < 4 &&
            g_utf8_get_char_validated(end, static_cast<gssize>(rest)) == static_cast<gunichar>(-2);
        if (!cut) {
          fail(false);
          break;
        }
        carry_.assign(end, rest);
        buffer_.resize(valid);
      }
      // A short read may hold only part of a character; returning that empty piece would look like
      // the end, so the loop reads on.
      if (!buffer_.empty()) return buffer_;
    }
    return {};
  }

  bool failed() const { return failed_; }
  bool tooLarge() const { return tooLarge_; }

 private:
  ssize_t readSome(char* into, size_t count) {
    for (;;) {
      const ssize_t got = ::read(fd_, into, count);
      if (got >= 0 || errno != EINTR) return got;
    }
  }

  void fail(bool tooLarge) {
    failed_ = true;
    tooLarge_ = tooLarge;
    ended_ = true;
  }

  int fd_;
  ExportProgress* progress_;
  std::string buffer_;
  std::string carry_;
  int64_t read_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  bool tooLarge_ = false;
};

}  // namespace

TaskImportFile readTaskImportFile(const std::string& path, ExportProgress* progress) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang before the regular file check
  // could refuse it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  TaskImportFile file;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return file;
  }
  // This refuses by size before reading; the count in next() covers a file that grows meanwhile.
  // Exactly 64 MiB passes both.
  if (info.st_size > kMaxTaskImportFileBytes) {
    ::close(fd);
    file.status = TaskImportFileStatus::tooLarge;
    return file;
  }
  if (progress) progress->total.store(info.st_size);
  ImportFilePieces pieces(fd, progress);
  TaskImportResult result = TaskImport::parse([&pieces] { return pieces.next(); });
  ::close(fd);
  if (pieces.failed()) {
    file.status =
        pieces.tooLarge() ? TaskImportFileStatus::tooLarge : TaskImportFileStatus::unreadable;
    return file;
  }
  file.status = TaskImportFileStatus::read;
  // Must come before the move, which empties the tasks.
  file.listNames = result.tasks.distinctListNames();
  file.result = std::move(result);
  return file;
}

}  // namespace quorvel
