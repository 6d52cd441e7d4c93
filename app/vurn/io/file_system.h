#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quorvel::vurn {

// An open file. Failures throw std::system_error (or std::filesystem::filesystem_error).
class FileHandle {
 public:
  virtual ~FileHandle() = default;

  // Reads up to `count` bytes at `offset`; fewer only at the end of the file.
  virtual size_t readAt(uint8_t* data, size_t count, int64_t offset) = 0;
  // Writes all `count` bytes at `offset`, or throws; bytes may have been written before a throw.
  virtual void writeAt(const uint8_t* data, size_t count, int64_t offset) = 0;
  virtual void truncate(int64_t length) = 0;
  virtual int64_t length() = 0;
  // Flushes the file to stable storage.
  virtual void sync() = 0;
  // An exclusive, non-blocking advisory lock over the whole file; throws when it is held.
  virtual void lockExclusive() = 0;
  // Whether the path still names this very file (it may have been deleted and recreated).
  virtual bool isSameFileAs(const std::filesystem::path& path) = 0;
  // Gives the file mode 0600 unless it has it already (a file an older build made 0644).
  virtual void restrictToOwner() = 0;
  virtual void close() = 0;
};

// The box store's file operations, injectable so tests can make them fail. Every file is created
// with mode 0600 and every directory with 0700, whatever the umask allows; nothing is made with
// wider rights and narrowed afterwards.
class FileSystem {
 public:
  enum class Mode {
    kRead,           // existing file, read only
    kReadWrite,      // read and write; created when missing, never truncated
    kWriteTruncate,  // created when missing, emptied when present
    kCreatePrivate,  // read and write; a new file, never an existing one or a link
  };

  virtual ~FileSystem() = default;

  virtual std::unique_ptr<FileHandle> open(const std::filesystem::path& path, Mode mode) = 0;
  virtual bool exists(const std::filesystem::path& path) = 0;
  // Creates the directory and its missing parents, each with mode 0700.
  virtual void createDirectories(const std::filesystem::path& path) = 0;
  // Gives an existing directory mode 0700 unless it has it already.
  virtual void restrictDirectoryToOwner(const std::filesystem::path& path) = 0;
  // The names of the entries of a directory.
  virtual std::vector<std::string> list(const std::filesystem::path& path) = 0;
  virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual void remove(const std::filesystem::path& path) = 0;
  // Makes the directory's entries (a rename into it) durable.
  virtual void syncDirectory(const std::filesystem::path& path) = 0;

  // The POSIX file system of the process.
  static FileSystem& system();
};

}  // namespace quorvel::vurn
