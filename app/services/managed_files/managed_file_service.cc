/*
 * Keeps private copies of files below one root folder and hands out paths relative to it for
 * storing. Outside names become a relative path, which is joined to the root and confined there,
 * first as text and then with links resolved. Imports then open the folders one by one on a worker
 * and copy through a part file that is renamed into place. Lookups go the other way, from stored
 * path to confined absolute path. The confinement methods need the root, so init() must have run;
 * targetOf() and resolvePath() see to that.
 */
#include "app/services/managed_files/managed_file_service.h"

#include <fcntl.h>
#include <glib.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "app/common/async/worker.h"
#include "app/common/debug_log.h"
#include "app/common/files/path_text.h"
#include "app/common/text/byte_text.h"
#include "app/common/text/unicode_text.h"
#include "app/services/preferences/file_preference_store.h"
#include "app/services/private_files.h"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFilesFolder = "files";
constexpr std::string_view kVurnFolder = "vurn";
// Stands in for the record id in writeBytes(), so a folder holds one such file per extension.
constexpr std::string_view kProfileSegment = "avatar";
// A file name is at most 255 bytes here; the rest is room for a writer's ".<n>.part" suffix.
constexpr size_t kMaxFileNameBytes = 232;
// Counted in bytes after lower-casing, without the dot.
constexpr size_t kMaxExtensionBytes = 16;
// What a cut name keeps of its end: "-" and a digest of the whole name, so cut names stay apart.
constexpr size_t kCutMarkBytes = 17;

// The boxes an older build kept in the documents directory, in the order they are moved.
constexpr std::array<std::string_view, 13> kLegacyBoxNames = {
    "tasks",           "task_lists",  "task_tags",
    "notes",           "note_lists",  "note_tags",
    "events_items",    "events_tags", "events_calendar_accounts",
    "media_items",     "media_tags",  "media_lists",
    "scratchpad_pages"};
constexpr std::array<std::string_view, 2> kLegacyBoxSuffixes = {".vurn", ".lock"};

// Drive-letter paths count as absolute here, so callers that go on to open the path test
// isDriveLetterPath() as well and turn those away.
bool isAbsolutePath(std::string_view path) {
  return (!path.empty() && path[0] == '/') || isDriveLetterPath(path);
}

bool pathStartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Whether `path` lies below `directory` (not the directory itself); both lexically normal.
bool isStrictlyInside(const std::string& directory, const std::string& path) {
  // The size test comes first, which keeps the index below in range and demands at least one
  // character after the slash. The slash test keeps siblings out: "/data/application" starts with
  // "/data/app" but is not inside it.
  return path.size() > directory.size() + 1 && pathStartsWith(path, directory) &&
         path[directory.size()] == '/';
}

std::string lexicallyNormal(const fs::path& path) {
  // lexically_normal() keeps a trailing slash, so "/data/app/" and "/data/app" would compare as
  // different folders; the loop strips it and leaves a lone "/" alone.
  std::string text = path.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool isSafeSegmentChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// One path segment from outside text: runs of other characters become "_". A segment of dots
// only would name the folder itself or its parent, so it becomes "_" too.
std::string sanitizeSegment(std::string_view value) {
  // Works byte by byte, so a multi-byte character is one run: "a é/b" gives "a_b". Text that is
  // empty after trimming becomes "file", which means the result is never empty and never holds a
  // slash.
  std::string_view trimmed = trimUnicode(value);
  std::string segment;
  bool inRun = false;
  for (char c : trimmed) {
    if (isSafeSegmentChar(static_cast<unsigned char>(c))) {
      segment.push_back(c);
      inRun = false;
    } else if (!inRun) {
      segment.push_back('_');
      inRun = true;
    }
  }
  if (segment.empty()) return "file";
  if (segment.find_first_not_of('.') == std::string::npos) return "_";
  return segment;
}

// FNV-1a: stable across builds, as stored paths outlive them.
std::string digestHex(std::string_view text) {
  // The 64-bit hash is written from its lowest four bits backwards into 16 zero-filled digits, so
  // the length is fixed and kCutMarkBytes can rely on it. Changing the constants would give cut
  // names a new path and lose the files stored under the old one.
  uint64_t hash = 14695981039346656037ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) hex[static_cast<size_t>(i)] = kHex[hash & 0xf];
  return hex;
}

// Server-given names can be longer than the file system allows.
std::string cutSegment(std::string segment, size_t limit) {
  if (segment.size() <= limit) return segment;
  // The digest must be taken before the resize, since it has to cover the part that is cut away.
  // With a limit of 232, a 300-byte name keeps its first 215 bytes and gains the 17-byte mark. The
  // limit must be at least kCutMarkBytes, or the subtraction wraps around.
  std::string mark = "-" + digestHex(segment);
  segment.resize(limit - kCutMarkBytes);
  return segment + mark;
}

// The extension lower-cased, without control characters and short; none when nothing is left.
std::optional<std::string> extensionFromName(std::string_view fileName) {
  std::string name = withForwardSlashes(fileName);
  if (size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  // Only the last dot of the last path segment counts: "a.tar.gz" gives "gz", while ".profile" and
  // "name." give none.
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  std::string extension;
  for (char c : std::string_view(name).substr(dot + 1)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) extension.push_back(c);
  }
  extension = toLowerCase(extension);
  if (extension.size() > kMaxExtensionBytes) {
    // The byte at `end` is the first one dropped. If it is a continuation byte, the cut falls
    // inside a character, and `end` moves back to that character's first byte, which is dropped
    // too.
    size_t end = kMaxExtensionBytes;
    // Never half a character: back off over UTF-8 continuation bytes.
    while (end > 0 && (static_cast<unsigned char>(extension[end]) & 0xc0) == 0x80) --end;
    extension.resize(end);
  }
  if (extension.empty()) return std::nullopt;
  return extension;
}

[[noreturn]] void throwRefused(const fs::path& path) {
  throw fs::filesystem_error("managed path outside the managed root", path,
                             std::make_error_code(std::errc::operation_not_permitted));
}

[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

// Takes `fd`.
std::string sha256Hex(int fd, const fs::path& path) {
  // Closes the descriptor on its error exits as well as at the end, so the caller must not close
  // it again. Reading in 64 KiB pieces keeps memory use independent of the file's size.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  &EVP_MD_CTX_free);
  if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
    ::close(fd);
    throw std::runtime_error("SHA-256 is not available");
  }
  std::vector<char> buffer(1 << 16);
  while (true) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close() may overwrite errno.
      int error = errno;
      ::close(fd);
      throw fs::filesystem_error("read managed file", path,
                                 std::error_code(error, std::generic_category()));
    }
    if (got == 0) break;
    EVP_DigestUpdate(context.get(), buffer.data(), static_cast<size_t>(got));
  }
  ::close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context.get(), digest, &length);
  return lowerHex(std::span<const unsigned char>(digest, length));
}

// An owned file descriptor.
class OwnedFd {
 public:
  OwnedFd() = default;
  explicit OwnedFd(int fd) : fd_(fd) {}
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The source is left at -1, so exactly one of the two objects closes the descriptor.
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  // Gives the descriptor up without closing it: for a caller that must see the result of close(),
  // or for handing it to another owner.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// A file below the root: its folder, open, and its name in there.
struct OpenedFolder {
  OwnedFd folder;
  std::string name;
};

// Opens the folder of `relative` (a path below the root that confined() accepted) one segment at
// a time from the root without following a link at any step: a link another process puts on the
// way after the check is refused, not followed. With `create` missing folders are made.
OpenedFolder openFolderInside(const std::string& root, std::string_view relative, bool create) {
  // For "files/notes/42.pdf" this opens the root, then "files", then "notes", and returns the open
  // "notes" with the name "42.pdf". The last segment is neither opened nor checked, so the caller
  // must use its own no-follow flag on it. The root itself may be reached through a link; only the
  // segments below it may not.
  if (create) createPrivateDirectories(root);
  OwnedFd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) throwErrno("open managed root", root);
  size_t start = 0;
  for (;;) {
    size_t end = relative.find('/', start);
    std::string segment(relative.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return {std::move(folder), std::move(segment)};
    start = end + 1;
    // A doubled slash yields an empty segment, which names no folder.
    if (segment.empty()) continue;
    constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(folder.get(), segment.c_str(), kFlags);
    if (next < 0 && errno == ENOENT && create) {
      // EEXIST is fine: someone else made the folder between the two calls. The second openat()
      // still decides whether it really is a folder and not a link.
      if (::mkdirat(folder.get(), segment.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) {
        throwErrno("create managed folder", fs::path(root) / relative.substr(0, end));
      }
      next = ::openat(folder.get(), segment.c_str(), kFlags);
    }
    if (next < 0) throwErrno("open managed folder", fs::path(root) / relative.substr(0, end));
    // The parent is closed only now, after the child was opened relative to it.
    folder = OwnedFd(next);
  }
}

// The regular file itself, opened without following a link; -1 when there is none.
int openFileInside(const std::string& root, std::string_view relative) {
  try {
    OpenedFolder at = openFolderInside(root, relative, false);
    int fd = ::openat(at.folder.get(), at.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    // The check runs on the open descriptor, so it describes the very file that will be read, even
    // if the name is pointed elsewhere meanwhile.
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
      ::close(fd);
      return -1;
    }
    return fd;
  } catch (const fs::filesystem_error&) {
    return -1;
  }
}

// Copies `source` (a file the user picked, anywhere) through "<name>.part" in the opened folder.
void copyInto(const fs::path& source, OpenedFolder& at, const fs::path& target) {
  // Links are followed for the source, as it is the user's own choice; the no-follow rule holds
  // for the managed side only.
  OwnedFd from(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) throwErrno("open file to import", source);
  const std::string part = at.name + ".part";
  ::unlinkat(at.folder.get(), part.c_str(), 0);
  // O_EXCL makes the open fail if the name exists again after the unlink, so the copy always goes
  // into a newly made file with private permissions.
  OwnedFd to(::openat(at.folder.get(), part.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode));
  if (to.get() < 0) throwErrno("open managed file", target);
  try {
    std::vector<char> buffer(1 << 16);
    for (;;) {
      ssize_t got = ::read(from.get(), buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throwErrno("read file to import", source);
      if (got == 0) break;
      // write() may take fewer bytes than offered, so the rest is offered again from where it
      // stopped.
      for (ssize_t done = 0; done < got;) {
        ssize_t written = ::write(to.get(), buffer.data() + done, static_cast<size_t>(got - done));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) throwErrno("write managed file", target);
        done += written;
      }
    }
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (::fsync(to.get()) != 0) throwErrno("flush managed file", target);
    // Closed by hand because a late write error can show up here, where the destructor would
    // ignore it. release() comes first so that the destructor does not close the same number a
    // second time.
    if (::close(to.release()) != 0) throwErrno("close managed file", target);
    // Both names are in the same open folder, so the rename replaces an earlier file in one step:
    // readers find either the old content or the complete new one.
    if (::renameat(at.folder.get(), part.c_str(), at.folder.get(), at.name.c_str()) != 0) {
      throwErrno("rename managed file", target);
    }
  } catch (...) {
    ::unlinkat(at.folder.get(), part.c_str(), 0);
    throw;
  }
}

// The entry itself (a link is not followed); none when it or a folder on the way is missing.
std::optional<struct stat> statInside(const std::string& root, std::string_view relative) {
  try {
    OpenedFolder at = openFolderInside(root, relative, false);
    struct stat info {};
    if (::fstatat(at.folder.get(), at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      return std::nullopt;
    }
    return info;
  } catch (const fs::filesystem_error&) {
    return std::nullopt;
  }
}

void moveLegacyBoxFiles(const fs::path& documents, const fs::path& store,
                        const std::function<void(const fs::path&, const fs::path&)>& rename) {
  // When both folders are the same, source and target would be the same files and there is nothing
  // to move.
  if (lexicallyNormal(withForwardSlashes(documents.string())) ==
      lexicallyNormal(withForwardSlashes(store.string()))) {
    return;
  }
  for (std::string_view box : kLegacyBoxNames) {
    for (std::string_view suffix : kLegacyBoxSuffixes) {
      std::string name = std::string(box) + std::string(suffix);
      fs::path source = documents / name;
      fs::path target = store / name;
      // A file already in the store wins and the old one stays where it is. This also makes
      // repeated runs harmless: once moved, the source no longer exists and the pair is skipped.
      if (!fs::exists(source) || fs::exists(target)) continue;
      createPrivateDirectories(target.parent_path());
      try {
        rename(source, target);
        continue;
      } catch (const fs::filesystem_error&) {
        // Across file systems: copy, then drop the old file.
      }
      OpenedFolder at = openFolderInside(store.string(), name, true);
      copyInto(source, at, target);
      // Reached only after copyInto() has flushed and renamed the copy. If it throws, the old file
      // is still in place for the next run.
      fs::remove(source);
    }
  }
}

// `candidate` when it lies strictly inside `root`, also after resolving links; else "".
std::string confinedIn(const std::string& root, const fs::path& candidate) {
  // The text check settles ".." and "." without touching the disk: with root "/data/app", the
  // candidate "/data/app/files/../../x" becomes "/data/x" and is refused. `root` must already be
  // normal and without a trailing slash, since it is compared as it stands.
  std::string text = lexicallyNormal(candidate);
  if (!isStrictlyInside(root, text)) return {};
  // A link inside the root may point anywhere; what it reaches must stay inside too.
  std::error_code error;
  // The root is resolved too, because it may itself lie behind a link; comparing a resolved path
  // with an unresolved root would then refuse everything. The weak form accepts targets that do
  // not exist yet.
  fs::path realRoot = fs::weakly_canonical(root, error);
  if (error) return {};
  fs::path real = fs::weakly_canonical(text, error);
  if (error || !isStrictlyInside(lexicallyNormal(realRoot), lexicallyNormal(real))) return {};
  // Returns the unresolved text, which still begins with `root`, so that callers can cut the root
  // off by its length. A link that stays inside the root passes here, yet openFolderInside()
  // refuses it when it stands in for a folder on the way.
  return text;
}

}  // namespace

ManagedFileLocations ManagedFileLocations::platform() {
  ManagedFileLocations locations;
  locations.supportDirectory = [] { return applicationSupportDirectory(); };
  locations.documentsDirectory = []() -> std::optional<fs::path> {
    // GLib returns null when the user has no documents folder configured; none then makes
    // prepareVurnStoragePath() skip the move of old boxes.
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    if (documents == nullptr || documents[0] == '\0') return std::nullopt;
    return fs::path(documents);
  };
  locations.rename = [](const fs::path& from, const fs::path& to) { fs::rename(from, to); };
  return locations;
}

ManagedFileService& ManagedFileService::instance() {
  static ManagedFileService service;
  return service;
}

ManagedFileService::ManagedFileService(ManagedFileLocations locations)
    : locations_(std::move(locations)) {}

void ManagedFileService::init() {
  // The first call fixes the root for the life of the service. It is stored normalized because
  // relativeOf() and toStoredPath() cut it off by its length.
  if (root_) return;
  root_ = lexicallyNormal(withForwardSlashes(locations_.supportDirectory().string()));
}

const std::string& ManagedFileService::root() {
  init();
  return *root_;
}

// Dereferences root_ without a check, so init() must come first.
std::string ManagedFileService::confined(const fs::path& candidate) const {
  return confinedIn(*root_, candidate);
}

// Gives the absolute path for a stored one, or "" when it is empty or leads outside the root. The
// file need not exist.
std::string ManagedFileService::resolvePath(std::string_view storedPath) {
  if (storedPath.empty()) return {};
  init();
  return resolveManagedPath(*root_, storedPath);
}

// The reverse of resolvePath() by text alone: with root "/data/app",
// "/data/app/files/notes/42.pdf" becomes "files/notes/42.pdf". Anything relative, outside the root
// or holding a parent segment comes back unchanged, which normalizeStoredPath() uses as its sign
// that the path is not managed.
std::string ManagedFileService::toStoredPath(std::string_view path) {
  if (path.empty() || !isAbsolutePath(path)) return std::string(path);
  init();
  std::string normalized = withForwardSlashes(path);
  if (hasParentSegment(normalized) || !pathStartsWith(normalized, *root_ + "/")) {
    return std::string(path);
  }
  return normalized.substr(root_->size() + 1);
}

std::string ManagedFileService::buildRelativePath(std::string_view recordId,
                                                  std::string_view folder,
                                                  std::string_view fileName) {
  // Only the extension of `fileName` survives; the name comes from the record. Record "42" in
  // folder "notes" with "Scan.PDF" gives "files/notes/42.pdf", so importing again with the same
  // three values replaces the earlier file.
  std::optional<std::string> extension = extensionFromName(fileName);
  // Leaves room for the dot and extension, so the full name stays within the limit: "pdf" leaves
  // 232 - 4 = 228 bytes for the record.
  const size_t nameLimit = kMaxFileNameBytes - (extension ? extension->size() + 1 : 0);
  std::string path = std::string(kFilesFolder) + "/" +
                     cutSegment(sanitizeSegment(folder), kMaxFileNameBytes) + "/" +
                     cutSegment(sanitizeSegment(recordId), nameLimit);
  if (extension) path += "." + *extension;
  return path;
}

std::string ManagedFileService::relativeOf(const fs::path& confinedPath) const {
  // Expects a path that confined() accepted. With root "/data/app", nine characters long, the cut
  // at ten drops the slash as well.
  return confinedPath.string().substr(root_->size() + 1);
}

fs::path ManagedFileService::targetOf(const std::string& relativePath) {
  init();
  // Joined as text rather than with the path operator "/", which would discard the root if
  // `relativePath` began with a slash.
  std::string target = confined(*root_ + "/" + relativePath);
  if (target.empty()) throwRefused(relativePath);
  return target;
}

Task<std::string> ManagedFileService::importFile(std::string recordId, std::string folder,
                                                 std::string fileName, std::string sourcePath) {
  // Two forms of one path are kept: `relative` is returned for storing, `target` is where the copy
  // goes.
  std::string relative = buildRelativePath(recordId, folder, fileName);
  fs::path target = targetOf(relative);
  if (!isAbsolutePath(sourcePath) || isDriveLetterPath(sourcePath)) {
    throw fs::filesystem_error("import a file by a relative path", sourcePath,
                               std::make_error_code(std::errc::invalid_argument));
  }
  // The source already is the managed file, so there is nothing to copy.
  if (lexicallyNormal(withForwardSlashes(sourcePath)) == target.string()) co_return relative;
  // Named: see task.h.
  auto copy = [root = *root_, inside = relativeOf(target), source = fs::path(sourcePath), target] {
    OpenedFolder at = openFolderInside(root, inside, true);
    copyInto(source, at, target);
  };
  co_await runOnWorker(std::move(copy));
  co_return relative;
}

// Unlike importFile(), the caller chooses the relative path, and gets the absolute path back.
Task<std::string> ManagedFileService::stageFile(std::string relativePath, std::string sourcePath) {
  fs::path target = targetOf(relativePath);
  auto copy = [root = *root_, inside = relativeOf(target), source = fs::path(sourcePath), target] {
    OpenedFolder at = openFolderInside(root, inside, true);
    copyInto(source, at, target);
  };
  co_await runOnWorker(std::move(copy));
  co_return target.string();
}

Task<std::string> ManagedFileService::stageBytes(std::string relativePath, std::string bytes) {
  fs::path target = targetOf(relativePath);
  // Named before the await: GCC 12 destroys the captures of a temporary lambda there twice.
  auto write = [target, bytes = std::move(bytes)] { return replacePrivateFile(target, bytes); };
  std::string failure = co_await runOnWorker(std::move(write));
  // replacePrivateFile() reports failure as text and success as an empty string; the text becomes
  // the exception's message, always with the general I/O error code.
  if (!failure.empty()) {
    throw fs::filesystem_error(failure, target, std::make_error_code(std::errc::io_error));
  }
  co_return target.string();
}

Task<std::string> ManagedFileService::normalizeStoredPath(std::string recordId, std::string folder,
                                                          std::string fileName, std::string path) {
  // Relative paths are taken as already stored and, like empty and drive-letter paths, returned as
  // they are.
  if (path.empty() || !isAbsolutePath(path) || isDriveLetterPath(path)) co_return path;
  std::string stored = toStoredPath(path);
  if (stored != path) co_return stored;
  std::error_code error;
  // Outside the root only a regular file can be imported. For one that is missing or cannot be
  // examined, the old path is kept rather than failing.
  if (!fs::is_regular_file(path, error)) co_return path;
  co_return co_await importFile(std::move(recordId), std::move(folder), std::move(fileName),
                                std::move(path));
}

Task<std::string> ManagedFileService::writeBytes(std::string bytes, std::string folder,
                                                 std::string fileName) {
  ManagedFileWriter writer = openWriter(buildRelativePath(kProfileSegment, folder, fileName));
  writer.write(bytes);
  // finish() must complete before the path is handed out, so that a failed write surfaces as an
  // exception and not as a path to store.
  co_await writer.finish();
  co_return writer.storedPath();
}

ManagedFileWriter ManagedFileService::openWrite(std::string_view recordId, std::string_view folder,
                                                std::string_view fileName) {
  return openWriter(buildRelativePath(recordId, folder, fileName));
}

ManagedFileWriter ManagedFileService::openWriter(std::string relative) {
  fs::path target = targetOf(relative);
  // Runs on the calling thread, unlike the copies above, and makes missing folders at once.
  OpenedFolder at = openFolderInside(*root_, relativeOf(target), true);
  // A second download of the same file writes beside the first instead of into its part file.
  fs::path part = target.string() + ".part";
  // openParts_ is shared with the writers and holds the part paths in use. If "42.pdf.part" is
  // taken, the next try is "42.pdf.1.part", then "42.pdf.2.part". The unlink below relies on this
  // check, as it would otherwise remove a part file that is still being written.
  for (int n = 1; openParts_->contains(part.string()); ++n) {
    part = target.string() + "." + std::to_string(n) + ".part";
  }
  const std::string partName = part.filename().string();
  ::unlinkat(at.folder.get(), partName.c_str(), 0);  // a leftover of an interrupted write
  int fd = ::openat(at.folder.get(), partName.c_str(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode);
  if (fd < 0) throwErrno("open managed file", part);
  // The writer takes over both descriptors; releasing the folder keeps `at` from closing it on
  // return.
  return ManagedFileWriter(std::move(relative), std::move(part), std::move(target), fd, openParts_,
                           at.folder.release());
}

bool ManagedFileService::exists(std::string_view storedPath) {
  std::string path = resolvePath(storedPath);
  if (path.empty()) return false;
  // The entry itself is examined, so a link counts as not existing even when it leads to a regular
  // file.
  std::optional<struct stat> info = statInside(*root_, relativeOf(path));
  return info && S_ISREG(info->st_mode);
}

int64_t ManagedFileService::sizeOf(std::string_view storedPath) {
  std::string path = resolvePath(storedPath);
  if (path.empty()) return 0;
  std::optional<struct stat> info = statInside(*root_, relativeOf(path));
  // Zero stands for an empty file as well as for a missing or refused one; exists() tells them
  // apart.
  return info && S_ISREG(info->st_mode) ? static_cast<int64_t>(info->st_size) : 0;
}

Task<std::optional<std::string>> ManagedFileService::computeHash(std::string storedPath) {
  std::string path = resolvePath(storedPath);
  if (path.empty()) co_return std::nullopt;
  // None means that there is no regular file to open, while a read that fails midway throws.
  // `path` is carried along just for that error's text.
  auto hash = [root = *root_, inside = relativeOf(path),
               path = fs::path(path)]() -> std::optional<std::string> {
    int fd = openFileInside(root, inside);
    if (fd < 0) return std::nullopt;
    return sha256Hex(fd, path);
  };
  co_return co_await runOnWorker(std::move(hash));
}

void ManagedFileService::deleteFile(std::string_view storedPath) {
  std::string path = resolvePath(storedPath);
  if (path.empty()) return;
  // Declared outside the try block so that the folder stays open for the check and the unlink.
  OpenedFolder at;
  try {
    at = openFolderInside(*root_, relativeOf(path), false);
  } catch (const fs::filesystem_error&) {
    return;
  }
  struct stat info {};
  // Missing entries and folders are passed over silently. For a link, the link itself is removed
  // and not what it points to.
  if (::fstatat(at.folder.get(), at.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
      S_ISDIR(info.st_mode)) {
    return;
  }
  // ENOENT means the file vanished after the check, which is the wanted outcome anyway.
  if (::unlinkat(at.folder.get(), at.name.c_str(), 0) != 0 && errno != ENOENT) {
    throwErrno("delete managed file", path);
  }
}

Task<std::string> ManagedFileService::prepareFolder(std::string relativeFolder) {
  fs::path target = targetOf(relativeFolder);
  // Named: GCC 12 destroys a lambda temporary of a co_await expression twice.
  auto create = [target] { createPrivateDirectories(target); };
  co_await runOnWorker(std::move(create));
  co_return target.string();
}

Task<void> ManagedFileService::sweepRecordings() {
  init();
  fs::path folder = fs::path(*root_) / kRecordingsFolder;
  auto sweep = [folder] {
    std::error_code error;
    // Iterating would follow the link and delete files in some other folder, so only the link is
    // removed.
    if (fs::is_symlink(folder, error)) {
      fs::remove(folder, error);
      return;
    }
    // A missing folder sets `error` and gives an empty range, so nothing happens. The folder
    // itself stays; its entries go, subfolders included.
    for (const auto& entry : fs::directory_iterator(folder, error))
      fs::remove_all(entry.path(), error);
  };
  co_await runOnWorker(std::move(sweep));
}

Task<void> ManagedFileService::deleteAllManagedFiles() {
  init();
  fs::path files = fs::path(*root_) / kFilesFolder;
  fs::path staged = fs::path(*root_) / kScratchpadAssetsFolder;
  auto removeAll = [files, staged] {
    // The throwing form reports a failed deletion to the caller; a folder that does not exist is
    // no error.
    fs::remove_all(files);
    fs::remove_all(staged);
  };
  co_await runOnWorker(std::move(removeAll));
}

Task<std::string> ManagedFileService::prepareVurnStoragePath() {
  init();
  fs::path store = fs::path(*root_) / kVurnFolder;
  // Asked for before the worker starts; the worker gets the answer and a copy of the rename
  // function.
  std::optional<fs::path> documents = locations_.documentsDirectory();
  auto prepare = [root = *root_, store, documents, rename = locations_.rename] {
    createPrivateDirectories(store);
    if (documents) moveLegacyBoxFiles(*documents, store, rename);
    // An earlier version made its files and folders with the umask's modes.
    if (size_t changed = restrictTreeToOwner(root); changed > 0) {
      debugLog("made " + std::to_string(changed) +
               " files and folders of an earlier version private to their user");
    }
  };
  co_await runOnWorker(std::move(prepare));
  co_return store.string();
}

// Works without the service, for callers that hold just the root, which must be in the normalized
// form that root() returns.
std::string resolveManagedPath(const std::string& root, std::string_view storedPath) {
  if (storedPath.empty()) return {};
  std::string normalized = withForwardSlashes(storedPath);
  if (hasParentSegment(normalized) || isDriveLetterPath(storedPath)) return {};
  if (isAbsolutePath(storedPath)) return confinedIn(root, normalized);
  // Text starting with "/" was handled as absolute above, so slashes found here came from
  // normalizing. They are dropped, and text made of nothing else is refused.
  size_t start = normalized.find_first_not_of('/');
  if (start == std::string::npos) return {};
  return confinedIn(root, root + "/" + normalized.substr(start));
}

// The caller owns the returned descriptor. Refused, missing and non-regular files all give -1. The
// path is checked again here, so a caller may pass one it kept for some time.
int openManagedFile(const std::string& root, const std::string& absolutePath) {
  std::string path = confinedIn(root, absolutePath);
  if (path.empty()) return -1;
  return openFileInside(root, path.substr(root.size() + 1));
}

std::string preservedLocalFilePath(const std::string& localFilePath,
                                   const std::string& storedStoragePath,
                                   const std::string& incomingStoragePath) {
  // The local copy stays valid while the storage path is unchanged or the incoming side names
  // none; a different path means other content, so the local path is dropped.
  if (incomingStoragePath.empty() || incomingStoragePath == storedStoragePath) return localFilePath;
  return {};
}

}  // namespace quorvel
