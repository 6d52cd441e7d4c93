#include "app/services/managed_files/managed_file_service.h"

#include <fcntl.h>
#include <glib.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "app/common/async/worker.h"
#include "app/common/text/unicode_text.h"
#include "app/services/preferences/file_preference_store.h"

namespace quorvel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFilesFolder = "files";
constexpr std::string_view kVurnFolder = "vurn";
constexpr std::string_view kProfileSegment = "avatar";

// The boxes an older build kept in the documents directory, in the order they are moved.
constexpr std::array<std::string_view, 13> kLegacyBoxNames = {
    "tasks",           "task_lists",  "task_tags",
    "notes",           "note_lists",  "note_tags",
    "events_items",    "events_tags", "events_calendar_accounts",
    "media_items",     "media_tags",  "media_lists",
    "scratchpad_pages"};
constexpr std::array<std::string_view, 2> kLegacyBoxSuffixes = {".vurn", ".lock"};

// Backslashes read as slashes.
std::string normalizedPath(std::string_view path) {
  std::string text(path);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  return text;
}

bool isDriveLetterPath(std::string_view path) {
  return path.size() >= 3 &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

bool isAbsolutePath(std::string_view path) {
  return (!path.empty() && path[0] == '/') || isDriveLetterPath(path);
}

bool hasParentSegment(std::string_view normalized) {
  size_t start = 0;
  while (start <= normalized.size()) {
    size_t end = normalized.find('/', start);
    if (end == std::string_view::npos) end = normalized.size();
    if (normalized.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Whether `path` lies below `directory` (not the directory itself); both lexically normal.
bool isStrictlyInside(const std::string& directory, const std::string& path) {
  return path.size() > directory.size() + 1 && startsWith(path, directory) &&
         path[directory.size()] == '/';
}

std::string lexicallyNormal(const fs::path& path) {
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

std::optional<std::string> extensionFromName(std::string_view fileName) {
  std::string name = normalizedPath(fileName);
  if (size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  return name.substr(dot + 1);
}

[[noreturn]] void throwRefused(const fs::path& path) {
  throw fs::filesystem_error("managed path outside the managed root", path,
                             std::make_error_code(std::errc::operation_not_permitted));
}

[[noreturn]] void throwErrno(const char* what, const fs::path& path) {
  throw fs::filesystem_error(what, path, std::error_code(errno, std::generic_category()));
}

void syncFile(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throwErrno("open managed file", path);
  bool synced = ::fsync(fd) == 0;
  int error = errno;
  ::close(fd);
  if (!synced)
    throw fs::filesystem_error("flush managed file", path,
                               std::error_code(error, std::generic_category()));
}

// Copies through "<target><suffix>" and renames, so the target is never a partial copy.
void copyDurably(const fs::path& source, const fs::path& target, const char* suffix) {
  fs::path temporary = target.string() + suffix;
  try {
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing);
    syncFile(temporary);
    fs::rename(temporary, target);
  } catch (...) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw;
  }
}

std::string sha256Hex(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throwErrno("open managed file", path);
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
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0f]);
  }
  return hex;
}

void moveLegacyBoxFiles(const fs::path& documents, const fs::path& store,
                        const std::function<void(const fs::path&, const fs::path&)>& rename) {
  if (lexicallyNormal(normalizedPath(documents.string())) ==
      lexicallyNormal(normalizedPath(store.string()))) {
    return;
  }
  for (std::string_view box : kLegacyBoxNames) {
    for (std::string_view suffix : kLegacyBoxSuffixes) {
      std::string name = std::string(box) + std::string(suffix);
      fs::path source = documents / name;
      fs::path target = store / name;
      if (!fs::exists(source) || fs::exists(target)) continue;
      fs::create_directories(target.parent_path());
      try {
        rename(source, target);
        continue;
      } catch (const fs::filesystem_error&) {
        // Across file systems: copy, then drop the old file.
      }
      copyDurably(source, target, ".moving");
      fs::remove(source);
    }
  }
}

}  // namespace

ManagedFileLocations ManagedFileLocations::platform() {
  ManagedFileLocations locations;
  locations.supportDirectory = [] { return applicationSupportDirectory(); };
  locations.documentsDirectory = []() -> std::optional<fs::path> {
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
  if (root_) return;
  root_ = lexicallyNormal(normalizedPath(locations_.supportDirectory().string()));
}

const std::string& ManagedFileService::root() {
  init();
  return *root_;
}

std::string ManagedFileService::confined(const fs::path& candidate) const {
  std::string text = lexicallyNormal(candidate);
  if (!isStrictlyInside(*root_, text)) return {};
  // A link inside the root may point anywhere; what it reaches must stay inside too.
  std::error_code error;
  fs::path realRoot = fs::weakly_canonical(*root_, error);
  if (error) return {};
  fs::path real = fs::weakly_canonical(text, error);
  if (error || !isStrictlyInside(lexicallyNormal(realRoot), lexicallyNormal(real))) return {};
  return text;
}

std::string ManagedFileService::resolvePath(std::string_view storedPath) {
  if (storedPath.empty()) return {};
  init();
  std::string normalized = normalizedPath(storedPath);
  if (hasParentSegment(normalized) || isDriveLetterPath(storedPath)) return {};
  if (isAbsolutePath(storedPath)) return confined(normalized);
  size_t start = normalized.find_first_not_of('/');
  if (start == std::string::npos) return {};
  return confined(*root_ + "/" + normalized.substr(start));
}

std::string ManagedFileService::toStoredPath(std::string_view path) {
  if (path.empty() || !isAbsolutePath(path)) return std::string(path);
  init();
  std::string normalized = normalizedPath(path);
  if (hasParentSegment(normalized) || !startsWith(normalized, *root_ + "/")) {
    return std::string(path);
  }
  return normalized.substr(root_->size() + 1);
}

std::string ManagedFileService::buildRelativePath(std::string_view recordId,
                                                  std::string_view folder,
                                                  std::string_view fileName) {
  std::string path =
      std::string(kFilesFolder) + "/" + sanitizeSegment(folder) + "/" + sanitizeSegment(recordId);
  if (std::optional<std::string> extension = extensionFromName(fileName)) {
    path += "." + toLowerCase(*extension);
  }
  return path;
}

fs::path ManagedFileService::targetOf(const std::string& relativePath) {
  init();
  std::string target = confined(*root_ + "/" + relativePath);
  if (target.empty()) throwRefused(relativePath);
  return target;
}

Task<std::string> ManagedFileService::importFile(std::string recordId, std::string folder,
                                                 std::string fileName, std::string sourcePath) {
  std::string relative = buildRelativePath(recordId, folder, fileName);
  fs::path target = targetOf(relative);
  if (!isAbsolutePath(sourcePath) || isDriveLetterPath(sourcePath)) {
    throw fs::filesystem_error("import a file by a relative path", sourcePath,
                               std::make_error_code(std::errc::invalid_argument));
  }
  if (lexicallyNormal(normalizedPath(sourcePath)) == target.string()) co_return relative;
  // Named: see task.h.
  auto copy = [source = fs::path(sourcePath), target] {
    fs::create_directories(target.parent_path());
    copyDurably(source, target, ".part");
  };
  co_await runOnWorker(std::move(copy));
  co_return relative;
}

Task<std::string> ManagedFileService::normalizeStoredPath(std::string recordId, std::string folder,
                                                          std::string fileName, std::string path) {
  if (path.empty() || !isAbsolutePath(path) || isDriveLetterPath(path)) co_return path;
  std::string stored = toStoredPath(path);
  if (stored != path) co_return stored;
  std::error_code error;
  if (!fs::is_regular_file(path, error)) co_return path;
  co_return co_await importFile(std::move(recordId), std::move(folder), std::move(fileName),
                                std::move(path));
}

Task<std::string> ManagedFileService::writeBytes(std::string bytes, std::string folder,
                                                 std::string fileName) {
  ManagedFileWriter writer = openWriter(buildRelativePath(kProfileSegment, folder, fileName));
  writer.write(bytes);
  co_await writer.finish();
  co_return writer.storedPath();
}

ManagedFileWriter ManagedFileService::openWrite(std::string_view recordId, std::string_view folder,
                                                std::string_view fileName) {
  return openWriter(buildRelativePath(recordId, folder, fileName));
}

ManagedFileWriter ManagedFileService::openWriter(std::string relative) {
  fs::path target = targetOf(relative);
  fs::create_directories(target.parent_path());
  // A second download of the same file writes beside the first instead of into its part file.
  fs::path part = target.string() + ".part";
  for (int n = 1; openParts_->contains(part.string()); ++n) {
    part = target.string() + "." + std::to_string(n) + ".part";
  }
  fs::remove(part);  // a leftover of an interrupted write
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) throwErrno("open managed file", part);
  return ManagedFileWriter(std::move(relative), std::move(part), std::move(target), fd, openParts_);
}

bool ManagedFileService::exists(std::string_view storedPath) {
  std::string path = resolvePath(storedPath);
  std::error_code error;
  return !path.empty() && fs::is_regular_file(path, error);
}

int64_t ManagedFileService::sizeOf(std::string_view storedPath) {
  if (!exists(storedPath)) return 0;
  return static_cast<int64_t>(fs::file_size(resolvePath(storedPath)));
}

Task<std::optional<std::string>> ManagedFileService::computeHash(std::string storedPath) {
  if (!exists(storedPath)) co_return std::nullopt;
  auto hash = [path = fs::path(resolvePath(storedPath))] { return sha256Hex(path); };
  co_return co_await runOnWorker(std::move(hash));
}

void ManagedFileService::deleteFile(std::string_view storedPath) {
  std::string path = resolvePath(storedPath);
  if (path.empty()) return;
  std::error_code error;
  fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::exists(status) || fs::is_directory(status)) return;
  fs::remove(path);
}

Task<void> ManagedFileService::deleteAllManagedFiles() {
  init();
  fs::path files = fs::path(*root_) / kFilesFolder;
  auto removeAll = [files] { fs::remove_all(files); };
  co_await runOnWorker(std::move(removeAll));
}

Task<std::string> ManagedFileService::prepareVurnStoragePath() {
  init();
  fs::path store = fs::path(*root_) / kVurnFolder;
  std::optional<fs::path> documents = locations_.documentsDirectory();
  auto prepare = [store, documents, rename = locations_.rename] {
    fs::create_directories(store);
    if (documents) moveLegacyBoxFiles(*documents, store, rename);
  };
  co_await runOnWorker(std::move(prepare));
  co_return store.string();
}

std::string preservedLocalFilePath(const std::string& localFilePath,
                                   const std::string& storedStoragePath,
                                   const std::string& incomingStoragePath) {
  if (incomingStoragePath.empty() || incomingStoragePath == storedStoragePath) return localFilePath;
  return {};
}

}  // namespace quorvel
