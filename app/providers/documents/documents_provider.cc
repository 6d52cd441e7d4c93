/*
 * Keeps the documents on show in step with the store: readScope decides which folders and records
 * are in scope, loaded_ holds the result unsorted, and items() sorts a copy on each call. Changes
 * to the selection set members and then reload, leaving readScope to drop a list or folder that no
 * longer fits. init has to open the repository first, and awaitingFirstSync_ carries a start
 * without lists over to the first full resync or the default list.
 */
#include "app/providers/documents/documents_provider.h"

#include <algorithm>
#include <utility>

#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"
#include "app/providers/list_module_holder_impl.h"
#include "app/providers/list_module_sync.h"
#include "app/providers/list_selection.h"
#include "app/providers/sync_collaborators.h"
#include "app/repositories/view_preferences.h"
#include "app/services/preferences/preference_store.h"

namespace quorvel {

namespace {

// One comparison and no second key: documents that compare equal keep the scope's order.
void sortDocuments(std::vector<DocumentPtr>& documents, DocumentsSortOrder order) {
  auto by = [&](auto less) { std::stable_sort(documents.begin(), documents.end(), less); };
  switch (order) {
    case DocumentsSortOrder::manual:
      by([](const DocumentPtr& a, const DocumentPtr& b) { return a->sortOrder < b->sortOrder; });
      return;
    case DocumentsSortOrder::addedDesc:
      by([](const DocumentPtr& a, const DocumentPtr& b) {
        return a->createdAt.isAfter(b->createdAt);
      });
      return;
    case DocumentsSortOrder::addedAsc:
      by([](const DocumentPtr& a, const DocumentPtr& b) {
        return a->createdAt.isBefore(b->createdAt);
      });
      return;
    case DocumentsSortOrder::alphaAsc:
    case DocumentsSortOrder::alphaDesc:
      break;
  }
  // Lower-cased once per document, not once per comparison.
  std::vector<std::pair<std::string, DocumentPtr>> keyed;
  keyed.reserve(documents.size());
  for (auto& document : documents) keyed.emplace_back(toLowerCase(document->title), document);
  const int sign = order == DocumentsSortOrder::alphaAsc ? 1 : -1;
  // Equal titles give 0 under either sign, so descending order keeps ties as they came, which
  // reversing an ascending result would not. For "a" and "b" the comparison is negative: ascending
  // puts "a" first, while the sign of -1 puts "b" first.
  std::stable_sort(keyed.begin(), keyed.end(), [sign](const auto& a, const auto& b) {
    return sign * compareUtf16(a.first, b.first) < 0;
  });
  for (size_t i = 0; i < keyed.size(); ++i) documents[i] = std::move(keyed[i].second);
}

}  // namespace

DocumentsProvider::DocumentsProvider(std::unique_ptr<DocumentsRepository> repository,
                                     PreferenceStore* preferences,
                                     std::unique_ptr<SyncedFileAccess> files)
    : ListModuleHolder(repository ? std::move(repository) : std::make_unique<DocumentsRepository>(),
                       preferences),
      files_(files ? std::move(files) : std::make_unique<SyncedFileAccess>()) {}

DocumentsProvider::~DocumentsProvider() = default;

template class ListModuleHolder<DocumentsProvider, DocumentsRepository, DocumentItem>;

// ---- Read side

std::vector<DocumentPtr> DocumentsProvider::items() const {
  std::vector<DocumentPtr> shown = loaded_;
  sortDocuments(shown, sortOrder_);
  return shown;
}

std::vector<DocumentPtr> DocumentsProvider::allItems() const {
  return initialized_ ? repository_->getAllItems() : std::vector<DocumentPtr>{};
}

// The id can name a folder that folders_ does not hold, such as one left from another list; the
// null result then tells readScope to drop the id.
DocumentFolderPtr DocumentsProvider::selectedFolder() const {
  if (!selectedFolderId_) return nullptr;
  for (const auto& folder : folders_) {
    if (folder->id == *selectedFolderId_) return folder;
  }
  return nullptr;
}

bool DocumentsProvider::canCreateFolder() const {
  return selectedListId_ && !projectViewActive() && tagFilter_.empty() && !selectedFolderId_;
}

// Reads the store, since loaded_ at a list's top level lacks what lies inside its folders. Files
// of 100 and 250 bytes give {350, 2}.
std::pair<int64_t, size_t> DocumentsProvider::folderStats(const std::string& folderId) const {
  if (!selectedListId_) return {0, 0};
  int64_t bytes = 0;
  size_t count = 0;
  for (const auto& document : repository_->getItemsAtLevel(*selectedListId_, folderId)) {
    bytes += document->fileSize;
    ++count;
  }
  return {bytes, count};
}

// The steps build on each other: a list that is not in lists_ is dropped before its id is used,
// folders_ is read before selectedFolder() searches it, and the documents are read last with
// whatever folder id survived. A folder id from list A, with list B now selected, is not found and
// B's top level is read.
std::vector<DocumentPtr> DocumentsProvider::readScope() {
  // The selected list is one that is shown, or none (all documents).
  if (selectedListId_ && !listWithId(lists_, selectedListId_)) selectedListId_.reset();
  const bool oneList = selectedListId_ && tagFilter_.empty() && !projectViewActive();
  if (!oneList) {
    folders_.clear();
    selectedFolderId_.reset();
  } else {
    folders_ = repository_->getFoldersForList(*selectedListId_);
    if (!selectedFolder()) selectedFolderId_.reset();
  }
  return scopeRecords(*repository_, selectedProjectId(), tagFilter_, selectedListId_,
                      kReadForProject, kReadWithTags, kReadAll, [this](const std::string& listId) {
                        return repository_->getItemsAtLevel(listId, selectedFolderId_);
                      });
}

// ---- Start, sync, wipe

Task<void> DocumentsProvider::init(bool createDefaultIfEmpty) {
  co_await repository_->init();
  initialized_ = true;
  const PreferenceStore& store = preferences();
  viewLayout_ = readViewPreference(kDocumentsViewLayoutKey, kDocumentsViewLayouts,
                                   DocumentsViewLayout::files, store);
  sortOrder_ = readViewPreference(kDocumentsSortOrderKey, kDocumentsSortOrders,
                                  DocumentsSortOrder::manual, store);
  // True only for a start that may not make a default list and finds none; with one list stored,
  // or with createDefaultIfEmpty, it is false.
  awaitingFirstSync_ = !createDefaultIfEmpty && repository_->getLists().empty();
  restoreListSelection(createDefaultIfEmpty);
}

Task<void> DocumentsProvider::initLocalData(InitOptions options) {
  co_await init(options.createDefaults);
}

Task<DateTime> DocumentsProvider::synchronize(std::string token, std::optional<DateTime> cursor,
                                              bool fullResync, SyncCancellationTest isCancelled,
                                              std::string tokenType) {
  // If the exchange throws, nothing below runs, so the flag and the shown documents stay as they
  // were.
  DateTime next = co_await repository_->synchronize(std::move(token), cursor, fullResync,
                                                    std::move(isCancelled), std::move(tokenType));
  // No list is chosen for the user here: the lists that arrive show under all documents until
  // one is picked, and the next start selects the first.
  if (fullResync) awaitingFirstSync_ = false;
  settleAfterStoreChange(fullResync);
  co_return next;
}

// The flag falls even when lists exist, since either way the wait is over; only an empty store
// goes on to make and select a list.
void DocumentsProvider::ensureDefaultList() {
  if (!initialized_) return;
  awaitingFirstSync_ = false;
  lists_ = repository_->getLists();
  if (!lists_.empty()) return;
  // Copied before the reload replaces loaded_, so that notifySince has the former documents to
  // compare with.
  const std::vector<DocumentPtr> before = loaded_;
  reload();
  ensureAvailableListSelection(true, true);
  notifySince(before);
}

// The store is wiped first, so a failure there leaves the state on show untouched. forgetListState
// hands back the former documents for the closing notification.
Task<void> DocumentsProvider::clearLocalData() {
  co_await repository_->clearLocalData();
  const std::vector<DocumentPtr> before = forgetListState();
  folders_.clear();
  selectedFolderId_.reset();
  viewLayout_ = DocumentsViewLayout::files;
  sortOrder_ = DocumentsSortOrder::manual;
  clearViewPreference(kDocumentsViewLayoutKey, preferences());
  clearViewPreference(kDocumentsSortOrderKey, preferences());
  notifySince(before);
}

// ---- View choices and scope

void DocumentsProvider::resetFilters() {
  tagFilter_.clear();
  selectedFolderId_.reset();
}

void DocumentsProvider::setViewLayout(DocumentsViewLayout layout) {
  viewLayout_ = layout;
  writeViewPreference(kDocumentsViewLayoutKey, layout, preferences());
  notifyListeners();
}

// Sends no notification, so reorderItemsInOrder can switch to manual order and announce it
// together with the new positions.
void DocumentsProvider::writeSortOrder(DocumentsSortOrder order) {
  sortOrder_ = order;
  writeViewPreference(kDocumentsSortOrderKey, order, preferences());
}

void DocumentsProvider::setSortOrder(DocumentsSortOrder order) {
  writeSortOrder(order);
  notifyListeners();
}

void DocumentsProvider::selectList(std::optional<std::string> listId) {
  resetFilters();
  selectedListId_ = std::move(listId);
  writeSelectedListId();
  applyScopeChange();
}

void DocumentsProvider::selectTagFilter(std::vector<std::string> tagIds) {
  tagFilter_ = std::move(tagIds);
  selectedFolderId_.reset();
  // In memory only: the stored choice comes back at the next start.
  selectedListId_.reset();
  applyScopeChange();
}

// The id is not checked here; one that the selected list does not hold is cleared by readScope,
// which then reads the top level.
void DocumentsProvider::enterFolder(const std::string& folderId) {
  if (!selectedListId_) return;
  selectedFolderId_ = folderId;
  reloadAndNotify();
}

void DocumentsProvider::exitFolder() {
  if (!selectedFolderId_) return;
  selectedFolderId_.reset();
  reloadAndNotify();
}

// The callbacks keep a reference, so the provider must outlive the returned holder.
std::shared_ptr<SyncModuleHolder> documentsSyncModule(DocumentsProvider& documents) {
  return listModuleSyncHolder(
      "documents", documents, [&documents] { return documents.awaitingFirstSync(); },
      [&documents] { documents.ensureDefaultList(); });
}

}  // namespace quorvel
