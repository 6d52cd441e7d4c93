/*
 * Checks what the scratchpad repository writes to its box and to managed files when no sync is
 * involved: reading, updating, deleting, pruning, the path migration at start and the full wipe.
 * Tests mostly put pages straight into the store with chosen stamps, call one repository method
 * and compare the stored page with what was there before. Pages are held by shared pointer, so an
 * equal pointer proves that nothing was rewritten. The clock moves through time.advance, which
 * lets a stamp be compared with DateTime::now() exactly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/debug_log.h"
#include "tests/repositories/scratchpad/scratchpad_fixture.h"

namespace quorvel::testing::scratchpad_repository_test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

std::vector<std::string> idsOf(const std::vector<ScratchpadPagePtr>& pages) {
  std::vector<std::string> ids;
  for (const auto& page : pages) ids.push_back(page->id);
  return ids;
}

class ScratchpadStorageTest : public ScratchpadRepositoryTest {
 public:
  // Reads the box directly, past the filtering and stroke pruning that the repository's getPages
  // applies.
  ScratchpadPagePtr stored(const std::string& id) {
    return store->box<ScratchpadPage>("scratchpad_pages").getAs<ScratchpadPage>(id);
  }
};

TEST_F(ScratchpadStorageTest, ReadsGiveLivePagesOldestFirstWithoutEmptyStrokesAndWriteNothing) {
  auto newer = syncedPage("newer");
  auto older = syncedPage("older");
  // Puts this page 25 hours back against 24 for the other, so the order of creation is the reverse
  // of the order of storing.
  older->createdAt = older->createdAt.subtract(1h);
  older->projectId = "p";
  ScratchpadBlock drawing = blockOf("d", DateTime::now());
  drawing.strokes = {strokeOf("empty", {}), strokeOf("drawn", {pointAt(0.5, 0.5)})};
  older->blocks = {drawing};
  auto gone = syncedPage("gone");
  gone->deletedAt = DateTime::now();
  put(newer);
  put(older);
  put(gone);

  auto pages = repository->getPages();
  EXPECT_THAT(idsOf(pages), ElementsAre("older", "newer"));
  ASSERT_EQ(pages[0]->blocks[0].strokes.size(), 1u);
  EXPECT_EQ(pages[0]->blocks[0].strokes[0].id, "drawn");
  // The empty stroke was dropped from a copy; the stored page still has both.
  EXPECT_EQ(stored("older")->blocks[0].strokes.size(), 2u);
  EXPECT_EQ(pages[1], stored("newer"));  // a page without empty strokes is not copied
  EXPECT_THAT(idsOf(repository->getPagesForProject("p")), ElementsAre("older"));
}

// The blocks cover three inputs at once: a drawing with an empty stroke, a file already under the
// managed root, and a picked file outside it. The second has its path made relative; the third is
// brought into managed storage.
TEST_F(ScratchpadStorageTest, UpdatePagePrunesNormalisesStampsAndRaisesTheVersionOnlyWhenAsked) {
  std::vector<std::string> lines;
  auto previous = setDebugLogSink([&](std::string_view line) { lines.emplace_back(line); });
  auto page = repository->createPage("Ideas");
  EXPECT_EQ(page->version, 1);
  EXPECT_FALSE(page->syncedAt);

  files->init();
  const std::string inside = files->root() + "/files/scratchpad/kept.png";
  pictureFile("files/scratchpad/kept.png");
  const std::string outside = (tempPath() / "picked.png").string();
  writeFile(outside, "picked");
  ScratchpadPage edit = *page;
  ScratchpadBlock drawing = blockOf("drawing", DateTime::now());
  drawing.strokes = {strokeOf("empty", {}), strokeOf("drawn", {pointAt(0.1, 0.2)})};
  edit.blocks = {drawing, blockOf("inside", DateTime::now(), inside),
                 blockOf("outside", DateTime::now(), outside)};
  time.advance(5s);
  auto updated = awaitTask(repository->updatePage(edit, false));
  // The sink writes into a local vector, so the former one goes back before the test ends.
  setDebugLogSink(previous);

  EXPECT_EQ(updated->version, 1);
  EXPECT_TRUE(updated->updatedAt.isAtSameMomentAs(DateTime::now()));
  EXPECT_EQ(updated->blocks[0].strokes.size(), 1u);
  EXPECT_EQ(updated->blocks[1].filePath, "files/scratchpad/kept.png");
  // The managed name comes from the block id and the extension: block "outside" with picked.png
  // becomes outside.png.
  EXPECT_EQ(updated->blocks[2].filePath, "files/scratchpad/outside.png");
  EXPECT_TRUE(managedFileExists("files/scratchpad/outside.png"));
  EXPECT_EQ(stored(page->id), updated);
  EXPECT_THAT(
      lines, ::testing::Contains("Quorvel: dropped 1 empty stroke(s) from scratchpad " + page->id));

  auto bumped = awaitTask(repository->updatePage(*updated, true));
  EXPECT_EQ(bumped->version, 2);
}

TEST_F(ScratchpadStorageTest, DeletingAPageDeletesEveryBlockFileAndLeavesATombstone) {
  auto page =
      syncedPage("p", {blockOf("a", DateTime::now(), pictureFile("files/scratchpad/a.png")),
                       blockOf("b", DateTime::now(), pictureFile("files/scratchpad/b.png"))});
  // A block already marked deleted must lose its file as well, since the page's deletion is the
  // last step that looks at it here.
  page->blocks[1].deletedAt = DateTime::now();
  put(page);
  time.advance(1s);
  repository->deletePage("p");
  // An unknown id is ignored without an error.
  repository->deletePage("unknown");

  auto deleted = stored("p");
  EXPECT_FALSE(managedFileExists("files/scratchpad/a.png"));
  EXPECT_FALSE(managedFileExists("files/scratchpad/b.png"));
  ASSERT_TRUE(deleted->deletedAt);
  EXPECT_TRUE(deleted->deletedAt->isAtSameMomentAs(deleted->updatedAt));
  EXPECT_EQ(deleted->version, 2);
  EXPECT_EQ(deleted->blocks[0].filePath, "files/scratchpad/a.png");  // blocks keep their paths
  EXPECT_FALSE(deleted->blocks[0].deletedAt);
  EXPECT_EQ(repository->getPages().size(), 0u);
}

// The picture is removed at once, but the box keeps the old page, which still names it. The caller
// therefore has to store the returned copy.
TEST_F(ScratchpadStorageTest, MarkingABlockDeletedGivesATombstonedCopyForTheCallerToStore) {
  auto page = syncedPage("p", {blockOf("a", DateTime::now(), pictureFile("files/scratchpad/a.png")),
                               blockOf("t", DateTime::now())});
  put(page);
  time.advance(1s);
  auto copy = repository->markBlockDeleted(*page, "a");
  ASSERT_TRUE(copy);
  EXPECT_FALSE(managedFileExists("files/scratchpad/a.png"));
  EXPECT_EQ(copy->blocks[0].filePath, "");
  ASSERT_TRUE(copy->blocks[0].deletedAt);
  EXPECT_TRUE(copy->blocks[0].updatedAt.isAtSameMomentAs(DateTime::now()));
  EXPECT_EQ(stored("p"), page);  // nothing stored yet
  // A block that is already a tombstone gives null, just like an unknown id, so a second call
  // cannot move its deletion time.
  EXPECT_FALSE(repository->markBlockDeleted(*copy, "a"));
  EXPECT_FALSE(repository->markBlockDeleted(*page, "unknown"));
}

TEST_F(ScratchpadStorageTest, AttachingAFileAndClearingAProjectTouchOnlyWhatTheyShould) {
  auto page = syncedPage("p", {blockOf("a", DateTime::now(), "", "server/a.png")});
  page->projectId = "proj";
  auto other = syncedPage("other");
  other->projectId = "proj";
  other->deletedAt = other->updatedAt;
  put(page);
  put(other);

  // Attaching a downloaded picture is local bookkeeping: the stamp and version stay, so the page
  // does not become pending because of it.
  repository->attachLocalFile("a", "p", "files/scratchpad/a.png");
  auto attached = stored("p");
  EXPECT_EQ(attached->blocks[0].filePath, "files/scratchpad/a.png");
  EXPECT_TRUE(attached->updatedAt.isAtSameMomentAs(page->updatedAt));
  EXPECT_EQ(attached->version, page->version);
  repository->attachLocalFile("missing", "p", "x");
  EXPECT_EQ(stored("p"), attached);

  time.advance(1s);
  // Losing its project is a real edit, so the live page gets a new stamp and version 2 to be sent.
  repository->clearProjectReferences("proj");
  EXPECT_FALSE(stored("p")->projectId);
  EXPECT_EQ(stored("p")->version, 2);
  EXPECT_TRUE(stored("p")->updatedAt.isAtSameMomentAs(DateTime::now()));
  EXPECT_EQ(stored("other")->projectId, "proj");  // tombstones stay as they were sent
}

// The ages of 213 and 150 days lie on either side of the retention limit. A page deletion must be
// past that limit and also have reached the server, which is read from syncedAt being later than
// deletedAt.
TEST_F(ScratchpadStorageTest, PruneDropsOldBlockTombstonesAndPurgesOnlySyncedOldPageDeletions) {
  const DateTime now = DateTime::now();
  const DateTime sevenMonthsAgo = now.subtract(24h * 213);
  const DateTime fiveMonthsAgo = now.subtract(24h * 150);
  auto oldBlock = blockOf("old", sevenMonthsAgo);
  oldBlock.deletedAt = sevenMonthsAgo;
  auto recentBlock = blockOf("recent", fiveMonthsAgo);
  recentBlock.deletedAt = fiveMonthsAgo;
  auto live = syncedPage("live", {oldBlock, recentBlock, blockOf("kept", now)});

  auto purged = syncedPage("purged", {blockOf("f", now, pictureFile("files/scratchpad/f.png"))});
  purged->deletedAt = sevenMonthsAgo;
  // Synced one minute after the deletion, so the server knows of it. The updatedAt of a day ago is
  // later than this and does not hold the purge back.
  purged->syncedAt = sevenMonthsAgo.add(1min);
  auto unsynced = syncedPage("unsynced");
  unsynced->deletedAt = sevenMonthsAgo;
  // One minute the other way: the last sync came before the deletion, and dropping the page now
  // would lose the deletion.
  unsynced->syncedAt = sevenMonthsAgo.subtract(1min);
  auto neverSynced = syncedPage("never");
  neverSynced->deletedAt = sevenMonthsAgo;
  neverSynced->syncedAt.reset();
  auto recent = syncedPage("recent");
  recent->deletedAt = fiveMonthsAgo;
  recent->syncedAt = now;
  for (const auto& page : {live, purged, unsynced, neverSynced, recent}) put(page);

  repository->pruneDeletedData(now);
  auto pruned = stored("live");
  ASSERT_TRUE(pruned);
  EXPECT_EQ(pruned->blocks.size(), 2u);
  EXPECT_EQ(pruned->blocks[0].id, "recent");
  // Pruning is no edit; a new stamp would send the page again for nothing.
  EXPECT_TRUE(pruned->updatedAt.isAtSameMomentAs(live->updatedAt));
  EXPECT_EQ(pruned->version, live->version);
  EXPECT_FALSE(stored("purged"));
  EXPECT_FALSE(managedFileExists("files/scratchpad/f.png"));
  EXPECT_TRUE(stored("unsynced"));
  EXPECT_TRUE(stored("never"));
  EXPECT_TRUE(stored("recent"));
}

// Starting turns an absolute path under the managed root into a relative one and leaves the page's
// stamps alone, so the migration causes no sync traffic.
TEST_F(ScratchpadStorageTest, StartWritesBackOnlyThePagesWhosePathsChanged) {
  files->init();
  pictureFile("files/scratchpad/a.png");
  auto absolute = syncedPage(
      "absolute", {blockOf("a", DateTime::now(), files->root() + "/files/scratchpad/a.png")});
  auto relative = syncedPage("relative", {blockOf("b", DateTime::now(), "files/scratchpad/b.png")});
  put(absolute);
  put(relative);
  auto before = stored("relative");

  // The repository from SetUp ran init on an empty box, so a new one has to start over the pages
  // stored since.
  repository = makeRepository();
  awaitTask(repository->init());
  auto migrated = stored("absolute");
  EXPECT_EQ(migrated->blocks[0].filePath, "files/scratchpad/a.png");
  EXPECT_TRUE(migrated->updatedAt.isAtSameMomentAs(absolute->updatedAt));
  EXPECT_EQ(migrated->syncedAt, absolute->syncedAt);
  // The same object is still stored, although its picture b.png was never created: a path that is
  // already relative is left as it is.
  EXPECT_EQ(stored("relative"), before);
}

TEST_F(ScratchpadStorageTest, TheWipeDeletesEveryBlockFileAndKeepsTheBoxOpen) {
  auto page =
      syncedPage("p", {blockOf("a", DateTime::now(), pictureFile("files/scratchpad/a.png"))});
  // Makes the page a tombstone, to show that the wipe reaches the files of deleted pages too.
  page->deletedAt = DateTime::now();
  put(page);
  awaitTask(repository->clearLocalData());
  EXPECT_FALSE(managedFileExists("files/scratchpad/a.png"));
  EXPECT_FALSE(stored("p"));
  // Creating a page needs an open box, so this fails if the wipe closes it.
  EXPECT_NO_THROW(repository->createPage("after"));
}

}  // namespace
}  // namespace quorvel::testing::scratchpad_repository_test
