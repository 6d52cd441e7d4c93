// The writes of the documents holder: each calls the repository, reloads and notifies once.

#include <utility>

#include "app/common/state/reorder.h"
#include "app/common/text/unicode_text.h"
#include "app/providers/documents/documents_provider.h"
#include "app/providers/list_holder_edits_impl.h"
#include "app/providers/list_module_holder_impl.h"

namespace quorvel {

// ---- Lists, folders and tags

// The list edits the documents module shares with the others; the tag edits it has not.
template void ListHolderEdits<DocumentsProvider>::updateList(const TaskList&);
// The bodies come from list_holder_edits_impl.h, so a file that includes only the provider's
// header can link against a member only if it is instantiated here.
template void ListHolderEdits<DocumentsProvider>::setListArchived(const std::string&, bool);
template void ListHolderEdits<DocumentsProvider>::reorderLists(size_t, size_t);
template void ListHolderEdits<DocumentsProvider>::shareList(const std::string&,
                                                            const std::string&);
template void ListHolderEdits<DocumentsProvider>::unshareList(const std::string&,
                                                              const std::string&);
template void ListHolderEdits<DocumentsProvider>::leaveSharedList(const std::string&);
template void ListHolderEdits<DocumentsProvider>::deleteList(const std::string&);
template ListHolderEdits<DocumentsProvider>::TagPtr ListHolderEdits<DocumentsProvider>::createTag(
    int64_t, const std::string&);
template void ListHolderEdits<DocumentsProvider>::clearProjectReferences(const std::string&);
template void ListHolderEdits<DocumentsProvider>::clearProjectReferences(const std::string&,
                                                                         std::function<void()>);

// The id is taken from the stored list, so a failure to create leaves the selection alone. While a
// project or tag filter is on, readScope goes on reading that scope and the new list is merely the
// selected one.
DocumentsProvider::ListPtr DocumentsProvider::createList(const std::string& name) {
  auto list = repository_->createList(kDefaultListColor, name);
  // Shown at once; the stored choice, the tag filter and the project view stay.
  selectedListId_ = list->id;
  reloadAndNotify();
  return list;
}

void DocumentsProvider::setListBackground(const TaskList& list, std::optional<int64_t> colorKey,
                                          std::optional<std::string> imageAsset) {
  repository_->setListBackground(list.id, colorKey, std::move(imageAsset));
  reloadAndNotify();
}

void DocumentsProvider::reorderLists(size_t from, size_t to) {
  if (from >= lists_.size()) return;
  // Qualified, because the plain name would find this same method and recurse without end.
  ListHolderEdits::reorderLists(from, to);
  reloadAndNotify();
}

DocumentFolderPtr DocumentsProvider::createFolder(const std::string& name) {
  // The trimmed name is what gets stored: "  Bills " becomes "Bills", while spaces alone give
  // null.
  const std::string trimmed(trimUnicode(name));
  if (!selectedListId_ || trimmed.empty()) return nullptr;
  auto folder = repository_->createFolder(*selectedListId_, trimmed);
  reloadAndNotify();
  return folder;
}

void DocumentsProvider::renameFolder(const std::string& folderId, const std::string& name) {
  const std::string trimmed(trimUnicode(name));
  if (trimmed.empty()) return;
  repository_->renameFolder(folderId, trimmed);
  reloadAndNotify();
}

void DocumentsProvider::deleteFolder(const std::string& folderId) {
  repository_->deleteFolder(folderId);
  // Runs after the store call, so a failed delete keeps the folder open, and before the reload,
  // which then reads the top level. With no folder open the comparison is false.
  if (selectedFolderId_ == folderId) selectedFolderId_.reset();
  reloadAndNotify();
}

// ---- Documents

Task<DocumentPtr> DocumentsProvider::addFile(NewDocumentFile file) {
  DocumentsRepository::NewDocument document;
  document.fileExtension = std::move(file.extension);
  document.fileName = std::move(file.fileName);
  document.sourcePath = std::move(file.sourcePath);
  document.fileSize = file.byteSize;
  document.fileType = file.fileType;
  // Must come before the next line moves file.listId away. With no list selected the comparison is
  // false and the document gets no folder.
  if (file.listId == selectedListId_) document.folderId = selectedFolderId_;
  document.listId = std::move(file.listId);
  document.mimeType = std::move(file.mimeType);
  document.projectId = file.projectId ? std::move(file.projectId) : selectedProjectId();
  document.takeSource = file.takeSource;
  // Folder and project were fixed before this wait, so moving elsewhere in the meantime does not
  // redirect the document; the reload after it reads whatever scope is current by then.
  DocumentPtr created = co_await repository_->createItem(std::move(document));
  reloadAndNotify();
  co_return created;
}

DocumentPtr DocumentsProvider::updateMetadata(const DocumentItem& document, std::string notes,
                                              const DocumentItemCopyOptions& fields) {
  DocumentPtr stored = repository_->updateItemFields(document.id, std::move(notes), fields);
  reloadAndNotify();
  return stored;
}

DocumentPtr DocumentsProvider::applyGeneratedDescription(const DocumentItem& document,
                                                         const std::string& description) {
  // Read afresh so that notes edited since the caller obtained its record survive; the record's
  // own notes serve only when the store returns none.
  DocumentPtr stored = repository_->getItem(document.id);
  return updateMetadata(document,
                        notesWithDescription(description, stored ? stored->notes : document.notes));
}

std::string notesWithDescription(std::string_view description, std::string_view formerNotes) {
  std::string result(trimUnicode(description));
  const std::string_view former = trimUnicode(formerNotes);
  // Only a full match counts as the same: "Invoice" over "Invoice" stays as it is, over "paid" it
  // becomes "Invoice", a blank line, "paid".
  if (former.empty() || former == result) return result;
  return result + "\n\n" + std::string(former);
}

bool DocumentsProvider::moveItem(const DocumentItem& document, const std::string& listId,
                                 const std::optional<std::string>& folderId) {
  // The repository takes folder, document, list. The last two are both plain strings, so swapping
  // them would still compile.
  if (!repository_->moveItem(folderId, document.id, listId)) return false;
  reloadAndNotify();
  return true;
}

void DocumentsProvider::deleteItem(const std::string& documentId) {
  repository_->deleteItem(documentId);
  reloadAndNotify();
}

void DocumentsProvider::reorderItems(size_t from, size_t to) {
  // Both positions refer to the sorted view, not loaded_, and the copy is taken before the order
  // turns manual. With A, B, C shown by title, dropping A into gap 2 stores B, A, C as the manual
  // order.
  std::vector<DocumentPtr> order = items();
  if (from >= order.size()) return;
  moveEntry(order, from, to);
  reorderItemsInOrder(order);
}

void DocumentsProvider::reorderItemsInOrder(const std::vector<DocumentPtr>& documents) {
  // Set before storing, so that items() sorts by sortOrder once the new numbers are in; under a
  // title order the drag would not show.
  writeSortOrder(DocumentsSortOrder::manual);
  storeOrder(documents, [](DocumentsRepository& repository, const std::vector<DocumentPtr>& placed) {
    repository.reorderItems(placed);
  });
}

// ---- Files

bool DocumentsProvider::holdsFile(const DocumentItem& document) {
  return files_->holdsSync(document.filePath);
}

std::optional<LocalFile> DocumentsProvider::lookupFile(const DocumentItem& document) {
  return files_->lookup(document.filePath, document.storagePath);
}

Task<std::optional<LocalFile>> DocumentsProvider::ensureFileAvailable(
    DocumentPtr document, std::optional<std::string> token, DownloadCancellationTest isCancelled,
    DownloadProgress onProgress, std::string tokenType) {
  // The local copy is tried first, so a file already here needs neither a token nor a storage
  // path.
  if (auto local = lookupFile(*document)) co_return local;
  if (document->storagePath.empty()) co_return std::nullopt;
  FetchedFile fetched = co_await files_->fetchReportingMissing(
      std::move(token), document->id, document->fileName, std::move(isCancelled),
      SyncFileModule::documents, std::move(onProgress), document->storagePath,
      std::move(tokenType));
  // An empty path leaves nothing to record: the fetched file is returned without touching the
  // store or notifying.
  if (!fetched.storedPath.empty()) {
    // This device's copy is not an edit: no stamp, nothing to send.
    repository_->attachLocalFile(document->id, fetched.storedPath);
    reloadAndNotify();
  }
  co_return fetched.file;
}

}  // namespace quorvel
