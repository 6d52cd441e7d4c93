/*
 * Checks how two block lists of one page are joined and how old tombstones and empty strokes are
 * cleared out. Small builders make blocks whose times are microsecond offsets from one fixed
 * instant, so a test can place two changes within or across a millisecond. The merge tests pass a
 * local and a remote list through mergeScratchpadBlocks and ask sameScratchpadBlockState whether
 * the result still equals the server's list. The prune tests change a list in place and check the
 * returned count against what is left.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/repositories/scratchpad/scratchpad_merge.h"
#include "app/repositories/scratchpad/scratchpad_repair.h"

namespace quorvel::testing {
namespace {

// 10:00:00 UTC plus the given microseconds.
DateTime at(int64_t micros) {
  // The base is a whole second, so offsets from 0 to 999 stay within its first millisecond.
  return DateTime::fromMicrosecondsSinceEpoch(1'704'103'200'000'000 + micros, true);
}

ScratchpadBlock block(std::string id, int64_t updated, int64_t created = 0, std::string text = "") {
  ScratchpadBlock b;
  b.id = std::move(id);
  b.createdAt = at(created);
  b.updatedAt = at(updated);
  b.text = std::move(text);
  return b;
}

// The deletion time is also the block's updatedAt, which lets a deletion compete with an edit by
// the same stamp.
ScratchpadBlock tombstone(std::string id, int64_t deleted) {
  ScratchpadBlock b = block(std::move(id), deleted);
  b.deletedAt = at(deleted);
  return b;
}

std::vector<std::string> idsOf(const std::vector<ScratchpadBlock>& blocks) {
  std::vector<std::string> ids;
  for (const auto& b : blocks) ids.push_back(b.id);
  return ids;
}

TEST(ScratchpadMergeTest, EachBlockComesWholeFromTheSideThatChangedItLastTheServerOnATie) {
  struct Case {
    const char* name;
    ScratchpadBlock local;
    ScratchpadBlock remote;
    const char* winner;  // "local" or "remote"
  };
  ScratchpadBlock liveLate = block("b", 900'000, 0, "local");
  // In the third case 500'900 and 500'100 both fall in millisecond 500, so they tie and the server
  // wins although the local edit is 800 microseconds later.
  const Case cases[] = {
      {"server later", block("b", 500'000, 0, "local"), block("b", 900'000, 0, "remote"), "remote"},
      {"local later", block("b", 900'000, 0, "local"), block("b", 500'000, 0, "remote"), "local"},
      {"same millisecond, microseconds differ", block("b", 500'900, 0, "local"),
       block("b", 500'100, 0, "remote"), "remote"},
      {"server deletion after the local edit", block("b", 500'000, 0, "local"),
       tombstone("b", 600'000), "remote"},
      {"local edit after the server deletion", liveLate, tombstone("b", 600'000), "local"},
  };
  for (const auto& c : cases) {
    auto merged = mergeScratchpadBlocks({c.local}, {c.remote});
    ASSERT_EQ(merged.size(), 1u) << c.name;
    EXPECT_EQ(merged[0], std::string(c.winner) == "local" ? c.local : c.remote) << c.name;
    // The merge differs from the server only when the local block stayed.
    EXPECT_EQ(sameScratchpadBlockState(merged, {c.remote}), std::string(c.winner) == "remote")
        << c.name;
  }
}

// The creation offsets give the expected order: old at -1, then B, a and b at 1, dup at 3 and
// local-only at 5. Equal times fall back to the id by byte value, which puts the capital B before
// a.
TEST(ScratchpadMergeTest, KeepsBlocksOfEitherSideDropsEmptyIdsAndSortsByCreationThenId) {
  std::vector<ScratchpadBlock> local = {block("local-only", 0, 5), block("", 0, 0),
                                        block("dup", 1, 3, "first"), block("dup", 2, 3, "second")};
  std::vector<ScratchpadBlock> remote = {block("b", 0, 1), block("a", 0, 1), block("B", 0, 1),
                                         block("", 0, 0), block("old", 0, -1)};
  auto merged = mergeScratchpadBlocks(local, remote);
  EXPECT_EQ(idsOf(merged), (std::vector<std::string>{"old", "B", "a", "b", "dup", "local-only"}));
  // A later local block with the same id replaces the earlier one.
  EXPECT_EQ(merged[4].text, "second");
  EXPECT_FALSE(sameScratchpadBlockState(merged, remote));
}

TEST(ScratchpadMergeTest, BlockStateComparesIdsMillisecondsAndTombstonesOnly) {
  // Offsets 1'000'000 and 1'000'400 are both millisecond 1000, while 1'001'000 is millisecond
  // 1001.
  ScratchpadBlock a = block("a", 1'000'000, 0, "one");
  ScratchpadBlock sameMs = block("a", 1'000'400, 0, "other text");
  ScratchpadBlock laterMs = block("a", 1'001'000);
  ScratchpadBlock deleted = tombstone("a", 1'000'000);
  EXPECT_TRUE(sameScratchpadBlockState({a}, {sameMs}));
  EXPECT_FALSE(sameScratchpadBlockState({a}, {laterMs}));
  EXPECT_FALSE(sameScratchpadBlockState({a}, {deleted}));
  EXPECT_FALSE(sameScratchpadBlockState({a}, {a, a}));
  // Order counts too: the same two blocks swapped are a different state.
  EXPECT_FALSE(sameScratchpadBlockState({a, block("b", 0)}, {block("b", 0), a}));
  EXPECT_TRUE(sameScratchpadBlockState({}, {}));
}

// The cutoff itself is included, so offsets -1 and 0 go and 1 stays. The live block is older than
// all of them and stays, because the deletion time decides and not the age.
TEST(ScratchpadRepairTest, TombstonesAtOrBeforeTheCutoffGo) {
  std::vector<ScratchpadBlock> blocks = {tombstone("before", -1), tombstone("at", 0),
                                         tombstone("after", 1), block("live", -5)};
  EXPECT_EQ(pruneScratchpadBlockTombstones(blocks, at(0)), 2u);
  EXPECT_EQ(idsOf(blocks), (std::vector<std::string>{"after", "live"}));
  EXPECT_EQ(pruneScratchpadBlockTombstones(blocks, at(0)), 0u);
}

TEST(ScratchpadRepairTest, StrokesWithoutPointsGoAndTheirBlocksStay) {
  ScratchpadStroke empty;
  ScratchpadStroke drawn;
  drawn.points = {{0.1, 0.2}};
  ScratchpadBlock mixed = block("mixed", 0);
  mixed.strokes = {empty, drawn, empty};
  ScratchpadBlock allEmpty = block("all-empty", 0);
  allEmpty.strokes = {empty};
  std::vector<ScratchpadBlock> blocks = {mixed, allEmpty, block("text", 0)};
  // Two empty strokes in the mixed block and one in the all-empty block make 3.
  EXPECT_EQ(pruneEmptyStrokes(blocks), 3u);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].strokes, std::vector<ScratchpadStroke>{drawn});
  EXPECT_TRUE(blocks[1].strokes.empty());
}

}  // namespace
}  // namespace quorvel::testing
