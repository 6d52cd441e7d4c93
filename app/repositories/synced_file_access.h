#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/repositories/sync_files_repository.h"
#include "app/services/local_file.h"
#include "app/services/managed_files/managed_file_service.h"

namespace quorvel {

// The one download path: finds the local copy of a record's file, fetches a missing one into
// managed storage (signed download first, the backend as fallback) and reports files the server
// no longer has. Each state holder with files owns one. Main thread only.
//
// Signed downloads start on; a signed download that fails before its first byte (other than with
// 404 or a cancellation) turns them off for the life of this object.
class SyncedFileAccess {
 public:
  explicit SyncedFileAccess(ManagedFileService& managedFiles = ManagedFileService::instance());
  // Tests hand in a repository on the fake backend.
  SyncedFileAccess(ManagedFileService& managedFiles, std::unique_ptr<SyncFilesRepository> files);

  // The managed copy at `storedPath`, or none when there is none.
  std::optional<LocalFile> lookup(std::string_view storedPath, std::string_view storagePath = {});
  // Downloads the stored file into "files/<module folder>/<record id>.<ext>" through a part file;
  // on any failure the part file is removed and the old copy stays. An empty storage path fails
  // with "fileNotOnServer" (404).
  Task<FetchedFile> fetch(std::optional<std::string> bearerToken, std::string recordId,
                          std::string fileName, DownloadCancellationTest isCancelled,
                          SyncFileModule module, DownloadProgress onProgress,
                          std::string storagePath, std::string tokenType = "Bearer");
  // fetch, except that a file the server no longer has (404) is first reported missing; every
  // failure is raised again.
  Task<FetchedFile> fetchReportingMissing(std::optional<std::string> bearerToken,
                                          std::string recordId, std::string fileName,
                                          DownloadCancellationTest isCancelled,
                                          SyncFileModule module, DownloadProgress onProgress,
                                          std::string storagePath,
                                          std::string tokenType = "Bearer");
  // Tells the server it lacks the file; failures are only logged.
  Task<void> reportMissing(std::optional<std::string> bearerToken, std::string storagePath,
                           std::string tokenType = "Bearer");
  // Whether the managed copy exists, without waiting (for building screens).
  bool holdsSync(std::string_view storedPath);
  // Nothing to release on this platform.
  void releaseUrl(std::string_view) {}

  bool signedDownloadsEnabled() const { return signedDownloads_; }

 private:
  Task<int64_t> download(std::optional<std::string> bearerToken,
                         DownloadCancellationTest isCancelled, ChunkReceiver sink,
                         DownloadProgress onProgress, std::string storagePath,
                         std::string tokenType);

  ManagedFileService& managedFiles_;
  std::unique_ptr<SyncFilesRepository> files_;
  bool signedDownloads_ = true;
};

}  // namespace quorvel
