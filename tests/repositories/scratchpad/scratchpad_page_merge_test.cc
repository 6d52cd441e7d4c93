/*
 * Checks how a stored page and the server's page of the same id become one, and whether the result
 * still has to be sent. The helpers build page pairs with one identical block, merge the blocks
 * first and hand that list to mergeScratchpadPage with the waiting-file flag and the marker, the
 * server's time for the exchange. The tests then look at three things in the result: which side
 * the page fields came from, the pending flag, and the stamps that must agree with that flag.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/repositories/scratchpad/scratchpad_merge.h"
#include "app/repositories/scratchpad/scratchpad_page_merge.h"
#include "app/repositories/sync/sync_exchange.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

const DateTime kBase = DateTime::fromMillisecondsSinceEpoch(1'704'103'200'000, true);

ScratchpadBlock blockAt(std::string id, const DateTime& updated) {
  ScratchpadBlock block;
  block.id = std::move(id);
  block.createdAt = kBase;
  block.updatedAt = updated;
  return block;
}

// A page counts as pending here when `updated` is later than `synced`; passing the same time for
// both gives a synced one.
ScratchpadPage pageOf(std::string name, int64_t version, const DateTime& updated,
                      std::optional<DateTime> synced) {
  ScratchpadPage page;
  page.id = "p";
  page.name = std::move(name);
  // Reads page.name because `name` has been moved from by now.
  page.projectId = "project of " + page.name;
  page.version = version;
  page.createdAt = kBase;
  page.updatedAt = updated;
  page.syncedAt = synced;
  // Both sides get this block with equal stamps, so the blocks differ only where a test adds one.
  page.blocks = {blockAt("shared", kBase)};
  return page;
}

ScratchpadPageMerge merged(const ScratchpadPage& local, const ScratchpadPage& remote,
                           bool fileWaits, const DateTime& marker) {
  return mergeScratchpadPage(local, remote, mergeScratchpadBlocks(local.blocks, remote.blocks),
                             fileWaits, marker);
}

TEST(ScratchpadPageMergeTest, PageFieldsFollowVersionsAndPendingStateOfTheLocalPage) {
  const DateTime marker = kBase.add(10min);
  const DateTime edited = kBase.add(5min);
  struct Case {
    const char* name;
    ScratchpadPage local;
    int64_t remoteVersion;
    DateTime remoteUpdated;
    const char* fieldsFrom;
    bool pending;
  };
  // A pending local page keeps its fields with a higher version, or with an equal version and a
  // later millisecond. The third case has the server 300 microseconds ahead within one
  // millisecond, a tie that goes to the server. The last case shows that a higher version alone
  // does not help a page without pending changes.
  const Case cases[] = {
      {"pending, higher version", pageOf("local", 3, edited, kBase), 2, kBase.add(6min), "local",
       true},
      {"pending, same version, later", pageOf("local", 2, edited, kBase), 2, kBase.add(4min),
       "local", true},
      {"pending, same version, same millisecond", pageOf("local", 2, edited, kBase), 2,
       edited.add(300us), "remote", false},
      {"pending, lower version", pageOf("local", 2, edited, kBase), 3, kBase.add(1min), "remote",
       false},
      {"synced, higher version", pageOf("local", 5, kBase, kBase), 2, kBase.add(1min), "remote",
       false},
  };
  for (const auto& c : cases) {
    ScratchpadPage remote = pageOf("remote", c.remoteVersion, c.remoteUpdated, marker);
    // Only the server's page is deleted, so deletedAt in the result shows that a deletion travels
    // with the other page fields.
    remote.deletedAt = c.remoteUpdated;
    auto result = merged(c.local, remote, false, marker);
    const bool fromLocal = std::string(c.fieldsFrom) == "local";
    EXPECT_EQ(result.page->name, fromLocal ? "local" : "remote") << c.name;
    EXPECT_EQ(result.page->projectId, fromLocal ? c.local.projectId : remote.projectId) << c.name;
    EXPECT_EQ(result.page->deletedAt.has_value(), !fromLocal) << c.name;
    // The version never drops, even when the fields come from the lower side: local 5 against
    // remote 2 stays 5.
    EXPECT_EQ(result.page->version, std::max(c.local.version, c.remoteVersion)) << c.name;
    EXPECT_EQ(result.pending, c.pending) << c.name;
    EXPECT_EQ(result.page->syncedAt.has_value(), !c.pending) << c.name;
    if (c.pending) {
      // For the first case that is the server's minute 6 over the local minute 5; for the second
      // it is the local minute 5 over 4.
      const DateTime later =
          c.local.updatedAt.isAfter(c.remoteUpdated) ? c.local.updatedAt : c.remoteUpdated;
      EXPECT_TRUE(result.page->updatedAt.isAtSameMomentAs(later)) << c.name;
    } else {
      EXPECT_TRUE(result.page->updatedAt.isAtSameMomentAs(c.remoteUpdated)) << c.name;
    }
  }
}

TEST(ScratchpadPageMergeTest, ADifferingMergeOrAWaitingFileKeepsAPageTheServerWonPending) {
  const DateTime marker = kBase.add(10min);
  ScratchpadPage local = pageOf("local", 2, kBase.add(5min), kBase);
  ScratchpadPage remote = pageOf("remote", 3, kBase.add(1min), marker);
  // The server's version 3 beats 2 and takes the fields, yet this block is missing there and has
  // to be sent.
  local.blocks.push_back(blockAt("local only", kBase.add(5min)));
  auto differs = merged(local, remote, false, marker);
  EXPECT_EQ(differs.page->name, "remote");
  EXPECT_EQ(differs.page->blocks.size(), 2u);
  EXPECT_TRUE(differs.pending);
  EXPECT_FALSE(differs.page->syncedAt);

  // With equal blocks again, the waiting file alone decides between pending and synced.
  local.blocks.pop_back();
  EXPECT_TRUE(merged(local, remote, true, marker).pending);
  EXPECT_FALSE(merged(local, remote, false, marker).pending);
}

// The server's times lie one and two hours past the marker and are both cut back to it. That
// leaves updatedAt equal to syncedAt, so the page does not look edited after its own sync.
TEST(ScratchpadPageMergeTest, ASyncedPageTakesTheServerTimesCappedAtTheMarker) {
  const DateTime marker = kBase.add(10min);
  ScratchpadPage local = pageOf("local", 1, kBase, kBase);
  local.createdAt = kBase.subtract(1h);
  ScratchpadPage remote = pageOf("remote", 1, marker.add(1h), marker);
  remote.deletedAt = marker.add(2h);
  auto result = merged(local, remote, false, marker);
  EXPECT_FALSE(result.pending);
  EXPECT_TRUE(result.page->updatedAt.isAtSameMomentAs(marker));
  EXPECT_TRUE(result.page->deletedAt->isAtSameMomentAs(marker));
  EXPECT_TRUE(result.page->syncedAt->isAtSameMomentAs(marker));
  EXPECT_TRUE(result.page->createdAt.isAtSameMomentAs(local.createdAt)) << "the earlier creation";
  EXPECT_FALSE(hasPendingSync(*result.page));
}

}  // namespace
}  // namespace quorvel::testing
