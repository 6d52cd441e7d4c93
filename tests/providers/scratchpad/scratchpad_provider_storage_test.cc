/*
 * Exercises the scratchpad holder on local storage alone: starting, choosing, deleting and
 * renaming pages, editing blocks, project views, and the wait for a first sync. Pages are put
 * straight into the store and become visible when the holder starts or reloads, so tests fill the
 * store and the preferences before start(). The holder's answers are then compared with the
 * repository, and the notification counter shows whether an operation did anything. Tables that
 * run several cases on one holder wipe the data and the project selection between them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/l10n/localizations_lookup.h"
#include "tests/providers/scratchpad/scratchpad_provider_fixture.h"

namespace quorvel::testing::scratchpad_provider_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class ScratchpadHolderTest : public ScratchpadProviderTest {};

// The first three flags describe the situation before the start, the last two fields what the
// holder must show after it.
struct StartCase {
  const char* name;
  bool signedOut;
  bool storeHasPages;
  bool projectView;
  size_t pages;
  bool waiting;
};

TEST_F(ScratchpadHolderTest, StartMakesADefaultPageOnlyForAGuestWithAnEmptyStoreAndNoProjectView) {
  const StartCase cases[] = {
      {"guest, empty", true, false, false, 1, false},
      {"guest, empty, project view", true, false, true, 0, false},
      {"guest, pages", true, true, false, 2, false},
      {"signed in, empty", false, false, false, 0, true},
      {"signed in, empty, project view", false, false, true, 0, true},
      {"signed in, pages", false, true, false, 2, false},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one holder and store, so leftovers of the previous case would change the
    // page count.
    awaitTask(repo().clearLocalData());
    projects->clearSelectedProject();
    if (c.storeHasPages) {
      add("First");
      add("Second", 1);
    }
    if (c.projectView) projects->selectProject(projects->createProject(c.name)->id);
    // Reset after the preparation, so that the single notification expected below belongs to
    // start().
    notified = 0;
    start(c.signedOut);
    EXPECT_EQ(holder->pages().size(), c.pages);
    EXPECT_EQ(holder->waitingForFirstSync(), c.waiting);
    EXPECT_EQ(notified, 1);
    if (c.pages == 0) {
      EXPECT_EQ(holder->currentPage(), nullptr);
    } else if (!c.storeHasPages) {
      EXPECT_THAT(currentName(), StartsWith("Scratchpad 20"));
    }
  }
}

TEST_F(ScratchpadHolderTest, TheDefaultNameIsTheLocalStampInTheDevicesLanguage) {
  // Month, day, hour and minute are padded to two digits, the year is not: 9:07 becomes 09:07, but
  // the year 987 keeps three digits.
  EXPECT_EQ(ScratchpadProvider::buildDefaultPageName(DateTime::local(2024, 5, 1, 9, 7)),
            "Scratchpad 2024-05-01 09:07");
  EXPECT_EQ(ScratchpadProvider::buildDefaultPageName(DateTime::local(987, 12, 31, 23, 59)),
            "Scratchpad 987-12-31 23:59");
}

TEST_F(ScratchpadHolderTest, TheStoredChoiceIsCurrentAtStartAndEveryChoiceIsKept) {
  add("A");
  add("B", 1);
  add("C", 2);
  // The start reads the stored choice, so it has to be written before start().
  preferences.setString(ScratchpadProvider::kCurrentPageKey, "page-B");
  start();
  EXPECT_THAT(names(), ElementsAre("A", "B", "C"));
  EXPECT_EQ(holder->currentPageIndex(), 1u);
  EXPECT_TRUE(holder->hasNextPage());
  EXPECT_TRUE(holder->hasPreviousPage());

  notified = 0;
  // With three pages the valid indexes are 0 to 2, so 3 and -1 are out of range. Like choosing the
  // current page again, they are ignored without a notification.
  holder->selectPage(1);  // already current
  holder->selectPage(3);
  holder->selectPage(-1);
  EXPECT_EQ(notified, 0);
  holder->goToNextPage();
  EXPECT_EQ(currentName(), "C");
  EXPECT_FALSE(holder->hasNextPage());
  // At the last page this does nothing, so the count stays at the one move from B to C.
  holder->goToNextPage();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(preferences.getString(ScratchpadProvider::kCurrentPageKey), "page-C");
  EXPECT_TRUE(holder->selectPageById("page-A"));
  // An unknown id answers false and leaves page A chosen, as the next check shows.
  EXPECT_FALSE(holder->selectPageById("page-gone"));
  EXPECT_FALSE(holder->hasPreviousPage());
  holder->goToPreviousPage();
  EXPECT_EQ(preferences.getString(ScratchpadProvider::kCurrentPageKey), "page-A");
}

TEST_F(ScratchpadHolderTest, AStoredChoiceOfAPageThatWentFallsBackToTheFirst) {
  add("A");
  add("B", 1);
  preferences.setString(ScratchpadProvider::kCurrentPageKey, "page-gone");
  start();
  EXPECT_EQ(currentName(), "A");
}

// The names in after and currentAfter hold only the part before the first blank, since a new
// default page carries a changing time stamp.
struct DeleteCase {
  const char* name;
  std::vector<const char*> pages;
  const char* current;
  const char* deleted;
  bool projectView;
  std::vector<std::string> after;
  const char* currentAfter;
};

TEST_F(ScratchpadHolderTest, DeletingMovesTheCurrentPageAndReplacesTheLastOneOutsideAProject) {
  // The page that moves into the deleted one's place becomes current: B at index 1 gives way to C.
  // If the last page goes, the one before it takes over. Only outside a project is a sole page
  // replaced by a new default page.
  const DeleteCase cases[] = {
      {"current in the middle", {"A", "B", "C"}, "B", "B", false, {"A", "C"}, "C"},
      {"current and last", {"A", "B", "C"}, "C", "C", false, {"A", "B"}, "B"},
      {"not current", {"A", "B", "C"}, "A", "C", false, {"A", "B"}, "A"},
      {"the only page", {"A"}, "A", "A", false, {"Scratchpad"}, "Scratchpad"},
      {"the only page of a project", {"A"}, "A", "A", true, {}, "(none)"},
      {"current and last of a project", {"A", "B"}, "B", "B", true, {"A"}, "A"},
  };
  for (const DeleteCase& c : cases) {
    SCOPED_TRACE(c.name);
    awaitTask(repo().clearLocalData());
    projects->clearSelectedProject();
    std::optional<std::string> project;
    if (c.projectView) project = projects->createProject(c.name)->id;
    int minute = 0;
    // Rising minutes give the pages distinct creation times in the order of the list.
    for (const char* name : c.pages) add(name, minute++, project);
    preferences.setString(ScratchpadProvider::kCurrentPageKey, std::string("page-") + c.current);
    if (project) projects->selectProject(project);
    start();
    notified = 0;
    holder->deletePage(std::string("page-") + c.deleted);
    EXPECT_EQ(notified, 1);
    std::vector<std::string> shown = names();
    // Scratchpad 2024-05-01 09:07 is cut to Scratchpad. A name without a blank stays whole,
    // because find() then returns npos and substr() takes everything.
    for (auto& name : shown) name = name.substr(0, name.find(' '));
    EXPECT_EQ(shown, c.after);
    const std::string current = currentName();
    EXPECT_EQ(current.substr(0, current.find(' ')), c.currentAfter);
    // Deleting only marks the page: it stays in the store with its deletion time and is merely no
    // longer shown.
    EXPECT_TRUE(repo().getPage(std::string("page-") + c.deleted)->deletedAt);
  }
}

TEST_F(ScratchpadHolderTest, RenamingTrimsStepsTheVersionAndIgnoresBlankOrUnchangedNames) {
  add("A");
  add("B", 1);
  start();
  notified = 0;
  awaitTask(holder->renamePage("page-B", "  Groceries \t"));
  auto renamed = repo().getPage("page-B");
  EXPECT_EQ(renamed->name, "Groceries");
  // A page starts at version 1, and one effective rename makes it 2.
  EXPECT_EQ(renamed->version, 2);
  EXPECT_EQ(currentName(), "A");  // the current page stays
  EXPECT_EQ(notified, 1);

  // The last name equals the stored one once trimmed, so it counts as unchanged and must not step
  // the version.
  for (const char* name : {"", "   ", " Groceries "}) {
    awaitTask(holder->renamePage("page-B", name));
  }
  awaitTask(holder->renamePage("page-gone", "X"));
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(repo().getPage("page-B")->version, 2);

  awaitTask(holder->renameCurrentPage("Ideas"));
  EXPECT_THAT(names(), ElementsAre("Ideas", "Groceries"));
}

TEST_F(ScratchpadHolderTest, BlocksGoToTheCurrentPageUntrimmedAndEmptyInputIsIgnored) {
  add("A");
  start();
  // The page A exists here, but a page without blocks does not count as data worth keeping.
  EXPECT_FALSE(holder->hasMeaningfulLocalData());  // empty pages are not
  awaitTask(holder->addTextBlock("  milk  "));
  EXPECT_TRUE(holder->hasMeaningfulLocalData());
  awaitTask(holder->addStrokeBlock(ScratchpadBlockType::drawing,
                                   {strokeOf("s", {pointAt(0.1, 0.2)})}, "sketch"));
  awaitTask(holder->addFileBlock("a.png", "files/scratchpad/a.png", 12, "image/png",
                                 ScratchpadBlockType::image));
  auto page = holder->currentPage();
  ASSERT_EQ(page->blocks.size(), 3u);
  EXPECT_EQ(page->blocks[0].text, "  milk  ");
  EXPECT_EQ(page->blocks[1].type, ScratchpadBlockType::drawing);
  EXPECT_EQ(page->blocks[2].fileName, "a.png");
  EXPECT_EQ(page->blocks[2].storagePath, "");
  // Adding three blocks leaves the version at 1, unlike a rename, which steps it.
  EXPECT_EQ(page->version, 1);
  EXPECT_FALSE(page->syncedAt);

  const auto stored = holder->currentPage();
  notified = 0;
  awaitTask(holder->addTextBlock(" \n "));
  // Strokes decide here: without them the block is dropped even though a text is given.
  awaitTask(holder->addStrokeBlock(ScratchpadBlockType::handwriting, {}, "text"));
  awaitTask(holder->updateTextBlock("no-such-block", "x"));
  awaitTask(holder->updateStrokeBlock("no-such-block", {}, "x"));
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(holder->currentPage(), stored);

  // The ids come from the page as it was read earlier; updates keep a block's id, so they stay
  // usable after the edits below.
  const std::string first = page->blocks[0].id;
  awaitTask(holder->updateTextBlock(first, "oat milk"));
  EXPECT_EQ(holder->currentPage()->blocks[0].text, "oat milk");
  awaitTask(holder->updateStrokeBlock(page->blocks[1].id, {strokeOf("t", {pointAt(1, 1)})}, ""));
  EXPECT_EQ(holder->currentPage()->blocks[1].strokes[0].id, "t");
  awaitTask(holder->deleteBlock(first));
  // A deleted block keeps its place in the list and only gets a deletion time, so index 0 still
  // finds it.
  EXPECT_TRUE(holder->currentPage()->blocks[0].deletedAt);
  // A copy of the list, because each deletion changes the holder's page while the loop runs. The
  // first block is already deleted and simply goes through again.
  const auto blocks = holder->currentPage()->blocks;
  for (const auto& block : blocks) awaitTask(holder->deleteBlock(block.id));
  EXPECT_FALSE(holder->hasMeaningfulLocalData());  // tombstones only
  // An unknown block still stores the page.
  notified = 0;
  awaitTask(holder->deleteBlock("no-such-block"));
  EXPECT_EQ(notified, 1);
}

TEST_F(ScratchpadHolderTest, TypingThatLandsAfterItsPageWasLeftIsStoredThereAndKeepsTheCurrentPage) {
  add("A");
  add("B", 1);
  start();
  awaitTask(holder->addTextBlock("milk"));
  // Both ids are noted while A is current; after the move to B, currentPage() would give the wrong
  // page.
  const std::string pageA = holder->currentPage()->id;
  const std::string block = holder->currentPage()->blocks[0].id;
  holder->goToNextPage();

  // The page is addressed by id, so a late edit reaches A without making it current again.
  awaitTask(holder->updateTextBlockOnPage(pageA, block, "milk and eggs"));
  EXPECT_EQ(currentName(), "B");
  EXPECT_EQ(repo().getPage(pageA)->blocks[0].text, "milk and eggs");

  // Unknown pages and blocks, the same text and a deleted block store nothing.
  notified = 0;
  awaitTask(holder->updateTextBlockOnPage("no-such-page", block, "x"));
  awaitTask(holder->updateTextBlockOnPage(pageA, "no-such-block", "x"));
  awaitTask(holder->updateTextBlockOnPage(pageA, block, "milk and eggs"));
  EXPECT_EQ(notified, 0);
  holder->goToPreviousPage();
  awaitTask(holder->deleteBlock(block));
  notified = 0;
  // The deleted block must not come back to life: its old text stays and nothing is announced.
  awaitTask(holder->updateTextBlockOnPage(pageA, block, "back"));
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(repo().getPage(pageA)->blocks[0].text, "milk and eggs");
}

TEST_F(ScratchpadHolderTest, WithoutACurrentPageBlockOperationsDoNothing) {
  // Signed in with an empty store, no default page is made, which gives a holder without a current
  // page.
  start(false);
  ASSERT_EQ(holder->currentPage(), nullptr);
  awaitTask(holder->addTextBlock("milk"));
  awaitTask(holder->deleteBlock("b"));
  EXPECT_EQ(notified, 1);  // the start only
  EXPECT_THAT(repo().getPages(), IsEmpty());
}

TEST_F(ScratchpadHolderTest, NewPagesJoinTheSelectedProjectAndAProjectWithoutPagesShowsNone) {
  add("Loose");
  start();
  const std::string work = projects->createProject("Work")->id;
  projects->selectProject(work);
  // The bound projects holder passes the selection on, so the list changes without another start.
  // Loose belongs to no project and disappears from view.
  EXPECT_THAT(names(), IsEmpty());
  EXPECT_EQ(holder->currentPage(), nullptr);
  auto page = holder->createNewPage();
  EXPECT_EQ(page->projectId, work);
  EXPECT_EQ(holder->currentPage()->id, page->id);
  projects->clearSelectedProject();
  // Without a selected project, pages of projects are shown next to the loose ones.
  EXPECT_EQ(names().size(), 2u);
  // The page itself survives; only its link to the project is removed.
  holder->clearProjectReferences(work);
  EXPECT_FALSE(repo().getPage(page->id)->projectId);
}

TEST_F(ScratchpadHolderTest, AfterTheWipeNoDefaultPageUntilTheWaitEnds) {
  add("A");
  start();
  notified = 0;
  // The holder started as a guest and was not waiting; the wipe itself begins the wait, which is
  // why no default page appears.
  awaitTask(holder->clearLocalData());
  EXPECT_EQ(notified, 1);
  EXPECT_THAT(holder->pages(), IsEmpty());
  EXPECT_TRUE(holder->waitingForFirstSync());

  auto module = scratchpadSyncModule(*holder);
  EXPECT_TRUE(module->awaitingFirstSync());
  // A finished pass ends the wait and then fills the empty store with a default page.
  module->afterSuccessfulPass();
  EXPECT_FALSE(holder->waitingForFirstSync());
  EXPECT_THAT(names(), ElementsAre(StartsWith("Scratchpad ")));
  // A store with pages gets none.
  module->afterSuccessfulPass();
  EXPECT_EQ(names().size(), 1u);
}

TEST_F(ScratchpadHolderTest, WhileWaitingDeletingTheOnlyPageLeavesNone) {
  start(false);
  awaitTask(holder->clearLocalData());
  add("B");
  // No page is marked deleted here, so nothing is pruned; the call makes the holder pick up B,
  // which add() put into the store behind its back.
  holder->pruneDeletedData(DateTime::now());
  EXPECT_THAT(names(), ElementsAre("B"));
  // Outside the wait this would bring a new default page, as in the deletion table above.
  holder->deletePage("page-B");
  EXPECT_THAT(names(), IsEmpty());
  EXPECT_TRUE(holder->waitingForFirstSync());
  // Called directly, this makes the page even though the holder was still waiting a line earlier.
  holder->ensureDefaultPage();
  EXPECT_THAT(names(), ElementsAre(StartsWith("Scratchpad ")));
}

TEST_F(ScratchpadHolderTest, PlainTextGivesLinesAndPlaceholders) {
  const AppLocalizations l10n = lookupAppLocalizations("en");
  struct Case {
    ScratchpadBlockType type;
    const char* text;
    const char* fileName;
    bool deleted;
  };
  const Case blocks[] = {
      {ScratchpadBlockType::text, "  first line \n", "", false},
      {ScratchpadBlockType::text, "   ", "", false},
      {ScratchpadBlockType::text, "gone", "", true},
      {ScratchpadBlockType::handwriting, " written ", "", false},
      {ScratchpadBlockType::handwriting, "", "", false},
      {ScratchpadBlockType::drawing, "ignored", "", false},
      {ScratchpadBlockType::audio, "", "memo.m4a", false},
      {ScratchpadBlockType::image, "", "", false},
      {ScratchpadBlockType::video, "", "clip.mp4", false},
      {ScratchpadBlockType::file, "", "notes.pdf", false},
  };
  ScratchpadPage page;
  for (const Case& c : blocks) {
    // The blocks may share one id, since the text is built from type, text, file name and deletion
    // mark.
    ScratchpadBlock block = blockOf("b", DateTime::now());
    block.type = c.type;
    block.text = c.text;
    block.fileName = c.fileName;
    if (c.deleted) block.deletedAt = DateTime::now();
    page.blocks.push_back(block);
  }
  // Ten blocks give eight lines: the blank text and the deleted one leave no empty line.
  // Handwriting shows its trimmed text or else a placeholder, a drawing shows its placeholder
  // despite having text, and the image without a file name ends right after the bracket.
  EXPECT_EQ(ScratchpadProvider::plainTextOfPage(page, l10n),
            "first line\nwritten\n[handwritten content]\n[drawing]\n[audio] memo.m4a\n[image]\n"
            "[video] clip.mp4\n[file] notes.pdf");
  EXPECT_EQ(ScratchpadProvider::plainTextOfPage(ScratchpadPage{}, l10n), "");
}

}  // namespace
}  // namespace quorvel::testing::scratchpad_provider_test
