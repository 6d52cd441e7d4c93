/*
 * Implements file and directory access on POSIX calls, making files as 0600 and directories as
 * 0700. open() turns a mode into flags and hands the descriptor to a handle, which owns it until
 * close() or the destructor. Reads and writes carry their own offset, so a handle keeps no
 * position between calls. fail() turns errno into a std::system_error, while exists, list, rename
 * and remove go through std::filesystem.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/vurn/io/file_system.h"

namespace quorvel::vurn {
namespace {

constexpr mode_t kFileMode = 0600;
constexpr mode_t kDirectoryMode = 0700;

// Reads errno, so it has to be called before anything else that may change it.
[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path) {
  throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// mkdir and open apply the umask, which may only take rights away from these modes; a umask that
// takes the owner's own rights gets them back at once, the file being the owner's alone all along.
void ensureOwnerRights(int fd, mode_t wanted, const std::filesystem::path& path) {
  struct stat info;
  if (::fstat(fd, &info) != 0) fail("Cannot stat", path);
  // The mask leaves out the file type bits of st_mode. With umask 0277 a file created as 0600
  // comes out as 0400, differs from wanted and is set back; a matching mode needs no second call.
  if ((info.st_mode & 07777) != wanted && ::fchmod(fd, wanted) != 0) {
    fail("Cannot change mode of", path);
  }
}

class PosixFileHandle : public FileHandle {
 public:
  PosixFileHandle(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFileHandle() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Goes on after short reads and returns less than count only at the end of the file: 64 bytes
  // asked for at offset 80 of a 100-byte file return 20.
  size_t readAt(uint8_t* data, size_t count, int64_t offset) override {
    size_t done = 0;
    while (done < count) {
      const ssize_t n =
          ::pread(fd_, data + done, count - done, offset + static_cast<int64_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("Cannot read", path_);
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  void writeAt(const uint8_t* data, size_t count, int64_t offset) override {
    size_t done = 0;
    while (done < count) {
      const ssize_t n =
          ::pwrite(fd_, data + done, count - done, offset + static_cast<int64_t>(done));
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("Cannot write", path_);
      }
      done += static_cast<size_t>(n);
    }
  }

  void truncate(int64_t length) override {
    if (::ftruncate(fd_, length) != 0) fail("Cannot truncate", path_);
  }

  int64_t length() override {
    struct stat info;
    if (::fstat(fd_, &info) != 0) fail("Cannot stat", path_);
    return info.st_size;
  }

  void sync() override {
    if (::fsync(fd_) != 0) fail("Cannot sync", path_);
  }

  // LOCK_NB makes a lock held elsewhere fail at once instead of waiting. The lock belongs to the
  // open file description and goes when its last descriptor is closed.
  void lockExclusive() override {
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      fail("Cannot lock", path_);
    }
  }

  void restrictToOwner() override { ensureOwnerRights(fd_, kFileMode, path_); }

  // Compares device and inode, so it notices when the path has come to name another file, as after
  // a rename over it. If either stat fails, the answer is false.
  bool isSameFileAs(const std::filesystem::path& path) override {
    struct stat mine;
    struct stat named;
    if (::fstat(fd_, &mine) != 0) return false;
    if (::stat(path.c_str(), &named) != 0) return false;
    return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
  }

  void close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    // Cleared before the call, so that neither a second close() nor the destructor closes a number
    // the system may have given to another file since.
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) fail("Cannot close", path_);
  }

 private:
  int fd_;
  std::filesystem::path path_;
};

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<FileHandle> open(const std::filesystem::path& path, Mode mode) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case Mode::kRead:
        flags |= O_RDONLY;
        break;
      case Mode::kReadWrite:
        flags |= O_RDWR | O_CREAT;
        break;
      case Mode::kWriteTruncate:
        flags |= O_RDWR | O_CREAT | O_TRUNC;
        break;
      case Mode::kCreatePrivate:
        flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    int fd;
    do {
      fd = ::open(path.c_str(), flags, kFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fail("Cannot open", path);
    return std::make_unique<PosixFileHandle>(fd, path);
  }

  bool exists(const std::filesystem::path& path) override { return std::filesystem::exists(path); }

  void createDirectories(const std::filesystem::path& path) override {
    // Each missing part is made with the final mode, never group- or world-readable for a moment.
    std::filesystem::path made;
    // For /a/./b the parts are /, a and b, so made grows from / to /a to /a/b.
    for (const auto& part : path.lexically_normal()) {
      made /= part;
      if (part.empty() || part == made.root_path() || part == "." || part == "..") continue;
      if (::mkdir(made.c_str(), kDirectoryMode) == 0) {
        // Only a directory made here gets its mode set; one that already existed keeps its own.
        restrictDirectoryToOwner(made);
      } else if (errno != EEXIST) {
        fail("Cannot create directory", made);
      } else if (!std::filesystem::is_directory(made)) {
        // mkdir reports EEXIST for a plain file too. The is_directory() check may leave errno
        // stale, so the reason is set by hand for fail().
        errno = ENOTDIR;
        fail("Cannot create directory", made);
      }
    }
  }

  void restrictDirectoryToOwner(const std::filesystem::path& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("Cannot open directory", path);
    try {
      ensureOwnerRights(fd, kDirectoryMode, path);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
  }

  std::vector<std::string> list(const std::filesystem::path& path) override {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    std::filesystem::rename(from, to);
  }

  void remove(const std::filesystem::path& path) override { std::filesystem::remove(path); }

  void syncDirectory(const std::filesystem::path& path) override {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail("Cannot open directory", path);
    const int result = ::fsync(fd);
    // The close() below may overwrite errno, so the cause of a failed fsync is kept for fail().
    const int error = errno;
    ::close(fd);
    if (result != 0) {
      errno = error;
      fail("Cannot sync directory", path);
    }
  }
};

}  // namespace

FileSystem& FileSystem::system() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace quorvel::vurn
