/*
 * Checks what the documents repository does to its local records and files, without a sync
 * exchange. Most tests build a list through the repository, act on it, and then read the records,
 * the raw boxes and the managed files to see what changed. Deleting leaves tombstones that still
 * hold their files until a purge or prune, while leaving a shared list or wiping local data
 * removes records outright. An edit raises the version and moves updatedAt, which is how the tests
 * tell a real change from a call that did nothing. The clock moves only when a test advances it,
 * so stamps can be compared exactly.
 */
#include <gtest/gtest.h>

#include "tests/repositories/documents/documents_fixture.h"

namespace quorvel::testing::documents_repository_test {
namespace {

using namespace std::chrono_literals;

// Keeps the order of the input, so comparing the result checks the listing order as well.
std::vector<std::string> idsOf(const std::vector<DocumentPtr>& documents) {
  std::vector<std::string> ids;
  for (const auto& document : documents) ids.push_back(document->id);
  return ids;
}

TEST_F(DocumentsRepositoryTest, NewDocumentsAndFoldersGoAfterTheHighestOrderOfTheirLevel) {
  auto list = repository->createList(1, "Papers");
  auto first = addDocument(list->id);
  auto second = addDocument(list->id);
  EXPECT_EQ(first->sortOrder, 0);
  EXPECT_EQ(second->sortOrder, 1);
  // A deleted document still holds its place: the next one does not tie with the one after it.
  repository->deleteItem(first->id);
  // The highest order is 1, so the next is 2. Counting the live documents would give 1, which
  // second already has.
  EXPECT_EQ(addDocument(list->id)->sortOrder, 2);

  auto folderA = repository->createFolder(list->id, "A");
  auto folderB = repository->createFolder(list->id, "B");
  EXPECT_EQ(folderA->sortOrder, 0);
  EXPECT_EQ(folderB->sortOrder, 1);
  repository->deleteFolder(folderA->id);
  // The same rule for folders: A had 0 and is deleted, B has 1, so C gets 2.
  EXPECT_EQ(repository->createFolder(list->id, "C")->sortOrder, 2);

  // A folder is a level of its own, however many documents the list holds elsewhere.
  auto inFolder = addDocument(list->id, folderB->id);
  // The list's top level has already reached order 2, yet the first document of folder B starts at
  // 0.
  EXPECT_EQ(inFolder->sortOrder, 0);
  auto empty = repository->createFolder(list->id, "Empty");
  ASSERT_TRUE(repository->moveItem(empty->id, second->id, list->id));
  EXPECT_EQ(repository->getItem(second->id)->sortOrder, 0) << "an empty folder starts at 0";
  // Created at version 1; the move counts as one edit.
  EXPECT_EQ(repository->getItem(second->id)->version, 2);
  // The target now holds second at order 0, so the document arriving there gets 1 in place of the
  // 0 it had in folder B.
  ASSERT_TRUE(repository->moveItem(empty->id, inFolder->id, list->id));
  EXPECT_EQ(repository->getItem(inFolder->id)->sortOrder, 1);
}

TEST_F(DocumentsRepositoryTest, ANewDocumentKeepsAManagedCopyOfThePickedFile) {
  auto list = repository->createList(1, "Papers");
  auto document = addDocument(list->id);
  // The stored path is relative and named after the id and extension, not the picked name, so two
  // picks of the same name can't collide.
  EXPECT_EQ(document->filePath, "files/documents/" + document->id + ".pdf");
  EXPECT_TRUE(managedFileExists(document->filePath));
  EXPECT_EQ(document->title, document->fileName);
  EXPECT_EQ(document->mimeType, "application/pdf");
  EXPECT_EQ(document->version, 1);
  // Without a syncedAt the document is pending, and storagePath stays empty until an upload has
  // given it a place on the server.
  EXPECT_FALSE(document->syncedAt);
  EXPECT_EQ(document->storagePath, "");
}

TEST_F(DocumentsRepositoryTest, MovingIsRefusedWhereTheTargetIsNotAPlaceOfTheList) {
  auto list = repository->createList(1, "Papers");
  auto other = repository->createList(1, "Other");
  auto deleted = repository->createList(1, "Deleted");
  repository->deleteList(deleted->id);
  auto folder = repository->createFolder(list->id, "F");
  auto otherFolder = repository->createFolder(other->id, "G");
  auto gone = repository->createFolder(list->id, "Gone");
  repository->deleteFolder(gone->id);
  auto document = addDocument(list->id);
  auto trashed = addDocument(list->id);
  repository->deleteItem(trashed->id);

  struct Case {
    const char* what;
    std::optional<std::string> folderId;
    std::string documentId;
    std::string listId;
  };
  // Each case breaks one condition and keeps the rest valid, so a failure points at a single
  // check. The last one asks for the place the document already has, which counts as no move.
  for (const Case& c : std::vector<Case>{
           {"missing document", std::nullopt, "missing", list->id},
           {"deleted document", folder->id, trashed->id, list->id},
           {"deleted list", std::nullopt, document->id, deleted->id},
           {"missing list", std::nullopt, document->id, "missing"},
           {"folder of another list", otherFolder->id, document->id, list->id},
           {"deleted folder", gone->id, document->id, list->id},
           {"missing folder", std::string("missing"), document->id, list->id},
           {"where it is", std::nullopt, document->id, list->id},
       }) {
    EXPECT_FALSE(repository->moveItem(c.folderId, c.documentId, c.listId)) << c.what;
  }
  // Still the version it was created with, so none of the refused moves wrote to it.
  EXPECT_EQ(repository->getItem(document->id)->version, 1);
  // The folder refused above is accepted once the list named is the one it belongs to. The refusal
  // was about the pair, not about changing lists.
  EXPECT_TRUE(repository->moveItem(otherFolder->id, document->id, other->id));
  EXPECT_EQ(repository->getItemsAtLevel(other->id, otherFolder->id).size(), 1u);
}

TEST_F(DocumentsRepositoryTest, DeletingAListTakesItsFoldersAndRestoreBringsThemBack) {
  auto list = repository->createList(1, "Papers");
  auto folder = repository->createFolder(list->id, "F");
  auto inFolder = addDocument(list->id, folder->id);
  auto top = addDocument(list->id);
  // Moves the clock off the creation time, so a deletion stamp can't be mistaken for an older one.
  time.advance(1min);
  ASSERT_TRUE(repository->deleteList(list->id));
  // The clock has not moved since deleteList(), so this is the stamp it wrote. The list, the
  // folder and both documents have to share it.
  const DateTime deletedAt = DateTime::now();
  EXPECT_EQ(repository->getList(list->id)->deletedAt, deletedAt);
  EXPECT_EQ(storedFolder(folder->id)->deletedAt, deletedAt);
  EXPECT_EQ(repository->getItem(inFolder->id)->deletedAt, deletedAt);
  EXPECT_EQ(repository->getItem(top->id)->deletedAt, deletedAt);
  EXPECT_TRUE(managedFileExists(inFolder->filePath)) << "files stay until purge";
  EXPECT_TRUE(repository->getAllItems().empty());

  time.advance(1min);
  // The document's folder and list are both deleted, so restoring it has to revive them too, or it
  // would come back with no live place to be shown in.
  ASSERT_TRUE(repository->restoreDeleted(inFolder->id));
  const DateTime restoredAt = DateTime::now();
  auto list2 = repository->getList(list->id);
  auto folder2 = repository->getFolder(folder->id);
  auto document2 = repository->getItem(inFolder->id);
  // getFolder() does not return deleted folders, so a result here already shows that the folder is
  // live.
  ASSERT_TRUE(folder2);
  EXPECT_FALSE(list2->deletedAt);
  // All three get the restore time as updatedAt. It is later than their deletion stamps, so the
  // revival counts as a newer change.
  EXPECT_EQ(list2->updatedAt, restoredAt);
  EXPECT_EQ(folder2->updatedAt, restoredAt);
  EXPECT_EQ(document2->updatedAt, restoredAt);
  EXPECT_FALSE(document2->deletedAt);
  EXPECT_EQ(idsOf(repository->getItemsAtLevel(list->id, folder->id)),
            std::vector<std::string>{inFolder->id});
  EXPECT_TRUE(repository->getItem(top->id)->deletedAt) << "only the one document comes back";
}

TEST_F(DocumentsRepositoryTest, DeletingAFolderMovesItsDocumentsToTheTopLevel) {
  auto list = repository->createList(1, "Papers");
  auto folder = repository->createFolder(list->id, "F");
  auto document = addDocument(list->id, folder->id);
  time.advance(1min);
  ASSERT_TRUE(repository->deleteFolder(folder->id));
  // The folder is hidden from getFolder() but remains in its box as a tombstone, which is why its
  // deletedAt is read through storedFolder() below.
  EXPECT_FALSE(repository->getFolder(folder->id));
  auto moved = repository->getItem(document->id);
  EXPECT_EQ(moved->folderId, std::nullopt);
  // The move and the folder's deletion are one change with one stamp. The document itself is not
  // deleted and keeps its file.
  EXPECT_EQ(moved->updatedAt, *storedFolder(folder->id)->deletedAt);
  EXPECT_EQ(moved->version, 2);
  EXPECT_TRUE(managedFileExists(moved->filePath));
  // A folder that is already deleted reports no change.
  EXPECT_FALSE(repository->deleteFolder(folder->id));
}

TEST_F(DocumentsRepositoryTest, FoldersListByOrderThenByNameAndRenameOnlyWhenTheNameChanges) {
  auto list = repository->createList(1, "Papers");
  for (const char* name : {"beta", "Alpha", "gamma"}) {
    auto folder = repository->createFolder(list->id, name);
    // Creation gave the folders orders 0, 1 and 2. Setting them all to 0 leaves the name as the
    // only thing to sort by. The record is copied because stored ones are const.
    put(editedCopy(*folder, [](DocumentFolder& f) { f.sortOrder = 0; }));
  }
  std::vector<std::string> names;
  for (const auto& folder : repository->getFoldersForList(list->id)) names.push_back(folder->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  auto alpha = repository->getFoldersForList(list->id).front();
  // Giving the same name again is no edit. The version of 2 below comes from the one real rename.
  EXPECT_FALSE(repository->renameFolder(alpha->id, "Alpha"));
  EXPECT_TRUE(repository->renameFolder(alpha->id, "Aleph"));
  EXPECT_EQ(repository->getFolder(alpha->id)->version, 2);
}

TEST_F(DocumentsRepositoryTest, ArchivedListsStayActiveAndOrphansMoveToTheFirstShownList) {
  auto shown = repository->createList(1, "Shown");
  auto archived = repository->createList(1, "Archived");
  repository->setListArchived(archived->id, true);
  auto deleted = repository->createList(1, "Deleted");
  repository->deleteList(deleted->id);
  auto inArchive = syncedDocument("in-archive", archived->id);
  put(inArchive);
  put(syncedDocument("no-list", ""));
  put(syncedDocument("missing-list", "missing"));
  // Put after the list was deleted, so deleteList() never saw this document and it is still live.
  put(syncedDocument("deleted-list", deleted->id));
  auto trashed = syncedDocument("trashed", "missing");
  trashed->deletedAt = trashed->updatedAt;
  put(trashed);

  // The orphans are moved by the start-up pass, so a new repository has to open the same store.
  repository = makeRepository();
  awaitTask(repository->init());
  EXPECT_EQ(repository->getItem("in-archive")->listId, archived->id);
  EXPECT_EQ(repository->getItem("in-archive")->version, 1);
  for (const char* id : {"no-list", "missing-list"}) {
    auto moved = repository->getItem(id);
    EXPECT_EQ(moved->listId, shown->id) << id;
    // Moving an orphan is an edit the server has to learn about, so the document becomes pending.
    EXPECT_TRUE(hasPendingSync(*moved)) << id;
  }
  // A deleted document is left where it was, even though its list does not exist.
  EXPECT_EQ(repository->getItem("trashed")->listId, "missing");
  // Documents of the deleted list were tombstoned with it; this one was put live after.
  EXPECT_EQ(repository->getItem("deleted-list")->listId, shown->id);
  // Of the three lists only the shown one is returned; the archived and the deleted one are left
  // out.
  EXPECT_EQ(repository->getLists().size(), 1u);
  EXPECT_EQ(repository->getAllItems().size(), 4u) << "the archived list's document counts";
}

TEST_F(DocumentsRepositoryTest, StartRewritesOldAbsolutePathsWithoutAStamp) {
  auto list = repository->createList(1, "Papers");
  const std::string stored = managedFile("files/documents/old.pdf");
  // An absolute path into the support directory, which start-up should turn into the relative form
  // that managed files use.
  auto inside = syncedDocument("inside", list->id, (support() / stored).string());
  put(inside);
  auto relative = syncedDocument("relative", list->id, stored);
  put(relative);

  repository = makeRepository();
  awaitTask(repository->init());
  auto rewritten = repository->getItem("inside");
  EXPECT_EQ(rewritten->filePath, stored);
  // The path matters to this device alone, so rewriting it neither raises the version nor makes
  // the document pending.
  EXPECT_EQ(rewritten->version, 1);
  EXPECT_FALSE(hasPendingSync(*rewritten));
  // Compares pointers, not contents. Getting the same object back shows that no new record was put
  // in its place.
  EXPECT_EQ(repository->getItem("relative"), relative) << "unchanged paths are not written";
}

TEST_F(DocumentsRepositoryTest, LeavingASharedListLeavesOnlyItsTombstone) {
  auto list = repository->createList(1, "Shared");
  auto folder = repository->createFolder(list->id, "F");
  auto a = addDocument(list->id, folder->id);
  auto b = addDocument(list->id);
  repository->deleteItem(b->id);

  ASSERT_TRUE(repository->leaveSharedList(list->id));
  // Both documents are gone from the store, including the one deleted beforehand, and so are their
  // files. Only the list keeps a tombstone, because that is what tells the server about the
  // departure.
  EXPECT_FALSE(repository->getItem(a->id));
  EXPECT_FALSE(repository->getItem(b->id));
  EXPECT_FALSE(managedFileExists(a->filePath));
  EXPECT_FALSE(managedFileExists(b->filePath));
  EXPECT_FALSE(storedFolder(folder->id));
  EXPECT_TRUE(repository->getList(list->id)->deletedAt);
  EXPECT_TRUE(hasPendingSync(*repository->getList(list->id))) << "the departure syncs";
  EXPECT_FALSE(repository->leaveSharedList("missing"));
}

TEST_F(DocumentsRepositoryTest, SharingTwiceChangesNothingAndRevokedCopiesStayOutOfTheTrash) {
  auto list = repository->createList(1, "Papers");
  ASSERT_TRUE(repository->shareList(list->id, "ann@example.com"));
  auto shared = repository->getList(list->id);
  EXPECT_EQ(shared->sharingRole, "owner");
  repository->shareList(list->id, "ann@example.com");
  // The same pointer as before, so sharing with the same person again wrote nothing.
  EXPECT_EQ(repository->getList(list->id), shared);

  // A list received from another user and since deleted. Its documents are not this user's to
  // bring back, so they appear neither in the trash nor as restorable.
  auto revoked = syncedList("revoked");
  revoked->sharedByUserId = "owner-1";
  revoked->sharingRole = "member";
  revoked->deletedAt = revoked->updatedAt;
  put(revoked);
  auto document = syncedDocument("of-revoked", "revoked");
  document->deletedAt = document->updatedAt;
  put(document);
  EXPECT_TRUE(repository->getDeleted().empty());
  EXPECT_FALSE(repository->restoreDeleted("of-revoked"));
}

TEST_F(DocumentsRepositoryTest, PurgeDeletesTheFileFirstAndKeepsTheRecordWhenItCannot) {
  auto list = repository->createList(1, "Papers");
  auto held = addDocument(list->id);
  auto free = addDocument(list->id);
  EXPECT_FALSE(repository->purgeDeleted(held->id)) << "a live document is not purged";
  repository->deleteItem(held->id);
  repository->deleteItem(free->id);
  files->refused.insert(held->filePath);

  // The file goes first, so a failed delete leaves both the file and the record. In the other
  // order the record would be gone and nothing would name the file any more.
  EXPECT_THROW(repository->purgeDeleted(held->id), std::runtime_error);
  EXPECT_TRUE(repository->getItem(held->id));
  EXPECT_TRUE(managedFileExists(held->filePath));
  EXPECT_TRUE(repository->purgeDeleted(free->id));
  EXPECT_FALSE(repository->getItem(free->id));
  EXPECT_FALSE(managedFileExists(free->filePath));

  // Since the record was kept, the same call can be repeated and now succeeds.
  files->refused.clear();
  EXPECT_TRUE(repository->purgeDeleted(held->id));
  EXPECT_FALSE(managedFileExists(held->filePath));
}

TEST_F(DocumentsRepositoryTest, PruningRemovesSyncedTombstonesPastSixMonthsWithTheirFiles) {
  const DateTime now = DateTime::local(2024, 8, 31, 12);
  // Six months before 31 August would be 31 February, so the day falls back to the last one of
  // that month, the 29th in the leap year 2024.
  const DateTime cutoff = DateTime::local(2024, 2, 29, 12);
  // Makes a deleted document with a managed file and a deleted folder with the same stamps, so
  // each case checks both kinds of record.
  auto tombstone = [&](std::string id, DateTime deletedAt, std::optional<DateTime> syncedAt) {
    auto document = syncedDocument(id, "l", managedFile("files/documents/" + id + ".pdf"));
    document->deletedAt = document->updatedAt = deletedAt;
    document->syncedAt = syncedAt;
    put(document);
    auto folder = std::make_shared<DocumentFolder>();
    folder->id = "folder-" + id;
    folder->deletedAt = folder->updatedAt = deletedAt;
    folder->syncedAt = syncedAt;
    put(folder);
  };
  // The limit is inclusive, so this one goes. The next is older but was never synced, and dropping
  // it would lose a deletion the server has not heard of. The last is 1ms too young.
  tombstone("at-cutoff", cutoff, cutoff);
  tombstone("day-older-unsynced", cutoff.subtract(24h), std::nullopt);
  tombstone("just-after", cutoff.add(1ms), cutoff.add(1ms));

  repository->pruneDeletedData(now);
  EXPECT_FALSE(repository->getItem("at-cutoff"));
  EXPECT_FALSE(managedFileExists("files/documents/at-cutoff.pdf"));
  EXPECT_FALSE(storedFolder("folder-at-cutoff"));
  for (const char* id : {"day-older-unsynced", "just-after"}) {
    EXPECT_TRUE(repository->getItem(id)) << id;
    EXPECT_TRUE(managedFileExists(std::string("files/documents/") + id + ".pdf")) << id;
    EXPECT_TRUE(storedFolder(std::string("folder-") + id)) << id;
  }
}

TEST_F(DocumentsRepositoryTest, TheWipeTakesTheFilesAndTheFourBoxes) {
  auto list = repository->createList(1, "Papers");
  repository->createFolder(list->id, "F");
  repository->createTag(1, "tag");
  auto document = addDocument(list->id);
  awaitTask(repository->clearLocalData());
  EXPECT_FALSE(managedFileExists(document->filePath));
  // length() counts what the box holds, so zero means the records were removed and not merely
  // marked as deleted.
  EXPECT_EQ(store->box<DocumentItem>("media_items").length(), 0u);
  EXPECT_EQ(store->box<TaskTag>("media_tags").length(), 0u);
  EXPECT_EQ(store->box<TaskList>("media_lists").length(), 0u);
  EXPECT_EQ(store->box<DocumentFolder>("media_folders").length(), 0u);
}

}  // namespace
}  // namespace quorvel::testing::documents_repository_test
