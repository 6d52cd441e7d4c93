/*
 * Transfers files in both directions through the backend client and the managed file store. An
 * upload first tries the signed route: request a ticket, PUT the bytes to its address, then
 * confirm with the file's hash. If that route is not on offer, uploadFile sends the same fields as
 * one multipart request, and either way the reply must name a storage path. uploadRecordFiles runs
 * this file by file and carries on past ordinary failures. Large downloads stream to a receiver,
 * while downloadFile buffers its bytes and checks for cancellation before writing them.
 */
#include "app/repositories/sync_files_repository.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "app/common/debug_log.h"
#include "app/common/sync/sync_cancelled_exception.h"
#include "app/common/text/unicode_text.h"

namespace quorvel {

namespace {

constexpr std::string_view kUploadTicketPath = "api/sync/files/upload-ticket";
constexpr std::string_view kUploadCompletePath = "api/sync/files/upload-complete";
constexpr std::string_view kDownloadTicketPath = "api/sync/files/download-ticket";
constexpr std::string_view kReportMissingPath = "api/sync/files/report-missing";
// Bounds only the confirming request; the transfer itself gets a limit that grows with the file,
// from uploadTimeoutForBytes.
constexpr std::chrono::seconds kUploadCompleteTimeout{30};
constexpr std::chrono::seconds kDownloadTicketTimeout{15};
constexpr size_t kMaxReportedPaths = 200;

CommonRepositoryException invalidFilesResponse() {
  return CommonRepositoryException("The backend returned an invalid response.",
                                   "invalidBackendResponse");
}

// A text field that is not blank, trimmed.
std::optional<std::string> readText(const OrderedJson& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  std::string text(trimUnicode(found->get_ref<const std::string&>()));
  if (text.empty()) return std::nullopt;
  return text;
}

// An integer, any number (truncated) or a text that reads as an integer.
std::optional<int64_t> readInt(const OrderedJson& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (found->is_number_integer()) return found->get<int64_t>();
  if (found->is_number_float()) {
    double value = found->get<double>();
    // Converting a double outside the int64_t range is undefined, and the range ends near
    // 9.223e18, so the limit sits just below it: 9.3e18 reads as none. NaN and the infinities are
    // turned away here too.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
    return static_cast<int64_t>(std::trunc(value));
  }
  if (found->is_string()) {
    std::string_view text = trimUnicode(found->get_ref<const std::string&>());
    // std::from_chars accepts a minus but no leading plus, so "+42" has to lose its sign to read
    // as 42.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "12kb" stops at the "k" and reads as none. A number too
    // large for int64_t sets an error and does as well.
    if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return value;
  }
  return std::nullopt;
}

// The storage address's own headers; the transport sets the length itself.
HttpHeaders signedHeaders(const OrderedJson& value) {
  HttpHeaders headers;
  if (!value.is_object()) return headers;
  for (const auto& [name, entry] : value.items()) {
    const OrderedJson* text = &entry;
    // A header may come as a list of values, of which the first is sent. An empty list has no
    // first element, so it is skipped before front() is called.
    if (entry.is_array()) {
      if (entry.empty()) continue;
      text = &entry.front();
    }
    if (text->is_null()) continue;
    // Other JSON values are sent as their JSON text, so the number 5 becomes "5".
    headers.emplace_back(name, text->is_string() ? text->get<std::string>() : dumpJson(*text));
  }
  // Header names ignore case, so "Content-Length" and "content-length" must both go.
  std::erase_if(headers, [](const auto& header) {
    return g_ascii_strcasecmp(header.first.c_str(), "content-length") == 0;
  });
  return headers;
}

// Shared by the ticket, the confirmation and the multipart fallback, so that the three describe a
// file identically. The values must stay strings, because uploadFile reads each one back as a
// string to build its form fields.
OrderedJson fileFields(SyncFileModule module, const std::string& recordId,
                       const std::string& fileId, const std::string& originalName) {
  return OrderedJson{{"module", syncFileModuleKey(module)},
                     {"record_id", recordId},
                     {"file_id", fileId},
                     {"original_name", originalName}};
}

// The storage path is the one field an upload cannot do without, since later downloads ask for the
// file by it. A missing size takes the caller's value and a missing hash stays none.
SyncedFileDescriptor descriptorFrom(const OrderedJson& reply, int64_t sizeWhenAbsent) {
  std::optional<std::string> storagePath = readText(reply, "storage_path");
  if (!storagePath) throw invalidFilesResponse();
  return SyncedFileDescriptor{std::move(*storagePath),
                              readInt(reply, "file_size").value_or(sizeWhenAbsent),
                              readText(reply, "file_hash")};
}

}  // namespace

std::string_view syncFileModuleKey(SyncFileModule module) {
  switch (module) {
    case SyncFileModule::taskAttachments:
      return "task_attachments";
    case SyncFileModule::profileAvatar:
      return "avatars";
    case SyncFileModule::documents:
      return "documents";
    case SyncFileModule::scratchpad:
      return "scratchpad";
  }
  // Reached only by a value outside the enumerators. With no default label in the switch,
  // compilers can still warn when a new module is not handled.
  return "documents";
}

std::string_view syncFileModuleFolder(SyncFileModule module) {
  return module == SyncFileModule::profileAvatar ? "profile" : syncFileModuleKey(module);
}

// Rounds up by dividing bytes - 1 and adding 1, which cannot overflow as adding to `bytes` first
// could: 102,400 bytes give 1 second and 102,401 give 2. The lower limit holds up to 12,288,000
// bytes (120 seconds), 20,480,000 bytes get 200 seconds, and the upper limit is reached at
// 184,320,000 bytes. Zero and negative sizes get the minimum.
std::chrono::seconds uploadTimeoutForBytes(int64_t bytes) {
  constexpr int64_t kBytesPerSecond = 102'400;
  int64_t seconds = bytes <= 0 ? 0 : (bytes - 1) / kBytesPerSecond + 1;
  return std::chrono::seconds(std::clamp<int64_t>(seconds, 120, 1800));
}

SyncFilesRepository::SyncFilesRepository(ManagedFileService& managedFiles)
    : managedFiles_(managedFiles) {}

SyncFilesRepository::SyncFilesRepository(std::unique_ptr<BackendApiService> api,
                                         ManagedFileService& managedFiles)
    : CommonRepository(std::move(api)), managedFiles_(managedFiles) {}

Task<SyncedFileDescriptor> SyncFilesRepository::uploadFile(
    std::optional<std::string> bearerToken, std::string fileId, std::string storedPath,
    SyncFileModule module, std::string originalName, std::string recordId, std::string tokenType,
    ExchangeBounds bounds) {
  std::string absolutePath = managedFiles_.resolvePath(storedPath);
  const int64_t byteSize = managedFiles_.sizeOf(storedPath);
  // The arguments are copied, not moved, because the multipart fallback below needs them again
  // when this answers none.
  std::optional<SyncedFileDescriptor> direct =
      co_await uploadDirectToStorage(bearerToken, fileId, storedPath, absolutePath, module,
                                     originalName, recordId, tokenType, byteSize, bounds);
  if (direct) co_return std::move(*direct);

  // Also a path that resolves to nothing: no part can be opened.
  if (!managedFiles_.exists(storedPath)) {
    throw CommonRepositoryException::withKey("backendUnavailable");
  }
  HttpHeaders fields;
  const OrderedJson fieldValues = fileFields(module, recordId, fileId, originalName);
  for (const auto& [name, value] : fieldValues.items()) {
    fields.emplace_back(name, value.get<std::string>());
  }
  // Measured again instead of reusing byteSize, since the file may have changed while the signed
  // route was awaited.
  const std::chrono::seconds timeout = uploadTimeoutForBytes(managedFiles_.sizeOf(storedPath));
  OrderedJson reply = co_await api().postMultipartFile(std::move(bearerToken), std::move(fields),
                                                       std::move(absolutePath), timeout,
                                                       std::move(tokenType), std::move(bounds));
  co_return descriptorFrom(reply, 0);
}

namespace {

// A failure for a debug line: the backend's key or message, never the request (the texts of
// transport errors may carry signed addresses).
std::string describeTransferFailure(const std::exception& error) {
  if (const auto* backend = dynamic_cast<const CommonRepositoryException*>(&error)) {
    return backend->keyOrMessage();
  }
  return "transfer failed";
}

}  // namespace

Task<UploadedFiles> SyncFilesRepository::uploadRecordFiles(
    std::string bearerToken, std::vector<PendingFileUpload> files, SyncFileModule module,
    std::string recordId, std::string failurePrefix, std::string tokenType, ExchangeBounds bounds) {
  UploadedFiles uploaded;
  for (auto& file : files) {
    try {
      std::optional<std::string> bearer = bearerToken;
      // The file id is copied while the path and name are moved: it is still needed afterwards,
      // for the result or for the log line.
      SyncedFileDescriptor stored =
          co_await uploadFile(std::move(bearer), file.fileId, std::move(file.storedPath), module,
                              std::move(file.name), recordId, tokenType, bounds);
      uploaded.emplace_back(file.fileId, std::move(stored));
    } catch (const OperationCancelled&) {
      // Has to stand before the general handler, which would otherwise be able to log a
      // cancellation as one failed file and go on to the next.
      throw;
    } catch (const std::exception& error) {
      debugLog(failurePrefix + file.fileId + ": " + describeTransferFailure(error));
    }
  }
  co_return uploaded;
}

// Answers none only before any byte has been sent, which tells uploadFile to use the multipart
// route. Once the PUT begins, the outcome is a descriptor or an exception, so a transfer that
// broke off is not silently repeated by the other route.
Task<std::optional<SyncedFileDescriptor>> SyncFilesRepository::uploadDirectToStorage(
    std::optional<std::string> bearerToken, std::string fileId, std::string storedPath,
    std::string absolutePath, SyncFileModule module, std::string originalName, std::string recordId,
    std::string tokenType, int64_t byteSize, ExchangeBounds bounds) {
  // An empty file, or one whose size is not known to be positive, gets no ticket and is left to
  // the multipart route, which checks that it exists.
  if (byteSize <= 0) co_return std::nullopt;

  OrderedJson ticketBody = fileFields(module, recordId, fileId, originalName);
  ticketBody["byte_size"] = byteSize;
  OrderedJson ticket;
  bool noSignedRoute = false;
  try {
    JsonRequestOptions options{
        .bearerToken = bearerToken, .tokenType = tokenType, .bounds = bounds};
    ticket = co_await postJson(std::string(kUploadTicketPath), std::move(ticketBody),
                               std::move(options));
  } catch (const CommonRepositoryException& error) {
    // 404 and 405 are taken to mean that the backend has no such route. Other failures, a 401 or
    // 500 for instance, go to the caller instead of starting a second kind of upload.
    if (error.statusCode() != 404 && error.statusCode() != 405) throw;
    noSignedRoute = true;
  }
  if (noSignedRoute) co_return std::nullopt;
  std::optional<std::string> url = readText(ticket, "url");
  std::optional<std::string> storagePath = readText(ticket, "storage_path");
  // The ticket's storage path is only checked for being there; the path that is kept comes from
  // the confirming reply.
  if (!url || !storagePath) co_return std::nullopt;

  try {
    // value() works only on a JSON object, which the ticket has proved to be by yielding a url.
    HttpHeaders headers = signedHeaders(ticket.value("headers", OrderedJson()));
    co_await api().putFileToSignedUrl(std::move(headers), std::move(absolutePath),
                                      uploadTimeoutForBytes(byteSize), std::move(*url), bounds);
  } catch (const HttpError&) {
    // Replaced by a fixed key, so the transport's own text, which may hold the signed address,
    // goes no further, and callers see the same exception type as for backend failures.
    throw CommonRepositoryException::withKey("backendUnavailable");
  }

  OrderedJson completeBody = fileFields(module, recordId, fileId, originalName);
  // Works from storedPath, since absolutePath was moved into the PUT. Without a hash the field is
  // still sent, as null.
  std::optional<std::string> hash = co_await managedFiles_.computeHash(storedPath);
  completeBody["file_hash"] = hash ? OrderedJson(*hash) : OrderedJson();
  JsonRequestOptions options{.bearerToken = bearerToken,
                             .timeout = kUploadCompleteTimeout,
                             .tokenType = tokenType,
                             .bounds = std::move(bounds)};
  OrderedJson reply = co_await postJson(std::string(kUploadCompletePath), std::move(completeBody),
                                        std::move(options));
  // The size announced in the ticket stands in when the reply gives none.
  co_return descriptorFrom(reply, byteSize);
}

Task<std::optional<std::string>> SyncFilesRepository::requestDownloadUrl(
    std::optional<std::string> bearerToken, std::string storagePath, std::string tokenType) {
  OrderedJson body = OrderedJson::object();
  body["path"] = std::move(storagePath);
  JsonRequestOptions options{
      .bearerToken = bearerToken, .timeout = kDownloadTicketTimeout, .tokenType = tokenType};
  OrderedJson reply =
      co_await postJson(std::string(kDownloadTicketPath), std::move(body), std::move(options));
  // A blank address counts as none, as readText drops it.
  co_return readText(reply, "url");
}

Task<int64_t> SyncFilesRepository::downloadStreamed(std::optional<std::string> bearerToken,
                                                    DownloadCancellationTest isCancelled,
                                                    ChunkReceiver receiver,
                                                    DownloadProgress onProgress,
                                                    std::string storagePath,
                                                    std::string tokenType) {
  // Returns the client's task without awaiting it. Anything that must happen after the transfer
  // would need this to become a coroutine first.
  return api().downloadTo(std::move(bearerToken), std::move(isCancelled), std::move(receiver),
                          std::move(onProgress), {{"path", std::move(storagePath)}},
                          std::move(tokenType));
}

Task<int64_t> SyncFilesRepository::downloadSigned(std::string url,
                                                  DownloadCancellationTest isCancelled,
                                                  ChunkReceiver receiver,
                                                  DownloadProgress onProgress) {
  return api().downloadFromUrl(std::move(url), std::move(isCancelled), std::move(receiver),
                               std::move(onProgress));
}

Task<std::string> SyncFilesRepository::downloadFile(std::optional<std::string> bearerToken,
                                                    std::string fileName, std::string storagePath,
                                                    std::string tokenType,
                                                    SyncCancellationTest isCancelled,
                                                    ExchangeBounds bounds) {
  QueryParameters query;
  query.emplace_back("path", std::move(storagePath));
  // The whole file is held in memory, so nothing touches the disk until the cancellation check
  // below has passed.
  std::string bytes = co_await api().getBytes(std::move(bearerToken), std::move(query),
                                              std::move(tokenType), std::move(bounds));
  // A sign-out wipe may be under way: a cancelled pass leaves no file behind it.
  ensureSyncNotCancelled(isCancelled);
  std::string folder(syncFileModuleFolder(SyncFileModule::profileAvatar));
  co_return co_await managedFiles_.writeBytes(std::move(bytes), std::move(folder),
                                              std::move(fileName));
}

Task<void> SyncFilesRepository::reportMissingFiles(std::optional<std::string> bearerToken,
                                                   std::vector<std::string> storagePaths,
                                                   std::string tokenType) {
  OrderedJson paths = OrderedJson::array();
  std::set<std::string> seen;
  for (std::string& path : storagePaths) {
    // insert copies the path into `seen` before the next line moves it out, so later repeats are
    // still recognised.
    if (path.empty() || !seen.insert(path).second) continue;
    paths.push_back(std::move(path));
    // The limit counts distinct paths, not entries: 250 entries with 60 repeats send 190, while
    // 205 distinct ones send the first 200 and leave 5 out of this report.
    if (paths.size() == kMaxReportedPaths) break;
  }
  if (paths.empty()) co_return;
  OrderedJson body = OrderedJson::object();
  body["paths"] = std::move(paths);
  JsonRequestOptions options{.bearerToken = std::move(bearerToken),
                             .tokenType = std::move(tokenType)};
  // The reply's content is ignored; only a failure reaches the caller.
  co_await postJson(std::string(kReportMissingPath), std::move(body), std::move(options));
}

Task<bool> SyncFilesRepository::isLocalFileCurrent(std::string storedPath,
                                                   std::optional<std::string> expectedHash) {
  if (!managedFiles_.exists(storedPath)) co_return false;
  if (!expectedHash || expectedHash->empty()) co_return true;
  std::optional<std::string> hash = co_await managedFiles_.computeHash(storedPath);
  // A hash that could not be computed is none and never equals the expected text, so such a file
  // counts as not current. The texts are compared exactly, letter case included.
  co_return hash == expectedHash;
}

}  // namespace quorvel
