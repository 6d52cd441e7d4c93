/*
 * Brings a record's stored file into managed storage over a signed URL or through the backend, and
 * tells the server about a file it lacks. fetch opens a managed writer and streams download into
 * it, download picks the route, and fetchReportingMissing wraps fetch with the report for a 404.
 * The calls share signedDownloads_, which the first unusable signed route switches off. Failures
 * are held in an exception_ptr and dealt with after the catch block, because a handler cannot
 * contain co_await.
 */
#include "app/repositories/synced_file_access.h"

#include <exception>
#include <utility>

#include "app/common/debug_log.h"

namespace quorvel {

namespace {

Task<void> writeChunk(std::shared_ptr<ManagedFileWriter> writer, std::string chunk) {
  writer->write(chunk);
  co_return;
}

// The flag goes up before the sink runs, so a chunk whose write fails counts as received too and
// download will not start over on the backend.
Task<void> markAndForward(std::shared_ptr<bool> received, ChunkReceiver sink, std::string chunk) {
  *received = true;
  co_await sink(std::move(chunk));
}

bool cancelled(const DownloadCancellationTest& isCancelled) { return isCancelled && isCancelled(); }

}  // namespace

SyncedFileAccess::SyncedFileAccess(ManagedFileService& managedFiles)
    : SyncedFileAccess(managedFiles, std::make_unique<SyncFilesRepository>(managedFiles)) {}

SyncedFileAccess::SyncedFileAccess(ManagedFileService& managedFiles,
                                   std::unique_ptr<SyncFilesRepository> files)
    : managedFiles_(managedFiles), files_(std::move(files)) {}

std::optional<LocalFile> SyncedFileAccess::lookup(std::string_view storedPath, std::string_view) {
  if (!managedFiles_.exists(storedPath)) return std::nullopt;
  return LocalFile{managedFiles_.resolvePath(storedPath), std::nullopt};
}

bool SyncedFileAccess::holdsSync(std::string_view storedPath) {
  return managedFiles_.exists(storedPath);
}

Task<FetchedFile> SyncedFileAccess::fetch(std::optional<std::string> bearerToken,
                                          std::string recordId, std::string fileName,
                                          DownloadCancellationTest isCancelled,
                                          SyncFileModule module, DownloadProgress onProgress,
                                          std::string storagePath, std::string tokenType) {
  // Checked before openWrite, so a record without a stored file opens no writer that would need
  // aborting.
  if (storagePath.empty()) {
    throw CommonRepositoryException("The record has no stored file.", "fileNotOnServer", 404);
  }
  const std::string& name = fileName.empty() ? recordId : fileName;
  auto writer = std::make_shared<ManagedFileWriter>(
      managedFiles_.openWrite(recordId, syncFileModuleFolder(module), name));
  std::exception_ptr failure;
  try {
    ChunkReceiver sink = [writer](std::string chunk) {
      return writeChunk(writer, std::move(chunk));
    };
    co_await download(std::move(bearerToken), std::move(isCancelled), std::move(sink),
                      std::move(onProgress), std::move(storagePath), std::move(tokenType));
    // finish stays inside the try, so a failure while completing the file leads to abort just like
    // a broken transfer.
    co_await writer->finish();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    writer->abort();
    std::rethrow_exception(failure);
  }
  std::string stored = writer->storedPath();
  co_return FetchedFile{LocalFile{managedFiles_.resolvePath(stored), std::nullopt}, stored};
}

Task<int64_t> SyncedFileAccess::download(std::optional<std::string> bearerToken,
                                         DownloadCancellationTest isCancelled, ChunkReceiver sink,
                                         DownloadProgress onProgress, std::string storagePath,
                                         std::string tokenType) {
  // Shared, because copying wrapped copies its captures: whichever copy runs, the flag read below
  // is the same one.
  auto received = std::make_shared<bool>(false);
  ChunkReceiver wrapped = [received, sink](std::string chunk) {
    return markAndForward(received, sink, std::move(chunk));
  };
  if (signedDownloads_) {
    std::optional<std::string> url;
    try {
      url = co_await files_->requestDownloadUrl(bearerToken, storagePath, tokenType);
    } catch (...) {
      // Without a ticket this one download goes through the backend.
      if (cancelled(isCancelled)) throw;
    }
    if (url) {
      std::exception_ptr failure;
      bool fallBack = true;
      try {
        co_return co_await files_->downloadSigned(std::move(*url), isCancelled, wrapped,
                                                  onProgress);
      } catch (const CommonRepositoryException& error) {
        failure = std::current_exception();
        // A 404 is about the file itself, so it goes straight to the caller, where
        // fetchReportingMissing looks for that status. Other statuses and other exceptions leave
        // fallBack true.
        fallBack = error.statusCode() != 404;
      } catch (...) {
        failure = std::current_exception();
      }
      // The sink appends: if two chunks had been written and the backend then sent the file from
      // its start, the copy would begin with those two chunks twice. So the backend is tried just
      // while nothing has been received.
      if (!fallBack || cancelled(isCancelled) || *received) std::rethrow_exception(failure);
      signedDownloads_ = false;
      debugLog("signed downloads unavailable, using the backend");
    }
  }
  co_return co_await files_->downloadStreamed(std::move(bearerToken), std::move(isCancelled),
                                              std::move(wrapped), std::move(onProgress),
                                              std::move(storagePath), std::move(tokenType));
}

Task<FetchedFile> SyncedFileAccess::fetchReportingMissing(
    std::optional<std::string> bearerToken, std::string recordId, std::string fileName,
    DownloadCancellationTest isCancelled, SyncFileModule module, DownloadProgress onProgress,
    std::string storagePath, std::string tokenType) {
  std::exception_ptr failure;
  bool missing = false;
  FetchedFile fetched;
  try {
    fetched = co_await fetch(bearerToken, std::move(recordId), std::move(fileName),
                             std::move(isCancelled), module, std::move(onProgress), storagePath,
                             tokenType);
  } catch (const CommonRepositoryException& error) {
    // Also true for an empty storage path, since fetch raises that with 404 as well; reportMissing
    // then returns without a request.
    missing = error.statusCode() == 404;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Awaited before the rethrow, and reportMissing swallows its own errors, so the caller gets
    // the original failure and not one from the report.
    if (missing) co_await reportMissing(bearerToken, storagePath, tokenType);
    std::rethrow_exception(failure);
  }
  co_return fetched;
}

Task<void> SyncedFileAccess::reportMissing(std::optional<std::string> bearerToken,
                                           std::string storagePath, std::string tokenType) {
  if (storagePath.empty()) co_return;
  try {
    std::vector<std::string> paths{std::move(storagePath)};
    co_await files_->reportMissingFiles(std::move(bearerToken), std::move(paths),
                                        std::move(tokenType));
  } catch (...) {
    debugLog("could not report a missing file");
  }
}

}  // namespace quorvel
