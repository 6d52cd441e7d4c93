#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/sync/sync_cancelled_exception.h"
#include "app/repositories/common_repository.h"
#include "app/services/managed_files/managed_file_service.h"

namespace quorvel {

// The modules whose files travel through the file transfer endpoints.
enum class SyncFileModule { taskAttachments, profileAvatar, documents, scratchpad };

// Sent as "module": "task_attachments", "avatars", "documents", "scratchpad".
std::string_view syncFileModuleKey(SyncFileModule module);
// The managed folder a fetched file goes to: "task_attachments", "profile", "documents",
// "scratchpad".
std::string_view syncFileModuleFolder(SyncFileModule module);

// The server's record of an uploaded file.
struct SyncedFileDescriptor {
  std::string storagePath;
  int64_t byteSize = 0;
  std::optional<std::string> fileHash;

  friend bool operator==(const SyncedFileDescriptor&, const SyncedFileDescriptor&) = default;
};

// A file of a record that waits for its upload.
struct PendingFileUpload {
  std::string fileId;
  std::string storedPath;
  // The name the server keeps with it.
  std::string name;
};
// The files that were uploaded, by file id, with what the server stored.
using UploadedFiles = std::vector<std::pair<std::string, SyncedFileDescriptor>>;

// Gives a record's file (an attachment, a block) the server's fields of its upload, when it is
// among `uploaded`.
template <typename File>
void takeUploadedFields(File& file, const UploadedFiles& uploaded) {
  for (const auto& [id, stored] : uploaded) {
    if (file.id != id) continue;
    file.storagePath = stored.storagePath;
    file.fileHash = stored.fileHash;
    file.fileSize = stored.byteSize;
  }
}

// ceil(bytes / 100 KiB) seconds, at least 2 and at most 30 minutes.
std::chrono::seconds uploadTimeoutForBytes(int64_t bytes);

// Moves file contents between managed storage and the backend: uploads through a signed storage
// address (ticket, PUT, complete) with a multipart upload as fallback, signed and backend
// downloads, missing-file reports and the profile picture. Holds no state between calls; every
// failure is a CommonRepositoryException.
class SyncFilesRepository : public CommonRepository {
 public:
  explicit SyncFilesRepository(ManagedFileService& managedFiles = ManagedFileService::instance());
  // Tests hand in a client on the fake backend.
  SyncFilesRepository(std::unique_ptr<BackendApiService> api, ManagedFileService& managedFiles);

  // Uploads the managed file at `storedPath` and answers what the server stored. Every exchange
  // of it stays within `bounds` (a sync pass's).
  Task<SyncedFileDescriptor> uploadFile(std::optional<std::string> bearerToken, std::string fileId,
                                        std::string storedPath, SyncFileModule module,
                                        std::string originalName, std::string recordId,
                                        std::string tokenType = "Bearer",
                                        ExchangeBounds bounds = {});
  // Uploads the files of one record one after the other, within `bounds`. A failed file is
  // logged as `failurePrefix` + its id + ": " + the failure and the next one is tried; a
  // cancellation ends them all.
  Task<UploadedFiles> uploadRecordFiles(std::string bearerToken,
                                        std::vector<PendingFileUpload> files, SyncFileModule module,
                                        std::string recordId, std::string failurePrefix,
                                        std::string tokenType, ExchangeBounds bounds);
  // A signed download address for a stored file, or none when the reply has none.
  Task<std::optional<std::string>> requestDownloadUrl(std::optional<std::string> bearerToken,
                                                      std::string storagePath,
                                                      std::string tokenType = "Bearer");
  // Streams a stored file from the backend into `receiver`; answers the bytes received.
  Task<int64_t> downloadStreamed(std::optional<std::string> bearerToken,
                                 DownloadCancellationTest isCancelled, ChunkReceiver receiver,
                                 DownloadProgress onProgress, std::string storagePath,
                                 std::string tokenType = "Bearer");
  // Streams a signed download address (no API headers, no revoked-session hook).
  Task<int64_t> downloadSigned(std::string url, DownloadCancellationTest isCancelled,
                               ChunkReceiver receiver, DownloadProgress onProgress);
  // The profile picture: fetched into memory and written as "files/profile/avatar.<ext>".
  // Answers the stored path. Once `isCancelled` answers true nothing is written
  // (SyncCancelledException).
  Task<std::string> downloadFile(std::optional<std::string> bearerToken, std::string fileName,
                                 std::string storagePath, std::string tokenType = "Bearer",
                                 SyncCancellationTest isCancelled = nullptr,
                                 ExchangeBounds bounds = {});
  // Tells the server which stored files it no longer has (empty and repeated paths dropped, at
  // most 200); sends nothing when none remain.
  Task<void> reportMissingFiles(std::optional<std::string> bearerToken,
                                std::vector<std::string> storagePaths,
                                std::string tokenType = "Bearer");
  // Whether the managed file exists and, when a non-empty hash is expected, has that SHA-256.
  Task<bool> isLocalFileCurrent(std::string storedPath,
                                std::optional<std::string> expectedHash = std::nullopt);

 private:
  Task<std::optional<SyncedFileDescriptor>> uploadDirectToStorage(
      std::optional<std::string> bearerToken, std::string fileId, std::string storedPath,
      std::string absolutePath, SyncFileModule module, std::string originalName,
      std::string recordId, std::string tokenType, int64_t byteSize, ExchangeBounds bounds);

  ManagedFileService& managedFiles_;
};

}  // namespace quorvel
