/*
 * Checks what the holder keeps and shows from the local store alone: scopes, list selection,
 * starts, manual order, edits from stale copies and file ownership. Tests fill the store through
 * the repository, start the holder, act on it and then read back both the holder and the store.
 * The two table-driven tests check the scope invariants after each action, so selected ids,
 * visible folders and view modes are compared together. Saved preferences outlast a holder and,
 * for the selected list, even a wipe, which several expectations depend on.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "app/repositories/tasks/tasks_repository.h"
#include "app/repositories/view_preferences.h"
#include "tests/providers/documents/documents_provider_fixture.h"

namespace quorvel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// The invariants every reload keeps.
void expectScopeInvariants(const DocumentsProvider& holder, const std::string& step) {
  SCOPED_TRACE(step);
  // An id without its object would mean that the selection outlived the list it names.
  if (auto selected = holder.selectedListId()) {
    EXPECT_NE(holder.selectedList(), nullptr) << "the selected list is one of the lists";
  }
  if (holder.selectedFolderId()) {
    EXPECT_NE(holder.selectedFolder(), nullptr) << "the open folder is one of the folders";
  }
  // Project view, tag view and all documents reach across lists, so no single list's folders apply
  // and no folder may stay open.
  if (holder.projectViewActive() || holder.tagViewActive() || !holder.selectedListId()) {
    EXPECT_THAT(holder.folders(), IsEmpty());
    EXPECT_EQ(holder.selectedFolderId(), std::nullopt);
  }
}

TEST_F(DocumentsProviderTest, EachScopeShowsItsDocumentsAndKeepsTheInvariants) {
  auto home = repo().createList(0, "Home");
  auto work = repo().createList(0, "Work");
  auto old = repo().createList(0, "Old");
  auto bills = repo().createFolder(home->id, "Bills");
  auto tag = repo().createTag(0, "paid");
  auto project = projects->createProject("Move");
  auto tagged = [&](const DocumentPtr& document) {
    repo().updateItemFields(document->id, "", {.tagIds = std::vector{tag->id}});
  };
  auto inProject = [&](const DocumentPtr& document) {
    repo().updateItemFields(document->id, "", {.projectId = project->id});
  };
  // The data is chosen so that each scope gives a different set: "lease" is loose in Home, "bill"
  // is tagged in a folder, "cv" is in Work and the project, and "old receipt" is in the archived
  // list with both tag and project.
  document(home->id, "lease");
  tagged(document(home->id, "bill", bills->id));
  inProject(document(work->id, "cv"));
  auto archived = document(old->id, "old receipt");
  tagged(archived);
  inProject(archived);
  // Archived once its document is in place and before start(), so the holder never sees this list
  // as active.
  repo().setListArchived(old->id, true);
  start();
  ASSERT_EQ(selectedName(), "Home");

  // The steps run in order on one holder, and each begins in the scope the previous one left.
  // Moving or removing a step can change what the next one shows.
  struct Step {
    std::string name;
    std::function<void()> act;
    std::vector<std::string> shown;
    std::string title;  // the selected list, "" for none
    bool folderOpen = false;
  };
  const std::vector<Step> steps = {
      {"the list's top level", [] {}, {"lease"}, "Home"},
      {"a folder", [&] { holder->enterFolder(bills->id); }, {"bill"}, "Home", true},
      {"a tag filter (the archived list's document too)",
       [&] { holder->selectTagFilter({tag->id}); },
       {"bill", "old receipt"},
       ""},
      {"all documents (the archived list's too)",
       [&] { holder->selectList(std::nullopt); },
       {"lease", "bill", "cv", "old receipt"},
       ""},
      {"the project view", [&] { projects->selectProject(project->id); }, {"cv", "old receipt"},
       ""},
      {"a list ends the project view", [&] { holder->selectList(work->id); }, {"cv"}, "Work"},
      {"a folder of another list stays closed", [&] { holder->enterFolder(bills->id); }, {"cv"},
       "Work"},
      {"the folder's list again", [&] { holder->selectList(home->id); }, {"lease"}, "Home"},
      {"a folder that goes closes", [&] {
         // The folder is deleted while open. Its document is kept and moves to the list's top
         // level, so "bill" appears beside "lease".
         holder->enterFolder(bills->id);
         holder->deleteFolder(bills->id);
       },
       {"bill", "lease"}, "Home"},
  };
  for (const Step& step : steps) {
    step.act();
    expectScopeInvariants(*holder, step.name);
    // Compared without order, because these steps test which documents belong to a scope and not
    // how they are sorted.
    EXPECT_THAT(titlesOf(holder->items()), UnorderedElementsAreArray(step.shown)) << step.name;
    EXPECT_EQ(selectedName(), step.title) << step.name;
    EXPECT_EQ(holder->inFolder(), step.folderOpen) << step.name;
  }
  EXPECT_EQ(projects->selectedProjectId(), std::nullopt);
  EXPECT_EQ(holder->lists().size(), 2u) << "an archived list is not among the lists";
}

TEST_F(DocumentsProviderTest, TheListSelectionFollowsItsEdgeCases) {
  // An empty selected name means that no list is chosen. The flag asks only whether there was a
  // notification at all, not how many.
  struct Case {
    std::string name;
    std::function<void()> act;
    std::string selected;
    bool notifies = true;
  };
  const std::vector<Case> cases = {
      {"deleting the selected list selects the first remaining",
       [&] { holder->deleteList(holder->lists()[0]->id); }, "B"},
      {"deleting another list keeps the selection",
       [&] { holder->deleteList(holder->lists()[1]->id); }, "A"},
      {"leaving the selected list selects the first remaining",
       [&] { holder->leaveSharedList(holder->lists()[0]->id); }, "B"},
      {"deleting the last list makes the inbox",
       [&] {
         // The second list goes first, so A stays selected until it is the last one. Deleting A
         // then leaves nothing to fall back on, and the inbox is made.
         holder->deleteList(holder->lists()[1]->id);
         holder->deleteList(holder->lists()[0]->id);
       },
       defaultInboxListName()},
      {"archiving the selected list selects the first active one",
       [&] { holder->setListArchived(holder->lists()[0]->id, true); }, "B"},
      {"archiving another list keeps the selection",
       [&] { holder->setListArchived(holder->lists()[1]->id, true); }, "A"},
      {"archiving an archived list changes nothing",
       [&] {
         // The id is taken beforehand, because B leaves lists() once archived and index 1 would no
         // longer exist.
         const std::string b = holder->lists()[1]->id;
         holder->setListArchived(b, true);
         // The first archiving notifies, so the counter starts over and only the repeated call is
         // measured.
         notified = 0;
         holder->setListArchived(b, true);
       },
       "A", false},
      {"choosing a list in the project view ends it",
       [&] {
         projects->selectProject(projects->createProject("P")->id);
         holder->selectList(holder->lists()[1]->id);
         EXPECT_EQ(projects->selectedProjectId(), std::nullopt);
       },
       "B"},
      {"a blank folder name makes nothing",
       [&] { EXPECT_EQ(holder->createFolder("  "), nullptr); }, "A", false},
      {"no folder without a list",
       [&] {
         // A tag filter clears the selected list, and with it the place where a folder could be
         // made. Its own notification is dropped below before the refused creation.
         holder->selectTagFilter({"t"});
         EXPECT_FALSE(holder->canCreateFolder());
         notified = 0;
         EXPECT_EQ(holder->createFolder("x"), nullptr);
       },
       "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An emptied store: lists A and B, A selected.
    awaitTask(holder->clearLocalData());
    projects->clearSelectedProject();
    repo().createList(0, "A");
    repo().createList(0, "B");
    start();
    // The saved id from the previous round survives the wipe but names no list in the new store,
    // so the first list is selected.
    ASSERT_EQ(selectedName(), "A");
    notified = 0;
    c.act();
    EXPECT_EQ(selectedName(), c.selected);
    EXPECT_EQ(notified > 0, c.notifies);
    expectScopeInvariants(*holder, c.name);
    // Whenever a list is selected, the saved preference has to name it too, including when the
    // holder picked it as a fallback.
    if (!c.selected.empty()) {
      EXPECT_EQ(preferences.getString(kDocumentsSelectedListKey), holder->selectedListId());
    }
  }
}

TEST_F(DocumentsProviderTest, StartsMakeTheInboxOnlyWithoutAnAccount) {
  // A saved list that went is ignored: the first list is selected.
  preferences.setString(kDocumentsSelectedListKey, "gone");
  // The view preferences are set before start(), which reads them. A known name is applied, while
  // an unknown one falls back without failing the start.
  preferences.setString(kDocumentsSortOrderKey, "alphaDesc");
  preferences.setString(kDocumentsViewLayoutKey, "sideways");
  start(false);
  EXPECT_TRUE(holder->awaitingFirstSync());
  EXPECT_THAT(holder->lists(), IsEmpty());
  EXPECT_EQ(holder->sortOrder(), DocumentsSortOrder::alphaDesc);
  EXPECT_EQ(holder->viewLayout(), DocumentsViewLayout::files) << "an unknown name: the default";

  // The end of a pass makes the inbox when the server had no list.
  notified = 0;
  // One call ends the wait, makes the inbox, selects it and notifies once. Calling it again with a
  // list present is silent, so it can follow each pass.
  holder->ensureDefaultList();
  EXPECT_FALSE(holder->awaitingFirstSync());
  ASSERT_EQ(holder->lists().size(), 1u);
  EXPECT_EQ(holder->lists()[0]->name, defaultInboxListName());
  EXPECT_EQ(holder->lists()[0]->colorValue, DocumentsProvider::kDefaultListColor);
  EXPECT_EQ(holder->selectedListId(), holder->lists()[0]->id);
  EXPECT_EQ(notified, 1);
  notified = 0;
  holder->ensureDefaultList();
  EXPECT_EQ(notified, 0) << "lists exist: nothing to do";

  // A second start without an account finds the inbox; a start on an empty store makes one.
  auto again = makeHolder(makeRepository());
  // This holder has a new repository on the same store and shares the preferences, so it selects
  // the existing inbox instead of making a second.
  awaitTask(again->init(true));
  EXPECT_EQ(again->selectedListId(), holder->lists()[0]->id);
  EXPECT_FALSE(again->awaitingFirstSync());

  // The wipe forgets the view choices but not the saved list.
  awaitTask(holder->clearLocalData());
  EXPECT_THAT(holder->lists(), IsEmpty());
  EXPECT_EQ(holder->sortOrder(), DocumentsSortOrder::manual);
  EXPECT_EQ(preferences.getString(kDocumentsSortOrderKey), std::nullopt);
  EXPECT_TRUE(preferences.getString(kDocumentsSelectedListKey).has_value());
  // The other holder emptied the shared store. Starting this one again reads the store afresh,
  // finds no list and makes a new inbox, although the saved id still names the old one.
  awaitTask(again->init(true));
  ASSERT_EQ(again->lists().size(), 1u);
  EXPECT_EQ(again->lists()[0]->name, defaultInboxListName());
}

TEST_F(DocumentsProviderTest, AReorderUnderNameOrderStoresTheShownOrderAsManual) {
  auto list = repo().createList(0, "L");
  // Stored as b, D, a, e, C, so the name order below shows both that sorting happened and that it
  // ignores case: "C" lands between "b" and "D".
  for (const char* title : {"b", "D", "a", "e", "C"}) document(list->id, title);
  start();
  holder->setSortOrder(DocumentsSortOrder::alphaAsc);
  ASSERT_THAT(titlesOf(holder->items()), ElementsAre("a", "b", "C", "D", "e"));
  notified = 0;
  // Moves "C" from index 2 to the front of the order on screen, giving C, a, b, D, e. Starting
  // from the stored order b, D, a, e, C would instead have moved "a".
  holder->reorderItems(2, 0);
  EXPECT_EQ(holder->sortOrder(), DocumentsSortOrder::manual);
  EXPECT_EQ(preferences.getString(kDocumentsSortOrderKey), "manual");
  EXPECT_EQ(notified, 2) << "once before the write, once after";
  EXPECT_THAT(titlesOf(holder->items()), ElementsAre("C", "a", "b", "D", "e"));
  std::vector<int64_t> stored;
  // Each position is written as a number from 0 up, so the stored order alone reproduces what was
  // shown.
  for (const auto& shown : holder->items()) stored.push_back(repo().getItem(shown->id)->sortOrder);
  EXPECT_THAT(stored, ElementsAre(0, 1, 2, 3, 4));

  // Reordered lists are shown before and after the write too.
  repo().createList(0, "M");
  // M was created through the repository, so the holder must reload before index 1 refers to it.
  holder->reloadFromRepository();
  notified = 0;
  holder->reorderLists(1, 0);
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(holder->lists()[0]->name, "M");
}

TEST(NotesWithDescription, PutsTheDescriptionBeforeDifferentNotes) {
  struct Case {
    const char* description;
    const char* former;
    const char* notes;
  };
  // Both sides are trimmed before they are compared. Blank notes give the description alone, notes
  // equal to it aren't repeated, and different notes follow after a blank line.
  for (const Case& c : std::vector<Case>{
           {"  A receipt. ", "", "A receipt."},
           {"A receipt.", " \n ", "A receipt."},
           {"A receipt.", " A receipt.\n", "A receipt."},
           {"A receipt.", "Paid in May", "A receipt.\n\nPaid in May"},
           {"A receipt.", "\n  Paid in May \n", "A receipt.\n\nPaid in May"},
       }) {
    SCOPED_TRACE(c.former);
    EXPECT_EQ(notesWithDescription(c.description, c.former), c.notes);
  }
}

TEST_F(DocumentsProviderTest, MetadataEditsApplyOntoTheDocumentAsStoredNow) {
  auto home = repo().createList(0, "Home");
  auto work = repo().createList(0, "Work");
  start();
  // This copy is kept as it is now: in Home, not uploaded and without notes. The edits below are
  // made from it after the stored document has moved on.
  const DocumentPtr taken = document(home->id, "scan");

  // Moved and uploaded elsewhere since the copy was taken: both stay.
  ASSERT_TRUE(repo().moveItem(std::nullopt, taken->id, work->id));
  auto uploaded = std::make_shared<DocumentItem>(*repo().getItem(taken->id));
  uploaded->storagePath = "user/documents/scan.pdf";
  repo().updateItem(uploaded);
  // Only the title and notes come from this call. Writing the whole stale copy back would return
  // the document to Home and lose its storage path.
  auto edited = holder->updateMetadata(*taken, "seen", {.title = std::string("Scan")});
  ASSERT_NE(edited, nullptr);
  auto stored = repo().getItem(taken->id);
  EXPECT_EQ(stored->title, "Scan");
  EXPECT_EQ(stored->notes, "seen");
  EXPECT_EQ(stored->listId, work->id);
  EXPECT_EQ(stored->storagePath, "user/documents/scan.pdf");
  // One metadata edit raises the version by exactly one, even though it sets both title and notes.
  EXPECT_EQ(stored->version, uploaded->version + 1);
  // A description goes before the notes as stored now, not the stale copy's.
  ASSERT_NE(holder->applyGeneratedDescription(*taken, " A receipt. "), nullptr);
  // The stale copy has empty notes, so using them would have left just "A receipt."; the stored
  // "seen" is what follows the description.
  EXPECT_EQ(repo().getItem(taken->id)->notes, "A receipt.\n\nseen");
  // Puts the notes back to "seen", so the check after the deletion can tell a refused write from
  // one that went through.
  holder->updateMetadata(*taken, "seen");

  // Deleted meanwhile: it stays deleted and the call says so.
  holder->deleteItem(taken->id);
  EXPECT_EQ(holder->applyGeneratedDescription(*taken, "  A receipt.  "), nullptr);
  // Deletion is a mark on the row, so the document can still be read back and its notes compared.
  EXPECT_TRUE(repo().getItem(taken->id)->deletedAt.has_value());
  EXPECT_EQ(repo().getItem(taken->id)->notes, "seen");

  // Lists: a stale copy keeps what happened since; a deleted list stays deleted.
  const TaskList staleHome = *holder->lists()[0];
  // The rename works on a copy of its own, which leaves staleHome with the old name and no archive
  // time for the background change.
  auto renamed = std::make_shared<TaskList>(staleHome);
  renamed->name = "House";
  holder->updateList(*renamed);
  holder->setListArchived(home->id, true);
  // The call gets the list as it was before both changes. Only the background may be taken from
  // it: name "House" and the archive time must survive.
  holder->setListBackground(staleHome, 4, std::nullopt);
  EXPECT_EQ(repo().getList(home->id)->name, "House");
  EXPECT_TRUE(repo().getList(home->id)->archivedAt.has_value());
  EXPECT_EQ(repo().getList(home->id)->backgroundColorKey, 4);
  // Copied before the deletion, so it carries no deletion time; storing it whole would bring the
  // list back.
  const TaskList staleWork = *repo().getList(work->id);
  holder->deleteList(work->id);
  holder->updateList(staleWork);
  EXPECT_TRUE(repo().getList(work->id)->deletedAt.has_value());
}

TEST_F(DocumentsProviderTest, AddedFilesGetCopiesOfTheirOwn) {
  auto list = repo().createList(0, "L");
  auto folder = repo().createFolder(list->id, "F");
  start();
  // The folder is opened before the file is added, because the new document takes its folder from
  // the scope on screen and not from the call.
  holder->enterFolder(folder->id);
  const DocumentPtr first = document(list->id, "first");

  // A managed file of another document is copied, so purging one leaves the other's.
  auto copied = awaitTask(holder->addFile({.extension = "pdf",
                                           .fileName = "again.pdf",
                                           .sourcePath = (support() / first->filePath).string(),
                                           .byteSize = 3,
                                           .listId = list->id}));
  // The source is the first document's own managed file. Sharing its path would let the purge
  // below delete the file under both documents.
  EXPECT_NE(copied->filePath, first->filePath);
  EXPECT_EQ(copied->folderId, folder->id) << "the open folder of the selected list";
  // The call gives no title, so the file name is used.
  EXPECT_EQ(copied->title, "again.pdf");
  holder->deleteItem(first->id);
  // Deleting only marks the document; the purge is what removes its file.
  ASSERT_TRUE(repo().purgeDeleted(first->id));
  EXPECT_FALSE(managedFileExists(first->filePath));
  EXPECT_TRUE(managedFileExists(copied->filePath));

  // A staging file handed over is moved; the project view gives its project.
  auto project = projects->createProject("P");
  // Selecting the project closes the open folder, so the next file gets the project but no folder,
  // even though the list is the same.
  projects->selectProject(project->id);
  const std::string staging = managedFile("scratchpad_assets/page.txt", "text");
  auto moved = awaitTask(holder->addFile({.extension = "txt",
                                          .fileName = "page.txt",
                                          .sourcePath = (support() / staging).string(),
                                          .byteSize = 4,
                                          .listId = list->id,
                                          .takeSource = true}));
  EXPECT_TRUE(managedFileExists(moved->filePath));
  // Taking the source over leaves nothing at the staging path, unlike the first file, whose source
  // stayed in place.
  EXPECT_FALSE(managedFileExists(staging));
  // A search fixed at position 0 tests the prefix: the moved file has to land in the documents
  // folder.
  EXPECT_EQ(moved->filePath.rfind("files/documents/", 0), 0u) << moved->filePath;
  EXPECT_EQ(moved->projectId, project->id);
  EXPECT_EQ(moved->folderId, std::nullopt) << "the project view has no open folder";
}

}  // namespace
}  // namespace quorvel::testing
