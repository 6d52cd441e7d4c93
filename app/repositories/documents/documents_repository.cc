/*
 * Keeps the lists, tags, documents and folders of the documents module in four local boxes,
 * together with the files the documents point to. Lists, tags and documents go through the shared
 * rules of records_, while folders are handled here; so deleting or leaving a list, restoring a
 * document and pruning each take a second step for the folders. init opens the boxes and must
 * finish before the other calls. A stored record is changed by storing an edited copy: touchedCopy
 * stamps the change, editedCopy is for changes that are not the user's or are handed on to
 * records_.
 */
#include "app/repositories/documents/documents_repository.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "app/common/debug_log.h"
#include "app/common/text/unicode_text.h"
#include "app/common/uuid.h"
#include "app/models/box_descriptor_of.h"
#include "app/models/copy_rules.h"
#include "app/repositories/module_list_edits.h"
#include "app/repositories/module_records.h"
#include "app/repositories/module_store_impl.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

// The boxes are named media_*, not after documents. The names are what init opens in the store, so
// a changed name would no longer lead to the records saved under the old one.
const BoxDescriptor DocumentsRepository::kItemsBox = boxOf<DocumentItem>("media_items");
const BoxDescriptor DocumentsRepository::kTagsBox = boxOf<TaskTag>("media_tags");
const BoxDescriptor DocumentsRepository::kListsBox = boxOf<TaskList>("media_lists");
const BoxDescriptor DocumentsRepository::kFoldersBox = boxOf<DocumentFolder>("media_folders");

namespace {

constexpr const char* kDocumentsOwner = "DocumentsRepository";

// The sort is stable, so documents created at the same instant keep the order they came in.
void newestFirst(std::vector<DocumentPtr>& documents) {
  std::stable_sort(documents.begin(), documents.end(),
                   [](const auto& a, const auto& b) { return a->createdAt.isAfter(b->createdAt); });
}

// A missing folder stands for the top level of the list and equals only another missing folder, so
// a document inside a folder does not count as being at the top level.
bool isAtLevel(const DocumentItem& document, const std::string& listId,
               const std::optional<std::string>& folderId) {
  return document.listId == listId && document.folderId == folderId;
}

}  // namespace

DocumentsRepository::DocumentsRepository(vurn::VurnImpl& store, ManagedFileService& files)
    : FileModuleRepository(store, files),
      records_(kDocumentsOwner),
      folders_(kDocumentsOwner) {}

DocumentsRepository::DocumentsRepository(std::unique_ptr<BackendApiService> api,
                                         std::unique_ptr<SyncFilesRepository> syncFiles,
                                         vurn::VurnImpl& store, ManagedFileService& files)
    : FileModuleRepository(std::move(api), std::move(syncFiles), store, files),
      records_(kDocumentsOwner),
      folders_(kDocumentsOwner) {}

Task<void> DocumentsRepository::init() {
  files_.init();
  records_.items.open(store_, kItemsBox);
  records_.tags.open(store_, kTagsBox);
  records_.lists.open(store_, kListsBox);
  folders_.open(store_, kFoldersBox);
  // Both repairs read and write the boxes, so they come after the opens.
  co_await migrateManagedFilePaths();
  moveOrphansToFirstList();
}

// Older builds kept absolute paths; nothing here is a user's change, so no stamp.
Task<void> DocumentsRepository::migrateManagedFilePaths() {
  for (const auto& document : records_.items.all()) {
    if (document->filePath.empty()) continue;
    std::string id = document->id;
    std::string folder = kFileFolder;
    std::string name = document->fileName;
    std::string path = document->filePath;
    std::string stored = co_await files_.normalizeStoredPath(std::move(id), std::move(folder),
                                                             std::move(name), std::move(path));
    // A path already in its stored form compares equal and is not written, so later starts leave
    // such records alone.
    if (stored == document->filePath) continue;
    putItem(editedCopy(*document, [&](DocumentItem& copy) { copy.filePath = std::move(stored); }));
  }
}

void DocumentsRepository::moveOrphansToFirstList() {
  auto shown = getLists();
  // With no list to move to, orphans stay as they are until a later init finds one.
  if (shown.empty()) return;
  // The reference points into a list that `shown` keeps alive, so `shown` must last until the loop
  // ends.
  const std::string& firstListId = shown.front()->id;
  const DateTime now = DateTime::now();
  for (const auto& document : records_.items.all()) {
    // Deleted documents stay where they are. The rest move when their list id is empty, unknown or
    // that of a deleted list, and all of those moved in one run carry the same stamp.
    if (document->deletedAt || (!document->listId.empty() && isActiveList(document->listId))) {
      continue;
    }
    putItem(touchedCopy(
        *document, [&](DocumentItem& copy) { copy.listId = firstListId; }, now));
  }
}

void DocumentsRepository::putItem(const DocumentPtr& document) { records_.items.put(document); }

// The callback records_ runs for a document about to be dropped for good; one without a local file
// is passed over. It captures this repository, so it must not outlive it.
DocumentsRepository::Forget DocumentsRepository::forgettingFile() {
  return [this](const DocumentItem& document) {
    if (!document.filePath.empty()) files_.deleteFile(document.filePath);
  };
}

// Looks at the deletion alone: an archived list still counts as active, so its documents are not
// treated as orphans and can be moved into.
bool DocumentsRepository::isActiveList(const std::string& listId) const {
  auto list = records_.lists.get(listId);
  return list && !list->deletedAt;
}

std::vector<DocumentPtr> DocumentsRepository::liveItemsOfActiveLists(
    std::vector<DocumentPtr> documents) const {
  // The lists once, not one look-up per document.
  std::unordered_set<std::string_view> active;
  // `active` holds views of these lists' ids, so the lists must stay alive until the filter below
  // is done.
  const auto lists = records_.lists.all();
  for (const auto& list : lists) {
    if (!list->deletedAt) active.insert(list->id);
  }
  std::erase_if(documents, [&active](const auto& document) {
    return document->deletedAt || !active.contains(document->listId);
  });
  return documents;
}

// Gathers the documents at the level, leaving out `except`, and derives the new order from them.
// The callback lets orderForNewRecord store siblings as well, so a call may write more than the
// caller's own document; callers therefore make it only once they are sure to go ahead.
int64_t DocumentsRepository::nextOrderAtLevel(const std::string& listId,
                                              const std::optional<std::string>& folderId,
                                              const std::string& except) {
  auto level = records_.items.all();
  std::erase_if(level, [&](const auto& document) {
    // Deleted documents at the level are not filtered out, so their order values count too.
    return document->id == except || !isAtLevel(*document, listId, folderId);
  });
  return orderForNewRecord(level, nextItemSortOrder(level, listId),
                           [this](const auto& document) { putItem(document); });
}

// ---- Lists

std::vector<DocumentListPtr> DocumentsRepository::getLists() const { return records_.liveLists(); }

std::vector<DocumentListPtr> DocumentsRepository::getArchivedLists() const {
  return records_.archivedLists();
}

// Deleted lists are returned too while their record exists; patchList checks for that itself and
// deleteList relies on it.
DocumentListPtr DocumentsRepository::getList(const std::string& id) const {
  return records_.lists.get(id);
}

DocumentListPtr DocumentsRepository::createList(int64_t colorValue, const std::string& name) {
  return records_.createList(colorValue, name);
}

template <typename Edit>
bool DocumentsRepository::patchList(const std::string& listId, Edit&& edit) {
  // The edit is applied to a copy of the list as stored now, so fields it does not set keep their
  // stored values. False means the list is unknown or deleted and nothing was written.
  auto stored = getList(listId);
  if (!stored || stored->deletedAt) return false;
  records_.updateList(*editedCopy(*stored, std::forward<Edit>(edit)));
  return true;
}

bool DocumentsRepository::updateList(const TaskList& list) {
  // Just the name and the look are taken over. Whatever else the caller's list holds may date from
  // an earlier read and must not overwrite the stored values.
  return patchList(list.id, [&list](TaskList& stored) {
    stored.name = list.name;
    stored.colorValue = list.colorValue;
    stored.backgroundColorKey = list.backgroundColorKey;
    stored.backgroundImageAsset = list.backgroundImageAsset;
  });
}

bool DocumentsRepository::setListBackground(const std::string& listId,
                                            std::optional<int64_t> colorKey,
                                            std::optional<std::string> imageAsset) {
  // Both values are written as given, so a null clears the colour or the image: setting an image
  // with a null colour leaves the image alone as background.
  return patchList(listId, [&](TaskList& stored) {
    stored.backgroundColorKey = colorKey;
    stored.backgroundImageAsset = std::move(imageAsset);
  });
}

void DocumentsRepository::reorderLists(const std::vector<DocumentListPtr>& lists) {
  records_.reorderLists(lists);
}

bool DocumentsRepository::setListArchived(const std::string& listId, bool archived) {
  return records_.setListArchived(listId, archived);
}

bool DocumentsRepository::deleteList(const std::string& listId) {
  // On false the folders stay untouched. On success the list's record must still be in its box
  // with deletedAt set, as the next step reads it without a check.
  if (!records_.deleteList(listId)) return false;
  // The folders go at the list's instant.
  const DateTime deletedAt = *records_.lists.get(listId)->deletedAt;
  for (const auto& folder : folders_.all()) {
    // A folder deleted earlier keeps its own instant instead of taking the list's later one.
    if (folder->listId != listId || folder->deletedAt) continue;
    folders_.put(touchedCopy(
        *folder, [&](DocumentFolder& copy) { copy.deletedAt = deletedAt; }, deletedAt));
  }
  return true;
}

bool DocumentsRepository::shareList(const std::string& listId, const std::string& email) {
  return records_.shareList(listId, email);
}

bool DocumentsRepository::unshareList(const std::string& listId, const std::string& email) {
  return records_.unshareList(listId, email);
}

bool DocumentsRepository::leaveSharedList(const std::string& listId) {
  // The documents first: a file that cannot be deleted stops the departure with its record kept.
  if (!records_.leaveSharedList(listId, forgettingFile())) return false;
  for (const auto& folder : folders_.all()) {
    // Removed outright, deleted folders included, whereas deleteList leaves a tombstone for each
    // folder.
    if (folder->listId == listId) folders_.remove(folder->id);
  }
  return true;
}

// ---- Folders

std::vector<DocumentFolderPtr> DocumentsRepository::getFoldersForList(
    const std::string& listId) const {
  // Holds the lower-cased name beside the folder, so that it is worked out once per folder and not
  // at each comparison.
  struct Keyed {
    DocumentFolderPtr folder;
    std::string name;
  };
  std::vector<Keyed> keyed;
  for (auto& folder : folders_.all()) {
    if (folder->deletedAt || folder->listId != listId) continue;
    // Taken before the folder pointer is moved away in the next statement.
    std::string name = toLowerCase(folder->name);
    keyed.push_back({std::move(folder), std::move(name)});
  }
  // The sort order decides first and the lower-cased name breaks ties: with "Zeta" and "alpha"
  // both at order 5, "alpha" comes first, while the names as typed would put the capital Z ahead.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.folder->sortOrder != b.folder->sortOrder)
      return a.folder->sortOrder < b.folder->sortOrder;
    return a.name < b.name;
  });
  std::vector<DocumentFolderPtr> folders;
  folders.reserve(keyed.size());
  for (auto& entry : keyed) folders.push_back(std::move(entry.folder));
  return folders;
}

// Hides deleted folders, so rename, delete and move treat them as unknown. Code that needs a
// deleted folder has to ask folders_ directly, as restoreDeleted does.
DocumentFolderPtr DocumentsRepository::getFolder(const std::string& folderId) const {
  auto folder = folders_.get(folderId);
  return folder && !folder->deletedAt ? folder : nullptr;
}

DocumentFolderPtr DocumentsRepository::createFolder(const std::string& listId,
                                                    const std::string& name) {
  // Folders are ordered among the folders of their list, apart from the documents. Settling the
  // order may store some of those folders again through the callback.
  auto ofList = recordsOfList(folders_.all(), listId);
  const int64_t order = orderForNewRecord(ofList, nextItemSortOrder(ofList, listId),
                                          [this](const auto& folder) { folders_.put(folder); });
  const DateTime now = DateTime::now();
  auto folder = std::make_shared<DocumentFolder>();
  folder->id = newUuidV4();
  folder->listId = listId;
  folder->name = name;
  folder->sortOrder = order;
  folder->createdAt = now;
  folder->updatedAt = now;
  folders_.put(folder);
  return folder;
}

bool DocumentsRepository::renameFolder(const std::string& folderId, const std::string& name) {
  auto folder = getFolder(folderId);
  // An unchanged name writes nothing, so the folder gets no new stamp for an edit that changed
  // nothing; the caller sees the same false as for an unknown folder.
  if (!folder || folder->name == name) return false;
  folders_.put(touchedCopy(*folder, [&](DocumentFolder& copy) { copy.name = name; }));
  return true;
}

// Deletes the folder but not its contents: its live documents go up to the top level of the same
// list, stamped with the folder's instant.
bool DocumentsRepository::deleteFolder(const std::string& folderId) {
  auto folder = getFolder(folderId);
  if (!folder) return false;
  const DateTime now = DateTime::now();
  folders_.put(touchedCopy(
      *folder, [&](DocumentFolder& copy) { copy.deletedAt = now; }, now));
  for (const auto& document : records_.items.all()) {
    // A document already in the trash keeps its folderId, which is how restoreDeleted finds the
    // folder to bring back with it.
    if (document->deletedAt || document->folderId != folderId) continue;
    putItem(touchedCopy(
        *document, [](DocumentItem& copy) { copy.folderId.reset(); }, now));
  }
  return true;
}

// ---- Documents

DocumentPtr DocumentsRepository::getItem(const std::string& id) const {
  return records_.items.get(id);
}

std::vector<DocumentPtr> DocumentsRepository::getItemsAtLevel(
    const std::string& listId, const std::optional<std::string>& folderId) const {
  auto documents = records_.items.all();
  std::erase_if(documents, [&](const auto& document) {
    return document->deletedAt || !isAtLevel(*document, listId, folderId);
  });
  newestFirst(documents);
  return documents;
}

std::vector<DocumentPtr> DocumentsRepository::getAllItems() const {
  auto documents = liveItemsOfActiveLists(records_.items.all());
  newestFirst(documents);
  return documents;
}

std::vector<DocumentPtr> DocumentsRepository::getItemsWithTags(
    const std::vector<std::string>& tagIds) const {
  // The filter keeps the order records_ delivers; there is no newest-first sort here as there is
  // in getAllItems.
  return liveItemsOfActiveLists(records_.itemsWithTags(tagIds));
}

std::vector<DocumentPtr> DocumentsRepository::getItemsForProject(
    const std::string& projectId) const {
  return liveItemsOfActiveLists(records_.itemsOfProject(projectId));
}

std::vector<DocumentTagPtr> DocumentsRepository::getTags() const { return records_.liveTags(); }

DocumentTagPtr DocumentsRepository::getTag(const std::string& id) const {
  return records_.tags.get(id);
}

DocumentTagPtr DocumentsRepository::createTag(int64_t colorValue, const std::string& name) {
  return records_.createTag(colorValue, name);
}

// Returns the path to keep in the record. An absolute path to an existing regular file is imported
// under the document's id; anything else is taken as a path to normalise, and nothing is copied or
// removed. Arguments come by value because the coroutine still uses them after it has been
// suspended.
Task<std::string> DocumentsRepository::storeSourceFile(std::string documentId,
                                                       NewDocument document) {
  const std::filesystem::path source(document.sourcePath);
  std::error_code error;
  // With the error code a failed file check does not throw but counts as no regular file.
  if (!source.is_absolute() || !std::filesystem::is_regular_file(source, error)) {
    co_return co_await files_.normalizeStoredPath(documentId, kFileFolder, document.fileName,
                                                  document.sourcePath);
  }
  std::string stored = co_await files_.importFile(documentId, kFileFolder, document.fileName,
                                                  document.sourcePath);
  const std::string sourceStored = files_.toStoredPath(document.sourcePath);
  // Equal paths mean the source is itself the document's stored file, and removing it would leave
  // the record without one.
  if (document.takeSource && sourceStored != stored) {
    // The document has its copy; a staging file left behind is only clutter.
    try {
      // A path that toStoredPath changed is known to the file service and is deleted through it;
      // one that came back unchanged is removed directly from the disk.
      if (sourceStored != document.sourcePath) {
        files_.deleteFile(sourceStored);
      } else {
        std::filesystem::remove(source, error);
      }
    } catch (const std::exception& failure) {
      debugLog(std::string("could not remove a staging file: ") + failure.what());
    }
  }
  co_return stored;
}

Task<DocumentPtr> DocumentsRepository::createItem(NewDocument options) {
  auto document = std::make_shared<DocumentItem>();
  document->id = newUuidV4();
  // The record is stored only at the end, so if the import throws, no document without a file is
  // left behind. `options` is passed as a copy because its fields are still needed below.
  document->filePath = co_await storeSourceFile(document->id, options);
  // After the copy, which may have taken a while: the order is that of the level now.
  const DateTime now = DateTime::now();
  // Reads listId and folderId, so it must stay ahead of the lines that move them out.
  document->sortOrder = nextOrderAtLevel(options.listId, options.folderId);
  // The title starts as the file name, copied here before the next line moves the name away.
  document->title = options.fileName;
  document->fileName = std::move(options.fileName);
  document->fileExtension = std::move(options.fileExtension);
  document->mimeType = std::move(options.mimeType);
  document->fileType = options.fileType;
  document->fileSize = options.fileSize;
  document->folderId = std::move(options.folderId);
  document->listId = std::move(options.listId);
  document->projectId = std::move(options.projectId);
  document->createdAt = now;
  document->updatedAt = now;
  putItem(document);
  co_return document;
}

// Stores the record as handed in, without setting a stamp or looking at the stored one;
// updateItemFields is the call that starts from the stored record.
void DocumentsRepository::updateItem(DocumentPtr document) { putItem(document); }

DocumentPtr DocumentsRepository::updateItemFields(const std::string& documentId, std::string notes,
                                                  const DocumentItemCopyOptions& fields) {
  auto stored = getItem(documentId);
  if (!stored || stored->deletedAt) return nullptr;
  // The fields go onto the record as stored now, not onto a copy the caller may have held for some
  // time. Null is returned for an unknown or deleted document.
  DocumentPtr edited = stored->copyWith(std::move(notes), fields);
  putItem(edited);
  return edited;
}

void DocumentsRepository::attachLocalFile(const std::string& documentId,
                                          const std::string& storedPath) {
  auto document = getItem(documentId);
  if (!document) return;
  // The path concerns this device alone, so the copy gets no stamp. A deleted document receives it
  // too, which lets a later purge find the file.
  putItem(editedCopy(*document, [&](DocumentItem& copy) { copy.filePath = storedPath; }));
}

bool DocumentsRepository::moveItem(const std::optional<std::string>& folderId,
                                   const std::string& documentId, const std::string& listId) {
  auto document = getItem(documentId);
  if (!document || document->deletedAt || !isActiveList(listId)) return false;
  if (folderId) {
    auto folder = getFolder(*folderId);
    // The folder must belong to the target list; otherwise the document would carry a list and a
    // folder that do not match and would show at no level.
    if (!folder || folder->listId != listId) return false;
  }
  // A move to the present place ends here, before nextOrderAtLevel could store siblings or the
  // document get a new stamp.
  if (isAtLevel(*document, listId, folderId)) return false;
  const int64_t order = nextOrderAtLevel(listId, folderId, documentId);
  putItem(touchedCopy(*document, [&](DocumentItem& copy) {
    copy.listId = listId;
    copy.folderId = folderId;
    copy.sortOrder = order;
  }));
  return true;
}

void DocumentsRepository::reorderItems(const std::vector<DocumentPtr>& documents) {
  records_.reorderItems(documents);
}

bool DocumentsRepository::deleteItem(const std::string& documentId) {
  return records_.deleteItem(documentId);
}

void DocumentsRepository::clearProjectReferences(const std::string& projectId) {
  records_.clearProjectReferences(projectId);
}

// ---- Trash, prune and wipe

std::vector<DocumentPtr> DocumentsRepository::getDeleted() const { return records_.trash(); }

bool DocumentsRepository::restoreDeleted(const std::string& documentId) {
  if (!records_.restoreDeleted(documentId)) return false;
  // Read again after the restore, since the stored record now carries the instant that the folder
  // is stamped with below.
  auto document = getItem(documentId);
  if (!document->folderId) return true;
  // Asks folders_ and not getFolder, which would hide the very folder looked for. If a document
  // was trashed inside a folder and the folder deleted afterwards, both come back here; a live or
  // vanished folder needs nothing, and the document counts as restored either way.
  auto folder = folders_.get(*document->folderId);
  if (!folder || !folder->deletedAt) return true;
  // The instant the list and the document came back at.
  folders_.put(touchedCopy(
      *folder, [](DocumentFolder& copy) { copy.deletedAt.reset(); }, document->updatedAt));
  return true;
}

bool DocumentsRepository::purgeDeleted(const std::string& documentId) {
  return records_.purgeDeleted(documentId, forgettingFile());
}

void DocumentsRepository::pruneDeletedData(const DateTime& now) {
  // Documents and folders are judged against the same `now`. Folders own no file, so they need no
  // callback.
  records_.pruneDeletedData(now, forgettingFile());
  for (const auto& folder : folders_.all()) {
    if (module_store_detail::isRemovableTombstone(*folder, now)) folders_.remove(folder->id);
  }
}

Task<void> DocumentsRepository::clearLocalData() {
  // Opens the boxes if this is the first call, and brings old absolute paths into stored form
  // before they are used to delete files.
  co_await init();
  const Forget forget = forgettingFile();
  // The files go first, because the records hold the only paths to them used here; deleted
  // documents are included. Should a deletion throw, the records are still there for another
  // attempt.
  for (const auto& document : records_.items.all()) forget(*document);
  records_.clear();
  folders_.clear();
}

}  // namespace quorvel
