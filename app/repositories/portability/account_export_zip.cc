/*
 * Writes an export into a private folder of its own, copies it to where the user wants it and
 * clears up afterwards. writeAccountExportZip first removes stale export folders, then estimates
 * the size, which sets the progress total and decides between the runtime and the temporary
 * directory. The archive stays in its folder until disposeArchive removes both, so copyArchive has
 * to come before that. Folders left behind are recognised later by the shared name prefix, their
 * owner and their age.
 */
#include "app/repositories/portability/account_export_zip.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "app/common/debug_log.h"
#include "app/services/private_files.h"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

// Room left beside an export in the runtime directory, which other programs share.
constexpr int64_t kRuntimeHeadroom = int64_t{64} << 20;

std::chrono::system_clock::time_point modified(const struct stat& info) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) +
          std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// The newest modification among the folder's direct entries (links not followed), else the
// folder's own; none when it cannot be read.
std::optional<std::chrono::system_clock::time_point> lastWrite(int parent, const char* name) {
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // On success the stream takes over the descriptor and closedir closes it; just the failure path
  // has to close it by hand.
  DIR* folder = ::fdopendir(fd);
  if (!folder) {
    ::close(fd);
    return std::nullopt;
  }
  std::optional<std::chrono::system_clock::time_point> newest;
  bool readable = true;
  while (dirent* entry = ::readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info {};
    if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // One entry that cannot be examined makes the age unknown, and the sweep then leaves the
      // folder alone.
      readable = false;
      break;
    }
    // The entries count because writing to a file does not change the time of its folder: a long
    // export still being written looks recent here.
    if (!newest || modified(info) > *newest) newest = modified(info);
  }
  if (readable && !newest) {
    struct stat own {};
    if (::fstat(::dirfd(folder), &own) == 0) newest = modified(own);
  }
  ::closedir(folder);
  if (!readable) return std::nullopt;
  return newest;
}

// A missing file counts as 0, which makes the estimate smaller but does not stop the export.
int64_t sizeOfFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
             ? static_cast<int64_t>(info.st_size)
             : 0;
}

// What the progress counts: every byte handed to the zip writer.
int64_t expectedBytes(const AccountExportJob& job) {
  int64_t total = 0;
  for (const ZipBytesEntry& entry : job.entries) total += static_cast<int64_t>(entry.bytes.size());
  // Markdown is shorter than the body it comes from; pictures in the body weigh about 3/4.
  for (const ExportNote& note : job.notes.notes) {
    total += static_cast<int64_t>(note.contentJson.size());
  }
  // Keyed by source, so a picture embedded in several notes is counted once.
  for (const auto& [source, path] : job.notes.picturesOnDevice) total += sizeOfFile(path);
  for (const ZipFileEntry& file : job.files) total += sizeOfFile(file.sourcePath);
  return total;
}

}  // namespace

std::optional<double> ExportProgress::fraction() const {
  int64_t expected = total.load(std::memory_order_relaxed);
  // Without a total there is nothing to divide by; none tells the caller that the progress is not
  // known yet.
  if (expected <= 0) return std::nullopt;
  double value =
      static_cast<double>(done.load(std::memory_order_relaxed)) / static_cast<double>(expected);
  // The total is an estimate, so more bytes than expected may be written; the value is held at 1.
  return value > 1 ? 1.0 : value;
}

int64_t AccountExportArchive::length() const {
  struct stat info {};
  return ::stat(path_.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

AccountExportFolders AccountExportFolders::platform() {
  AccountExportFolders folders;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  // A relative path would depend on the working directory, so it is ignored like an unset variable
  // or a path that is no directory.
  if (runtime && runtime[0] == '/' && ::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) {
    folders.runtime = fs::path(runtime);
  }
  folders.temporary = fs::path(g_get_tmp_dir());
  return folders;
}

fs::path AccountExportFolders::choose(int64_t bytes) const {
  if (runtime) {
    struct statvfs space {};
    // Takes the blocks open to ordinary users, times their size. An export of 100 MiB needs more
    // than 164 MiB free; with less, or when the query fails, the temporary directory is used.
    if (::statvfs(runtime->c_str(), &space) == 0 &&
        static_cast<int64_t>(space.f_bavail) * static_cast<int64_t>(space.f_frsize) >
            bytes + kRuntimeHeadroom) {
      return *runtime;
    }
  }
  return temporary;
}

std::vector<fs::path> AccountExportFolders::all() const {
  std::vector<fs::path> folders;
  if (runtime) folders.push_back(*runtime);
  // Compared in normal form, so "/run//x" and "/run/x" count as one folder and are swept once.
  if (!runtime || runtime->lexically_normal() != temporary.lexically_normal()) {
    folders.push_back(temporary);
  }
  return folders;
}

void sweepStaleAccountExports(const fs::path& directory, std::chrono::system_clock::time_point now,
                              uid_t owner) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* folder = ::fdopendir(fd);
  if (!folder) {
    ::close(fd);
    return;
  }
  const auto cutOff = now - kStaleExportAge;
  // Names are collected first and removed after the listing is closed, so the directory does not
  // change while it is being read.
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(folder)) {
    std::string_view name = entry->d_name;
    if (!name.starts_with(kExportFolderPrefix)) continue;
    struct stat info {};
    // Our own real folders only: never a link, a file or another user's folder.
    if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != owner) {
      continue;
    }
    auto written = lastWrite(::dirfd(folder), entry->d_name);
    // A folder of unknown age is kept.
    if (written && *written < cutOff) stale.emplace_back(name);
  }
  ::closedir(folder);
  for (const std::string& name : stale) {
    std::error_code ignored;
    // remove_all removes links themselves, never what they point to.
    fs::remove_all(directory / name, ignored);
  }
}

void sweepStaleAccountExports(const AccountExportFolders& folders) {
  for (const fs::path& directory : folders.all()) {
    sweepStaleAccountExports(directory, std::chrono::system_clock::now(), ::getuid());
  }
}

AccountExportArchive writeAccountExportZip(const AccountExportJob& job) {
  // Comes before the choice of a folder, so the space of stale exports is already free when it is
  // measured.
  sweepStaleAccountExports(job.folders);
  const int64_t expected = expectedBytes(job);
  if (job.progress) job.progress->total.store(expected, std::memory_order_relaxed);
  std::string pattern =
      (job.folders.choose(expected) / (std::string(kExportFolderPrefix) + "XXXXXX")).string();
  // mkdtemp makes the folder 0700 under an unguessable name.
  if (!::mkdtemp(pattern.data())) {
    throw std::runtime_error("cannot make the export folder: " + std::string(std::strerror(errno)));
  }
  const fs::path folder(pattern);
  AccountExportArchive archive((folder / job.fileName).string());
  try {
    // When writing fails, the half-made folder goes and the same exception is passed on.
    writeAccountExportZipFile(archive.path(), job);
  } catch (...) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    throw;
  }
  return archive;
}

// Removes the whole parent folder, so it must be given an archive from writeAccountExportZip,
// which has that folder to itself. A failure is ignored; a later sweep can still remove the
// folder.
void disposeArchive(const AccountExportArchive& archive) {
  std::error_code ignored;
  fs::remove_all(fs::path(archive.path()).parent_path(), ignored);
}

void copyArchive(const AccountExportArchive& archive, const std::string& target) {
  const fs::path targetPath(target);
  // Lies in the target's own folder because a rename cannot cross file systems: "out/export.zip"
  // is first written as "out/.export.zip.XXXXXX". Until the rename an existing target stays
  // untouched.
  std::string pattern =
      (targetPath.parent_path() / ("." + targetPath.filename().string() + ".XXXXXX")).string();
  // mkstemp makes the file 0600.
  int out = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (out < 0) {
    throw std::runtime_error("cannot write beside " + target + ": " + std::strerror(errno));
  }
  auto fail = [&](const std::string& what) {
    // Saved first, as close and unlink may change errno before the message is made.
    int error = errno;
    ::close(out);
    ::unlink(pattern.c_str());
    throw std::runtime_error(what + ": " + std::strerror(error));
  };
  int in = ::open(archive.path().c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) fail("cannot read the archive");
  std::vector<char> buffer(size_t{1} << 20);
  for (;;) {
    ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(in);
      fail("cannot read the archive");
    }
    if (got == 0) break;
    // write may take less than it was given: of 1000 bytes it may accept 600, and the next round
    // sends the other 400.
    for (ssize_t at = 0; at < got;) {
      ssize_t put = ::write(out, buffer.data() + at, static_cast<size_t>(got - at));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        ::close(in);
        fail("cannot write " + target);
      }
      at += put;
    }
  }
  ::close(in);
  // The data is forced to disk before the rename, so that the target's name does not come to stand
  // for contents not yet stored.
  if (::fchmod(out, kPrivateFileMode) != 0 || ::fsync(out) != 0) fail("cannot write " + target);
  // close can still report a write error. `fail` is not used here, since it would close the
  // descriptor a second time.
  if (::close(out) != 0) {
    int error = errno;
    ::unlink(pattern.c_str());
    throw std::runtime_error("cannot write " + target + ": " + std::strerror(error));
  }
  // Replaces an existing target in one step: a reader sees either the old file or the complete new
  // one.
  if (::rename(pattern.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(pattern.c_str());
    throw std::runtime_error("cannot replace " + target + ": " + std::strerror(error));
  }
}

}  // namespace quorvel
