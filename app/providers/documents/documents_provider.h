#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/providers/documents/documents_view_options.h"
#include "app/providers/list_module_holder.h"
#include "app/repositories/documents/documents_repository.h"
#include "app/repositories/synced_file_access.h"

namespace quorvel {

class PreferenceStore;
class SyncModuleHolder;

inline constexpr std::string_view kDocumentsSelectedListKey = "documents_selected_list_id";

// A file that becomes a document (the file name is also its first title).
struct NewDocumentFile {
  std::string extension{};
  std::string fileName{};
  std::string sourcePath{};
  int64_t byteSize = 0;
  DocumentFileType fileType = DocumentFileType::other;
  std::string listId{};
  std::string mimeType{};
  // None: the selected project, if any.
  std::optional<std::string> projectId{};
  // The source is the caller's staging file (a recording, an export) and goes once copied.
  bool takeSource = false;
};

// The state of the documents module: lists, tags, the folders of the selected list, the documents
// of the current scope (the selected project, a tag filter, all documents, or the selected list at
// its top level or in one open folder, tried in that order), the view choices, and every change to
// documents, folders, lists and tags. A mutation calls the repository, reloads and notifies once
// (with the documents of the scope added, changed or removed); store failures propagate without a
// reload. UI thread only; it lives for the whole process.
class DocumentsProvider
    : public ListModuleHolder<DocumentsProvider, DocumentsRepository, DocumentItem> {
 public:
  static constexpr int64_t kDefaultListColor = 0xFFBD7100;
  static constexpr int64_t kDefaultTagColor = 0xFF4DD0E1;
  static constexpr std::string_view kSelectedListKey = kDocumentsSelectedListKey;

  // Null arguments: a repository over the process-wide store, the process-wide preferences and a
  // file access over the managed files.
  explicit DocumentsProvider(std::unique_ptr<DocumentsRepository> repository = nullptr,
                             PreferenceStore* preferences = nullptr,
                             std::unique_ptr<SyncedFileAccess> files = nullptr);
  ~DocumentsProvider() override;

  // ---- Read side (the lists, tags, selection and project scope: ListModuleHolder)
  // The scope's documents as last read, before sorting.
  const std::vector<DocumentPtr>& loadedItems() const { return loaded_; }
  // The scope's documents in the sort order.
  std::vector<DocumentPtr> items() const;
  // Every live document of a live list (archived ones count), newest first; none before init.
  std::vector<DocumentPtr> allItems() const;
  // The folders of the selected list; empty whenever no single list is in scope.
  const std::vector<DocumentFolderPtr>& folders() const { return folders_; }
  const std::optional<std::string>& selectedFolderId() const { return selectedFolderId_; }
  DocumentFolderPtr selectedFolder() const;
  bool inFolder() const { return selectedFolder() != nullptr; }
  // Folders are one level deep, inside one list shown on its own.
  bool canCreateFolder() const;
  // Total bytes and number of the live documents directly in that folder of the selected list.
  std::pair<int64_t, size_t> folderStats(const std::string& folderId) const;
  DocumentsViewLayout viewLayout() const { return viewLayout_; }
  DocumentsSortOrder sortOrder() const { return sortOrder_; }
  // A signed-in start found no list: every pass is a full resync until the server's lists came
  // or the inbox was made.
  bool awaitingFirstSync() const { return awaitingFirstSync_; }

  // ---- Start, sync, wipe
  // Opens the store, restores the view choices and the selected list (making and selecting the
  // inbox list when there is none and `createDefaultIfEmpty`), then reads the scope.
  Task<void> init(bool createDefaultIfEmpty = true);
  // A cancelled or failed exchange changes nothing here.
  Task<DateTime> synchronize(std::string token, std::optional<DateTime> cursor, bool fullResync,
                             SyncCancellationTest isCancelled, std::string tokenType = "Bearer");
  // After a pass, or a start without an account: the inbox list when there is no list at all.
  void ensureDefaultList();

  // ModuleDataHolder.
  Task<void> initLocalData(InitOptions options) override;
  Task<void> clearLocalData() override;
  void guestSessionStarted() override { ensureDefaultList(); }

  // ---- View choices and scope
  void setViewLayout(DocumentsViewLayout layout);
  void setSortOrder(DocumentsSortOrder order);
  // None: all documents. Also ends a tag filter, an open folder and the project view.
  void selectList(std::optional<std::string> listId);
  // Ends the list choice (in memory only), an open folder and the project view; empty: all
  // documents.
  void selectTagFilter(std::vector<std::string> tagIds);
  // Only while a list is selected; a folder of another list is dropped by the reload.
  void enterFolder(const std::string& folderId);
  void exitFolder();

  // ---- Lists, folders and tags (the others: ListHolderEdits)
  // Made with the documents colour and selected (not saved).
  ListPtr createList(const std::string& name);
  void setListBackground(const TaskList& list, std::optional<int64_t> colorKey,
                         std::optional<std::string> imageAsset);
  // A drag within the lists: shown at once, then stored, reloaded and shown again.
  void reorderLists(size_t from, size_t to);
  using ListHolderEdits::createTag;
  TagPtr createTag(const std::string& name) { return createTag(kDefaultTagColor, name); }
  // The store keeps documents tags as made: none is edited or deleted here.
  void updateTag(const TaskTag&) = delete;
  void deleteTag(const std::string&) = delete;
  // In the selected list; none (and nothing changed) without a list or with a blank name.
  DocumentFolderPtr createFolder(const std::string& name);
  void renameFolder(const std::string& folderId, const std::string& name);
  // Its documents move to the list's top level.
  void deleteFolder(const std::string& folderId);

  // ---- Documents
  // Into the open folder when the list is the selected one, else the list's top level.
  Task<DocumentPtr> addFile(NewDocumentFile file);
  // The edited fields onto the document as stored now; none when it was deleted meanwhile.
  DocumentPtr updateMetadata(const DocumentItem& document, std::string notes,
                             const DocumentItemCopyOptions& fields = {});
  // The description, trimmed, before the notes as stored now (see `notesWithDescription`); none
  // as updateMetadata.
  DocumentPtr applyGeneratedDescription(const DocumentItem& document,
                                        const std::string& description);
  // False (and no notification) when the document is there already or cannot go there.
  bool moveItem(const DocumentItem& document, const std::string& listId,
                const std::optional<std::string>& folderId);
  void deleteItem(const std::string& documentId);
  // A drag within items(): `to` is the gap the document is dropped in.
  void reorderItems(size_t from, size_t to);
  // The manual order from now on, numbered 0, 1, 2 ... in this order.
  void reorderItemsInOrder(const std::vector<DocumentPtr>& documents);

  // ---- Files
  // The managed copy is on this device now.
  bool holdsFile(const DocumentItem& document);
  std::optional<LocalFile> lookupFile(const DocumentItem& document);
  // The local copy, fetched into managed storage when this device has none; none when the file
  // was never uploaded. A file the server no longer has is reported missing and the failure
  // raised again.
  Task<std::optional<LocalFile>> ensureFileAvailable(DocumentPtr document,
                                                     std::optional<std::string> token,
                                                     DownloadCancellationTest isCancelled,
                                                     DownloadProgress onProgress,
                                                     std::string tokenType = "Bearer");
  void releaseFileUrl() { files_->releaseUrl({}); }

 private:
  friend class ListHolderEdits<DocumentsProvider>;
  friend class ListModuleHolder<DocumentsProvider, DocumentsRepository, DocumentItem>;

  static constexpr auto kReadForProject = &DocumentsRepository::getItemsForProject;
  static constexpr auto kReadWithTags = &DocumentsRepository::getItemsWithTags;
  static constexpr auto kReadAll = &DocumentsRepository::getAllItems;

  // A list choice also closes the open folder.
  void resetFilters();
  // The scope with the folders of the selected list; keeps the selected list and folder among
  // what was read.
  std::vector<DocumentPtr> readScope();
  void writeSortOrder(DocumentsSortOrder order);

  std::unique_ptr<SyncedFileAccess> files_;
  std::vector<DocumentFolderPtr> folders_;
  std::optional<std::string> selectedFolderId_;
  DocumentsViewLayout viewLayout_ = DocumentsViewLayout::files;
  DocumentsSortOrder sortOrder_ = DocumentsSortOrder::manual;
  bool awaitingFirstSync_ = false;
};

extern template class ListModuleHolder<DocumentsProvider, DocumentsRepository, DocumentItem>;

// A generated description, trimmed, a blank line and the former notes; the description alone when
// those are blank or say the same.
std::string notesWithDescription(std::string_view description, std::string_view formerNotes);

// The documents exchange as the sync engine runs it ("documents"), with the prune after a full
// resync, the full resyncs while the first sync is awaited and the inbox list after a pass.
std::shared_ptr<SyncModuleHolder> documentsSyncModule(DocumentsProvider& documents);

}  // namespace quorvel
