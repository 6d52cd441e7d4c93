#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/json.h"
#include "app/common/sync/sync_cancelled_exception.h"
#include "app/common/time/date_time.h"
#include "app/models/box_descriptor.h"
#include "app/models/document_folder.h"
#include "app/models/document_item.h"
#include "app/models/task_list.h"
#include "app/models/task_tag.h"
#include "app/repositories/file_module_repository.h"
#include "app/repositories/module_store.h"
#include "app/repositories/sync_files_repository.h"
#include "app/vurn/vurn_fwd.h"

namespace quorvel {

using DocumentPtr = std::shared_ptr<const DocumentItem>;
using DocumentFolderPtr = std::shared_ptr<const DocumentFolder>;
using DocumentListPtr = std::shared_ptr<const TaskList>;
using DocumentTagPtr = std::shared_ptr<const TaskTag>;

// The documents module's store: document lists, their folders (one level), documents with one
// managed file each, and document tags, every local write a stamped copy (deletions are
// tombstones); and the module's exchange, which uploads new files before their rows go out.
// Records come out read-only. Everything but the archive operations throws std::logic_error
// before init(). UI thread only.
class DocumentsRepository : public FileModuleRepository {
 public:
  static const BoxDescriptor kItemsBox;
  static const BoxDescriptor kTagsBox;
  static const BoxDescriptor kListsBox;
  static const BoxDescriptor kFoldersBox;
  static constexpr const char* kSyncPath = "api/sync/documents";
  // The managed folder of document files.
  static constexpr const char* kFileFolder = "documents";

  explicit DocumentsRepository(vurn::VurnImpl& store = vurn::globalVurn(),
                               ManagedFileService& files = ManagedFileService::instance());
  // Tests hand in clients on the fake backend.
  DocumentsRepository(std::unique_ptr<BackendApiService> api,
                      std::unique_ptr<SyncFilesRepository> syncFiles, vurn::VurnImpl& store,
                      ManagedFileService& files);

  // Opens the four boxes (or takes the open ones), brings file paths to stored form and moves
  // documents whose list is gone to the first shown list.
  Task<void> init();
  bool isInitialized() const { return records_.items.isOpen(); }

  // Live, unarchived lists by sort order.
  std::vector<DocumentListPtr> getLists() const;
  // Live archived lists, newest archive first; empty when the lists box is not open.
  std::vector<DocumentListPtr> getArchivedLists() const;
  DocumentListPtr getList(const std::string& id) const;
  DocumentListPtr createList(int64_t colorValue, const std::string& name);
  // The name, colour and background of `list` onto the list as stored now (an exchange or
  // another edit since the caller's copy was taken keeps the rest), stamped as a local edit.
  // False, and nothing stored, when the list is missing or deleted.
  bool updateList(const TaskList& list);
  // Both background fields, so one choice clears the other; false as updateList.
  bool setListBackground(const std::string& listId, std::optional<int64_t> colorKey,
                         std::optional<std::string> imageAsset);
  // Numbers the lists 0, 1, 2 ... in this order.
  void reorderLists(const std::vector<DocumentListPtr>& lists);
  // True when the archived state changed (never for a deleted list).
  bool setListArchived(const std::string& listId, bool archived);
  // Tombstones the list, its live folders and its live documents at one instant; the files stay
  // until the documents are purged. False when there is no such list.
  bool deleteList(const std::string& listId);
  // Adds the address exactly as given; nothing is stored when the list already holds it.
  bool shareList(const std::string& listId, const std::string& email);
  bool unshareList(const std::string& listId, const std::string& email);
  // Removes the list's documents (files first) and folders for good and leaves a tombstone of the
  // list only, so the departure syncs. False when there is no such list.
  bool leaveSharedList(const std::string& listId);

  // Live folders of the list by sort order, then by lower-cased name.
  std::vector<DocumentFolderPtr> getFoldersForList(const std::string& listId) const;
  // The folder while it is live, else none.
  DocumentFolderPtr getFolder(const std::string& folderId) const;
  DocumentFolderPtr createFolder(const std::string& listId, const std::string& name);
  // False when the folder is missing, deleted or already has that name.
  bool renameFolder(const std::string& folderId, const std::string& name);
  // Tombstones the folder; its live documents move to the list's top level at the same instant.
  bool deleteFolder(const std::string& folderId);

  DocumentPtr getItem(const std::string& id) const;
  // Live documents of the list at that level (none: the top level), newest first.
  std::vector<DocumentPtr> getItemsAtLevel(const std::string& listId,
                                           const std::optional<std::string>& folderId) const;
  // Live documents of active lists (archived ones count), newest first.
  std::vector<DocumentPtr> getAllItems() const;
  // Live documents of active lists by sort order.
  std::vector<DocumentPtr> getItemsWithTags(const std::vector<std::string>& tagIds) const;
  std::vector<DocumentPtr> getItemsForProject(const std::string& projectId) const;

  // Live tags by name (code-unit order).
  std::vector<DocumentTagPtr> getTags() const;
  DocumentTagPtr getTag(const std::string& id) const;
  DocumentTagPtr createTag(int64_t colorValue, const std::string& name);

  struct NewDocument {
    std::string fileExtension{};
    std::string fileName{};
    // The file the user picked; copied into managed storage unless it is there already.
    std::string sourcePath{};
    int64_t fileSize = 0;
    DocumentFileType fileType = DocumentFileType::other;
    std::optional<std::string> folderId{};
    std::string listId{};
    std::string mimeType{};
    std::optional<std::string> projectId{};
    // The source is the caller's own staging file: it goes once the document has its copy.
    bool takeSource = false;
  };
  // A new document at the end of its level with a managed file of its own: the source is
  // copied, also when it lies in managed storage already (a file two records shared would go
  // with the first purge).
  Task<DocumentPtr> createItem(NewDocument document);
  // Stores the document as given: the caller made the new version (copyWith stamps it).
  void updateItem(DocumentPtr document);
  // The notes and the given fields onto the document as stored now, stamped; its place, file and
  // the rest stay as they are. None, and nothing stored, when it is missing or deleted.
  DocumentPtr updateItemFields(const std::string& documentId, std::string notes,
                               const DocumentItemCopyOptions& fields);
  // Records where this device keeps the document's file; the stamps stay.
  void attachLocalFile(const std::string& documentId, const std::string& storedPath);
  // To the end of that list and folder (none: the top level). False when the document is missing
  // or deleted, the list is not active, the folder is not a live folder of that list, or the
  // document is there already.
  bool moveItem(const std::optional<std::string>& folderId, const std::string& documentId,
                const std::string& listId);
  // Numbers the documents 0, 1, 2 ... in this order.
  void reorderItems(const std::vector<DocumentPtr>& documents);
  // A tombstone: the document goes to the trash, its file stays. False when there is none.
  bool deleteItem(const std::string& documentId);
  void clearProjectReferences(const std::string& projectId);

  // The trash: deleted documents but those of revoked shared lists, newest deletion first.
  std::vector<DocumentPtr> getDeleted() const;
  // Undeletes the document with its deleted list and folder, at one instant; false when there is
  // nothing to restore.
  bool restoreDeleted(const std::string& documentId);
  // Deletes a deleted document's file, then the record; the record stays when the file does.
  bool purgeDeleted(const std::string& documentId);
  // Removes synced tombstones past retention, a document's file first.
  void pruneDeletedData(const DateTime& now);
  // The sign-out wipe: every document file, then the four boxes.
  Task<void> clearLocalData();

  // The records of this module that wait for the upload (a sign-out would lose them).
  size_t pendingUploadCount() const;
  // One exchange with "api/sync/documents"; answers the reply's cursor.
  Task<DateTime> synchronize(std::string token, std::optional<DateTime> cursor, bool fullResync,
                             SyncCancellationTest isCancelled, std::string tokenType = "Bearer");

 private:
  using Forget = ModuleStore<DocumentItem>::Forget;
  Forget forgettingFile();
  void putItem(const DocumentPtr& document);
  bool isActiveList(const std::string& listId) const;
  std::vector<DocumentPtr> liveItemsOfActiveLists(std::vector<DocumentPtr> documents) const;
  // The list while it is live, patched by `edit` and stamped; false when there is none.
  template <typename Edit>
  bool patchList(const std::string& listId, Edit&& edit);
  Task<std::string> storeSourceFile(std::string documentId, NewDocument document);
  // One more than the highest order used at that level, tombstones included (`except` left
  // out); renumbers the level once that reaches the top.
  int64_t nextOrderAtLevel(const std::string& listId, const std::optional<std::string>& folderId,
                           const std::string& except = {});
  Task<void> migrateManagedFilePaths();
  void moveOrphansToFirstList();

  // The exchange (documents_sync.cc).
  Task<void> uploadPendingFiles(std::string token, std::string tokenType, ExchangeBounds bounds,
                                SyncCancellationTest isCancelled);
  std::shared_ptr<DocumentItem> afterListRemoved(const TaskList& list, const DocumentItem& document,
                                                 const DateTime& now);
  void applyRemoteFolders(const OrderedJson& rows, const DateTime& marker,
                          const SyncCancellationTest& isCancelled);
  void applyRemoteItems(const OrderedJson& rows, const DateTime& marker,
                        const SyncCancellationTest& isCancelled);

  ModuleStore<DocumentItem> records_;
  RecordBox<DocumentFolder> folders_;
};

}  // namespace quorvel
