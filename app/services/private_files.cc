/*
 * Keeps files and folders to their owner's access and replaces a file in one step. Modes are
 * checked and changed through open descriptors, so the object that was opened is the one changed,
 * even if its name is reused meanwhile. The tree walk opens the root, then handles each folder
 * through its parent's descriptor. Replacing a file writes a temporary file beside the target and
 * renames it once its bytes are flushed.
 */
#include "app/services/private_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "app/vurn/io/file_system.h"

namespace quorvel {
namespace {

// True just when the mode was changed; an already matching mode and a failure both give false,
// which keeps the callers' counts right. The whole mode is set, so 0644 becomes 0600, but so does
// 0400.
bool narrow(int fd, mode_t wanted) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || (info.st_mode & 07777) == wanted) return false;
  return ::fchmod(fd, wanted) == 0;
}

// Takes `folder`.
size_t restrictBelow(int folder) {
  // fdopendir takes over the descriptor when it succeeds, and closedir then closes it. When it
  // fails the descriptor is still ours to close.
  size_t changed = 0;
  DIR* listing = ::fdopendir(folder);
  if (listing == nullptr) {
    ::close(folder);
    return 0;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  // Belongs to listing and is valid until closedir, so the names are resolved in this folder even
  // if its path changes.
  const int at = ::dirfd(listing);
  for (const std::string& name : names) {
    struct stat info {};
    // A link is reported as itself, neither folder nor regular file, so it matches no branch below
    // and is left alone.
    if (::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      // O_NOFOLLOW again, because the entry may have become a link since fstatat. The recursive
      // call closes sub.
      const int sub = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      if (narrow(sub, kPrivateFolderMode)) ++changed;
      changed += restrictBelow(sub);
    } else if (S_ISREG(info.st_mode) && (info.st_mode & 07777) != kPrivateFileMode) {
      // O_NONBLOCK keeps the open from hanging if a pipe has taken the file's name since the
      // check.
      const int file =
          ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (file < 0) continue;
      if (narrow(file, kPrivateFileMode)) ++changed;
      ::close(file);
    }
  }
  ::closedir(listing);
  return changed;
}

// Reads errno, so call it before anything else can overwrite it.
std::string errnoText(const char* what) {
  return std::string(what) + ": " + std::generic_category().message(errno);
}

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  // write may take fewer bytes than asked: of 10000 it may take 4096, and the next round offers
  // the remaining 5904. A signal's interruption is retried; on other errors errno is left for the
  // caller.
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string replacePrivateFile(const std::filesystem::path& path, const std::string& bytes) {
  auto dir = path.parent_path();
  // A bare file name has no parent: there is no folder to make, and "." is flushed at the end.
  if (!dir.empty()) {
    try {
      createPrivateDirectories(dir);
    } catch (const std::system_error& error) {
      return std::string("creating the folder: ") + error.code().message();
    }
  }
  const std::filesystem::path temp(path.string() + ".tmp");
  // Made afresh, never through a link: what is found there is a crash's leftover (or planted),
  // and is removed (a link itself, not what it points to).
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(temp.c_str(), kFlags, kPrivateFileMode);
  if (fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0) {
    fd = ::open(temp.c_str(), kFlags, kPrivateFileMode);
  }
  if (fd < 0) return errnoText("opening the temporary file");
  std::string error;
  if (!writeAll(fd, bytes)) {
    error = errnoText("writing");
  } else if (::fsync(fd) != 0) {
    error = errnoText("flushing");
  }
  // Closes after a failed write too, but keeps the first error, which tells the real cause.
  if (::close(fd) != 0 && error.empty()) error = errnoText("closing");
  // The rename must follow the flush; otherwise a crash could leave the new name on a file whose
  // bytes never reached the disk.
  if (error.empty() && ::rename(temp.c_str(), path.c_str()) != 0) error = errnoText("renaming");
  if (!error.empty()) {
    ::unlink(temp.c_str());
    return error;
  }
  // Make the rename itself durable.
  int dirFd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new file is already in place here, so a folder that cannot be opened or flushed is not
  // reported as a failure.
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return {};
}

void createPrivateDirectories(const std::filesystem::path& path) {
  vurn::FileSystem::system().createDirectories(path);
}

size_t restrictTreeToOwner(const std::filesystem::path& root) {
  // A data folder kept elsewhere (a home on another disk) may be a link the user made at the
  // root; a link below it is never followed.
  struct stat link {};
  // A link owned by another user keeps O_NOFOLLOW, so the open fails and the result is 0.
  const bool usersLink =
      ::lstat(root.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid == ::geteuid();
  const int folder =
      ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (usersLink ? 0 : O_NOFOLLOW));
  if (folder < 0) return 0;
  const size_t changed = narrow(folder, kPrivateFolderMode) ? 1 : 0;
  return changed + restrictBelow(folder);
}

bool restrictFileToOwner(const std::filesystem::path& path) {
  const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) return false;
  struct stat info {};
  // Unlike narrow(), this is true when the mode was already right. Folders, pipes and devices are
  // refused before any change.
  const bool ok =
      ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) &&
      ((info.st_mode & 07777) == kPrivateFileMode || ::fchmod(file, kPrivateFileMode) == 0);
  ::close(file);
  return ok;
}

}  // namespace quorvel
