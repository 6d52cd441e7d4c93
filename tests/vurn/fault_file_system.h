/*
 * Forwards file operations to the system file system, throws std::system_error from those a test
 * has switched to fail, and logs writes, syncs, renames and some others. Opening a file wraps the
 * real handle in one that refers back to this object, so a switch set later also affects handles
 * that are already open. An entry is logged only after the real call returns, so a failed
 * operation leaves no trace in the log.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/vurn/io/file_system.h"

namespace quorvel::testing {

// Wraps the real file system, records what happens and fails chosen operations: a write can be
// cut short (part of it lands, then an error), syncs and renames can fail.
class FaultFileSystem : public vurn::FileSystem {
 public:
  // Bytes of the next write that land before it fails; negative: writes succeed.
  long shortWriteBytes = -1;
  // These switches stay on until the test clears them, unlike shortWriteBytes, which turns itself
  // off after one write.
  bool failSync = false;
  bool failRename = false;
  bool failSyncDirectory = false;
  bool failOpenForWrite = false;
  bool failTruncate = false;
  bool failCreatePrivate = false;
  std::string failOpenOf;        // file name whose opens fail, e.g. for want of descriptors
  std::vector<std::string> log;  // "write name", "sync name", "rename a b", "syncdir", ...

  std::unique_ptr<vurn::FileHandle> open(const std::filesystem::path& path, Mode mode) override {
    // Covers each mode except kRead, so it also stops a private create, and does so before
    // failCreatePrivate is looked at.
    if (failOpenForWrite && mode != Mode::kRead) fail("open");
    // Only the last path component is compared, so the name matches in whatever directory the file
    // lies.
    if (!failOpenOf.empty() && path.filename() == failOpenOf) fail("open");
    if (failCreatePrivate && mode == Mode::kCreatePrivate) fail("create");
    return std::make_unique<Handle>(*this, real().open(path, mode), path.filename().string());
  }
  bool exists(const std::filesystem::path& path) override { return real().exists(path); }
  void createDirectories(const std::filesystem::path& path) override {
    real().createDirectories(path);
  }
  void restrictDirectoryToOwner(const std::filesystem::path& path) override {
    real().restrictDirectoryToOwner(path);
  }
  std::vector<std::string> list(const std::filesystem::path& path) override {
    return real().list(path);
  }
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    // Thrown before the real call, so both names are left on disk as they were.
    if (failRename) fail("rename");
    real().rename(from, to);
    log.push_back("rename " + from.filename().string() + " " + to.filename().string());
  }
  void remove(const std::filesystem::path& path) override {
    real().remove(path);
    log.push_back("remove " + path.filename().string());
  }
  void syncDirectory(const std::filesystem::path& path) override {
    if (failSyncDirectory) fail("syncdir");
    real().syncDirectory(path);
    log.push_back("syncdir");
  }

 private:
  static vurn::FileSystem& real() { return vurn::FileSystem::system(); }
  // Callers see an I/O error whose text contains "injected" and the operation, which tells it
  // apart from a real failure.
  [[noreturn]] static void fail(const std::string& what) {
    throw std::system_error(std::make_error_code(std::errc::io_error), "injected " + what);
  }

  class Handle : public vurn::FileHandle {
   public:
    Handle(FaultFileSystem& fs, std::unique_ptr<vurn::FileHandle> inner, std::string name)
        : fs_(fs), inner_(std::move(inner)), name_(std::move(name)) {}
    size_t readAt(uint8_t* data, size_t count, int64_t offset) override {
      return inner_->readAt(data, count, offset);
    }
    void writeAt(const uint8_t* data, size_t count, int64_t offset) override {
      if (fs_.shortWriteBytes >= 0) {
        // With 3 set and 10 bytes to write, 3 land. With 20 set, all 10 land and the write still
        // fails, which models an error reported after the data was stored.
        const size_t part = std::min(count, static_cast<size_t>(fs_.shortWriteBytes));
        // Reset before the inner write, so the fault strikes once and a following write, such as a
        // retry, goes through.
        fs_.shortWriteBytes = -1;
        inner_->writeAt(data, part, offset);
        fail("short write");
      }
      inner_->writeAt(data, count, offset);
      fs_.log.push_back("write " + name_);
    }
    void truncate(int64_t length) override {
      // The file keeps its full length, so a caller that tries to undo a short write is left with
      // the partial bytes.
      if (fs_.failTruncate) fail("truncate");
      inner_->truncate(length);
      fs_.log.push_back("truncate " + name_ + " " + std::to_string(length));
    }
    int64_t length() override { return inner_->length(); }
    void sync() override {
      // Bytes written earlier have already gone to the real file and stay readable there; only the
      // sync is reported as failed.
      if (fs_.failSync) fail("sync");
      inner_->sync();
      fs_.log.push_back("sync " + name_);
    }
    // Passed straight through, so the real lock is taken.
    void lockExclusive() override { inner_->lockExclusive(); }
    void restrictToOwner() override { inner_->restrictToOwner(); }
    bool isSameFileAs(const std::filesystem::path& path) override {
      return inner_->isSameFileAs(path);
    }
    void close() override {
      inner_->close();
      fs_.log.push_back("close " + name_);
    }

   private:
    // A reference, not ownership: the file system must outlive each handle it has opened.
    FaultFileSystem& fs_;
    std::unique_ptr<vurn::FileHandle> inner_;
    std::string name_;
  };
};

}  // namespace quorvel::testing
