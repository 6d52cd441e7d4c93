#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/common/async/task.h"
#include "app/services/managed_files/managed_file_writer.h"

namespace quorvel {

// Where the managed files live and how files are moved; tests inject their own.
struct ManagedFileLocations {
  // The root of every managed file (the application-support directory).
  std::function<std::filesystem::path()> supportDirectory;
  // The documents directory that older builds kept their box files in; none when the desktop
  // defines none.
  std::function<std::optional<std::filesystem::path>()> documentsDirectory;
  // Renames a file; a filesystem_error makes the legacy move copy and delete instead.
  std::function<void(const std::filesystem::path&, const std::filesystem::path&)> rename;

  static ManagedFileLocations platform();
};

// Owns every app-private file: managed copies of document, attachment, scratchpad and profile
// files below one root. Records keep "stored paths" relative to that root.
//
// Stored paths come from records, and records come from other devices, so every operation that
// resolves one acts only inside the root: a path with a ".." segment, an absolute path outside the
// root, or one that leaves the root through a symbolic link resolves to nothing. Files are then
// opened, written and deleted from the root down without following a link at any step, so a
// link put on the way after the check is refused too. Copies, hashes,
// recursive deletes and the legacy move run on a worker thread. Main thread only otherwise.
class ManagedFileService {
 public:
  // Where the scratchpad keeps the files added on this device, below the root.
  static constexpr std::string_view kScratchpadAssetsFolder = "scratchpad_assets";
  // Where recordings are written until they become documents, below the root.
  static constexpr std::string_view kRecordingsFolder = "recordings";

  // The process-wide service, made on first use.
  static ManagedFileService& instance();

  explicit ManagedFileService(ManagedFileLocations locations = ManagedFileLocations::platform());
  virtual ~ManagedFileService() = default;
  ManagedFileService(const ManagedFileService&) = delete;
  ManagedFileService& operator=(const ManagedFileService&) = delete;

  // Fixes the root once; later calls do nothing. Every other operation calls it.
  void init();
  const std::string& root();

  // The absolute path of a stored path inside the root, or "" for the empty text and for any path
  // that would reach outside the root.
  std::string resolvePath(std::string_view storedPath);
  // An absolute path inside the root in its relative form; anything else unchanged.
  std::string toStoredPath(std::string_view path);
  // "files/<folder>/<record id>[.<extension>]" with both segments made safe.
  static std::string buildRelativePath(std::string_view recordId, std::string_view folder,
                                       std::string_view fileName);

  // Copies `sourcePath` (a file the user picked, or one of this device's older layout) to the
  // managed path of the record, replacing it; no copy when the source already is that file.
  // Returns the stored path.
  Task<std::string> importFile(std::string recordId, std::string folder, std::string fileName,
                               std::string sourcePath);
  // The stored path a record should keep for `path`: the empty text stays empty, an absolute path
  // inside the root becomes relative, an existing absolute file outside the root is imported;
  // anything else is returned unchanged (and resolves to nothing if it is unsafe).
  Task<std::string> normalizeStoredPath(std::string recordId, std::string folder,
                                        std::string fileName, std::string path);
  // Writes `bytes` atomically to "files/<folder>/avatar[.<extension>]"; returns the stored path.
  Task<std::string> writeBytes(std::string bytes, std::string folder, std::string fileName);
  // A writer into "<target>.part" that replaces the target only when finished.
  ManagedFileWriter openWrite(std::string_view recordId, std::string_view folder,
                              std::string_view fileName);

  // Whether a regular file is stored there; false for "" and unsafe paths.
  bool exists(std::string_view storedPath);
  // The file's length; 0 when there is none.
  int64_t sizeOf(std::string_view storedPath);
  // SHA-256 of the file as 64 lower-case hex digits; none when there is no file.
  Task<std::optional<std::string>> computeHash(std::string storedPath);
  // Deletes the file when it exists. Never deletes outside the root: for such a path the caller
  // only drops its reference. Throws when the file stays (tests put in a layer that refuses).
  virtual void deleteFile(std::string_view storedPath);
  // Copies `sourcePath` (a file the user picked) to `relativePath` below the root, making the
  // missing folders; returns the copy's absolute path. Throws when the copy fails.
  Task<std::string> stageFile(std::string relativePath, std::string sourcePath);
  // Writes `bytes` made on this device (a picture, a text) whole to `relativePath` below the root
  // on a worker, making the missing folders; returns the file's absolute path. Throws when the
  // write fails.
  Task<std::string> stageBytes(std::string relativePath, std::string bytes);
  // Creates the folder below the root when missing (private, on a worker); its absolute path.
  Task<std::string> prepareFolder(std::string relativeFolder);
  // Empties the recordings folder: what is left there is a recording a crash cut off.
  Task<void> sweepRecordings();
  // Deletes "files" and the scratchpad's staging folder below the root with everything in them
  // (sign-out wipe).
  Task<void> deleteAllManagedFiles();
  // Creates the box store directory "vurn" below the root, moves box files an older layout left
  // in the documents directory into it, and returns its path.
  Task<std::string> prepareVurnStoragePath();

 private:
  // `candidate` when it lies strictly inside the root, also after resolving links; else "".
  std::string confined(const std::filesystem::path& candidate) const;
  ManagedFileWriter openWriter(std::string relativePath);
  // The part below the root of a path that confined() answered.
  std::string relativeOf(const std::filesystem::path& confinedPath) const;
  // The absolute path of a path this service built; throws when it is not confined.
  std::filesystem::path targetOf(const std::string& relativePath);

  ManagedFileLocations locations_;
  std::optional<std::string> root_;
  std::shared_ptr<OpenPartFiles> openParts_ = std::make_shared<OpenPartFiles>();
};

// What resolvePath answers for a service whose root is `root` (lexically normal, no trailing
// "/"). Safe on any thread.
std::string resolveManagedPath(const std::string& root, std::string_view storedPath);
// The regular file at `absolutePath` below `root`, opened for reading one folder at a time from
// the root without following a link (a link put on the way after a check is refused); -1 when it
// is missing, not a regular file or not below the root. Safe on any thread; the caller closes it.
int openManagedFile(const std::string& root, const std::string& absolutePath);

// The local path a record keeps when a server row arrives: kept while the server's file is the
// same (empty or equal storage path), else dropped so the new file is fetched.
std::string preservedLocalFilePath(const std::string& localFilePath,
                                   const std::string& storedStoragePath,
                                   const std::string& incomingStoragePath);

}  // namespace quorvel
