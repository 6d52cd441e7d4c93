#include "app/services/private_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/vurn/io/file_system.h"

namespace quorvel {
namespace {

bool narrow(int fd, mode_t wanted) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || (info.st_mode & 07777) == wanted) return false;
  return ::fchmod(fd, wanted) == 0;
}

// Takes `folder`.
size_t restrictBelow(int folder) {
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
  const int at = ::dirfd(listing);
  for (const std::string& name : names) {
    struct stat info {};
    if (::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      const int sub = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      if (narrow(sub, kPrivateFolderMode)) ++changed;
      changed += restrictBelow(sub);
    } else if (S_ISREG(info.st_mode) && (info.st_mode & 07777) != kPrivateFileMode) {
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

}  // namespace

void createPrivateDirectories(const std::filesystem::path& path) {
  vurn::FileSystem::system().createDirectories(path);
}

size_t restrictTreeToOwner(const std::filesystem::path& root) {
  const int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) return 0;
  const size_t changed = narrow(folder, kPrivateFolderMode) ? 1 : 0;
  return changed + restrictBelow(folder);
}

bool restrictFileToOwner(const std::filesystem::path& path) {
  const int file = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) return false;
  struct stat info {};
  const bool ok = ::fstat(file, &info) == 0 && S_ISREG(info.st_mode) &&
                  ((info.st_mode & 07777) == kPrivateFileMode || ::fchmod(file, kPrivateFileMode) == 0);
  ::close(file);
  return ok;
}

}  // namespace quorvel
