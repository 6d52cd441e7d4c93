// The documents exchange: new files go up first, then the pending rows; the reply's rows are
// applied under the conflict rule with what a deleted list or folder does to its documents.
#include <exception>
#include <utility>

#include "app/common/debug_log.h"
#include "app/models/copy_rules.h"
#include "app/repositories/documents/document_sync_rows.h"
#include "app/repositories/documents/documents_repository.h"
#include "app/repositories/module_exchange.h"
#include "app/repositories/module_store_impl.h"
#include "app/repositories/sync/sync_exchange.h"
#include "app/repositories/tasks/task_sync_rows.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

// Folders live in a box of their own outside records_, so their pending rows are added separately.
size_t DocumentsRepository::pendingUploadCount() const {
  return countPendingSync(records_) + countPendingSync(folders_);
}

// The pass works in a fixed order: upload files, send the pending rows, apply the reply, then drop
// leftovers on a full resync. Lists are applied before folders and folders before documents,
// because a deleted list or folder changes the documents under it.
Task<DateTime> DocumentsRepository::synchronize(std::string token, std::optional<DateTime> cursor,
                                                bool fullResync, SyncCancellationTest isCancelled,
                                                std::string tokenType) {
  ensureSyncNotCancelled(isCancelled);
  // The bounds are computed once and handed to both the file uploads and the envelope, so a slow
  // upload does not earn the exchange a fresh limit.
  const ExchangeBounds bounds = syncPassBounds(isCancelled, kPagedSyncPassTimeLimit);
  // This has to finish before the rows are gathered: it writes storagePath, fileHash and fileSize
  // into the documents, and the item rows built below carry them.
  co_await uploadPendingFiles(token, tokenType, bounds, isCancelled);

  OrderedJson collections = OrderedJson::object();
  collections["lists"] = pendingSyncRows(records_.lists, taskListToSyncRow);
  collections["folders"] = pendingSyncRows(folders_, documentFolderToSyncRow);
  collections["items"] = pendingSyncRows(records_.items, documentToSyncRow);
  collections["tags"] = pendingSyncRows(records_.tags, taskTagToSyncRow);
  std::string path = kSyncPath;
  SyncReply reply =
      co_await exchangeSyncEnvelope(api(), std::move(path), std::move(collections), token, cursor,
                                    fullResync, isCancelled, tokenType, bounds);

  const auto lists = applyRemoteListRows(
      records_, reply.rows("lists"), documentListFromSyncRow, reply.marker, isCancelled,
      [this](const TaskList& list, const DocumentItem& document, const DateTime& now) {
        return afterListRemoved(list, document, now);
      });
  // A deleted list takes its folders along. The folders of one list share one instant, and a
  // folder that was already a tombstone yields no copy, so it keeps its earlier deletion time.
  for (const auto& list : lists) {
    if (!list->deletedAt) continue;
    const DateTime now = DateTime::now();
    for (const auto& folder : folders_.all()) {
      if (folder->listId != list->id) continue;
      if (auto copy = tombstonedIfLive(*folder, now)) folders_.put(copy);
    }
  }
  applyRemoteFolders(reply.rows("folders"), reply.marker, isCancelled);
  applyRemoteTagRows(records_, reply.rows("tags"), documentTagFromSyncRow, reply.marker,
                     isCancelled);
  // Documents come last, so each incoming row is weighed against the document as the list and
  // folder steps left it.
  applyRemoteItems(reply.rows("items"), reply.marker, isCancelled);
  // Removal waits until every collection of the reply has been applied, and a cancellation noticed
  // here ends the pass before any of it starts.
  if (fullResync) {
    ensureSyncNotCancelled(isCancelled);
    removeModuleRecordsAfterFullResync(records_, reply.rows("lists"), reply.rows("tags"),
                                       reply.rows("items"), forgettingFile(), isCancelled);
    removeAfterFullResync<DocumentFolder>(
        folders_.all(), reply.rows("folders"),
        [this](const DocumentFolderPtr& folder) { folders_.remove(folder->id); }, isCancelled);
  }
  // The cursor is handed back only once the whole reply is stored. A pass that throws earlier
  // gives the caller no new cursor.
  co_return reply.cursor;
}

// Uploads one file at a time. A failed file is logged and skipped, while a cancellation ends the
// whole pass.
Task<void> DocumentsRepository::uploadPendingFiles(std::string token, std::string tokenType,
                                                   ExchangeBounds bounds,
                                                   SyncCancellationTest isCancelled) {
  for (const auto& document : records_.items.all()) {
    // Only a live, pending document with a local file and no storagePath qualifies. One that was
    // uploaded earlier and then merely renamed has a storagePath, so its row goes out without
    // sending the file again.
    if (document->deletedAt || document->filePath.empty() || !document->storagePath.empty() ||
        !hasPendingSync(*document)) {
      continue;
    }
    ensureSyncNotCancelled(isCancelled);
    SyncedFileDescriptor stored;
    try {
      std::optional<std::string> bearer = token;
      std::string fileId = document->id;
      std::string storedPath = document->filePath;
      std::string name = document->fileName;
      std::string recordId = document->id;
      stored = co_await syncFiles_->uploadFile(
          std::move(bearer), std::move(fileId), std::move(storedPath), SyncFileModule::documents,
          std::move(name), std::move(recordId), tokenType, bounds);
    } catch (const OperationCancelled&) {
      // This handler must stay ahead of the general one, which would otherwise treat a
      // cancellation as one more failed file and carry on.
      throw;
    } catch (const std::exception&) {
      // The error may carry a signed address: the id is enough to find the document. Its row
      // still goes out, without a file.
      debugLog("document upload failed for " + document->id);
      continue;
    }
    // The upload may have taken minutes: patch the document as it is now, so an edit made
    // meanwhile is kept; the upload itself is no edit.
    auto current = getItem(document->id);
    // A document purged during the upload is not brought back.
    if (!current) continue;
    putItem(editedCopy(*current, [&](DocumentItem& copy) {
      copy.storagePath = stored.storagePath;
      copy.fileHash = stored.fileHash;
      copy.fileSize = stored.byteSize;
    }));
  }
}

// Works out what a removed list does to one document and returns the version to store, or null
// when nothing changes. A live document becomes a tombstone; for a shared copy its local file is
// deleted as well.
std::shared_ptr<DocumentItem> DocumentsRepository::afterListRemoved(const TaskList& list,
                                                                    const DocumentItem& document,
                                                                    const DateTime& now) {
  std::shared_ptr<DocumentItem> copy = tombstonedIfLive(document, now);
  if (!list.isSharedCopy() || document.filePath.empty()) return copy;
  // Another account took the list away: this device keeps no copies of its files.
  files_.deleteFile(document.filePath);
  // The document was a tombstone already, so there is no copy yet, but its path must still be
  // cleared. A plain copy keeps the original deletion time.
  if (!copy) copy = std::make_shared<DocumentItem>(document);
  copy->filePath.clear();
  return copy;
}

// Stores the incoming folders, then moves the live documents of each deleted folder to the top
// level of their list instead of deleting them.
void DocumentsRepository::applyRemoteFolders(const OrderedJson& rows, const DateTime& marker,
                                             const SyncCancellationTest& isCancelled) {
  SyncCollection<DocumentFolder> collection{
      .find = [this](const std::string& id) { return folders_.get(id); },
      .read = [](const OrderedJson& row,
                 const DocumentFolderPtr&) { return documentFolderFromSyncRow(row); },
      .store = [this](const std::shared_ptr<DocumentFolder>& folder) { folders_.put(folder); },
      .skipUnknownTombstones = false};
  for (const auto& folder : applySyncRows(rows, collection, marker, isCancelled)) {
    if (!folder->deletedAt) continue;
    const DateTime now = DateTime::now();
    for (const auto& document : records_.items.all()) {
      // A document without a folder also compares unequal to the id, so it is passed over here.
      if (document->deletedAt || document->folderId != folder->id) continue;
      // The move is stamped as a local edit, and all documents of one folder get the same instant.
      putItem(touchedCopy(
          *document, [](DocumentItem& copy) { copy.folderId.reset(); }, now));
    }
  }
}

// Stores the incoming documents and, on the way, marks those whose file is only on this device for
// another upload.
void DocumentsRepository::applyRemoteItems(const OrderedJson& rows, const DateTime& marker,
                                           const SyncCancellationTest& isCancelled) {
  size_t markedForUpload = 0;
  SyncCollection<DocumentItem> collection{
      .find = [this](const std::string& id) { return getItem(id); },
      .read = [](const OrderedJson& row,
                 const DocumentPtr& local) { return documentFromSyncRow(row, local.get()); },
      .store =
          [&](const std::shared_ptr<DocumentItem>& document) {
            // The limit is per reply: once it is reached, further documents are stored as they
            // came, without the mark. The dereference below relies on syncedAt being set by the
            // time a row reaches this callback.
            if (markedForUpload < kMaxRowsMarkedForReupload && document->storagePath.empty() &&
                files_.exists(document->filePath)) {
              // The server never got the file: pending again, so the next pass uploads it.
              document->updatedAt = updatedAtForReupload(*document->syncedAt);
              ++markedForUpload;
            }
            putItem(document);
          },
      .skipUnknownTombstones = true};
  applySyncRows(rows, collection, marker, isCancelled);
}

}  // namespace quorvel
