/*
 * Checks how SyncedFileCache accounts for its blobs, makes room and recovers from failed writes.
 * All tests but the last pair a metadata box in a temporary directory with a blob store that
 * records keys and drops the content, so sizes near two gibibytes cost no disk space. The last one
 * lets the cache use its own blob store. Usage is summed from `synced_file_cache_meta`, and a fake
 * clock drives the use stamps that decide the eviction order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/common/async/fake_timer_service.h"
#include "app/common/debug_log.h"
#include "app/services/synced_file_cache.h"
#include "app/vurn/vurn_impl.h"
#include "tests/support/temp_dir.h"

namespace quorvel::testing {
namespace {

using namespace std::chrono_literals;

// Records what the cache does to its blobs; can be told to fail writes.
class RecordingBlobStore : public FileBlobStore {
 public:
  // Each failure uses up one count before anything is recorded: with `failingWrites` at 1 the
  // first attempt fails and the retry succeeds, with 2 both fail.
  void write(const std::string& key, const std::vector<std::string>&) override {
    if (failingWrites > 0) {
      --failingWrites;
      throw std::runtime_error("disk full");
    }
    keys.insert(key);
  }
  // The key is noted even if it is not held, so `removed` shows the requests in order.
  void remove(const std::string& key) override {
    removed.push_back(key);
    keys.erase(key);
  }
  // Leaves `removed` alone, so a full wipe can be told from removals key by key.
  void clear() override {
    ++clears;
    keys.clear();
  }

  int failingWrites = 0;
  int clears = 0;
  std::set<std::string> keys;
  std::vector<std::string> removed;
};

class SyncedFileCacheTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    store.init((tempPath() / "vurn").string());
    previousSink_ = setDebugLogSink([this](std::string_view line) { lines.emplace_back(line); });
  }
  void TearDown() override {
    setDebugLogSink(previousSink_);
    TempDirTest::TearDown();
  }

  // A metadata entry as an earlier write would have left it.
  void seed(const std::string& key, int64_t size, int64_t usedAt) {
    // Goes around the cache, so nothing is evicted or stamped and a test can choose sizes and ages
    // freely. Metadata and blob key are set together to keep the two sides consistent.
    store.openBox("synced_file_cache_meta")
        .put(key, vurn::Value(vurn::Value::Map{{"size", size}, {"used_at", usedAt}}));
    blobs->keys.insert(key);
  }
  // The key must have a metadata entry; -1 means that the entry has no `used_at`.
  int64_t usedAtOf(const std::string& key) {
    auto value = store.openBox("synced_file_cache_meta").get(key);
    for (const auto& entry : value->asMap()) {
      if (entry.key.asString() == "used_at") return entry.value.asInt();
    }
    return -1;
  }

  vurn::VurnImpl store;
  std::shared_ptr<RecordingBlobStore> blobs = std::make_shared<RecordingBlobStore>();
  std::vector<std::string> lines;
  // The clock counts microseconds and the stamps milliseconds, so this start value gives the stamp
  // 1'700'000'000'123.
  ScopedFakeTime time{1'700'000'000'123'456};

 private:
  DebugLogSink previousSink_;
};

TEST_F(SyncedFileCacheTest, FitsBetweenOneByteAndSixtyFourMebibytesWithinTheCapacity) {
  SyncedFileCache cache(store, blobs);
  EXPECT_FALSE(cache.fits(0));
  EXPECT_TRUE(cache.fits(1));
  // 64 * 1024 * 1024 bytes is the largest size accepted.
  EXPECT_TRUE(cache.fits(67'108'864));
  EXPECT_FALSE(cache.fits(67'108'865));
  EXPECT_EQ(cache.capacity(), 2'147'483'648);
  // A smaller capacity lowers the limit: 11 bytes are far below 64 MiB but exceed 10.
  EXPECT_FALSE(SyncedFileCache(store, blobs, 10).fits(11));
}

TEST_F(SyncedFileCacheTest, EvictsLeastRecentlyUsedUntilTheNewEntryFits) {
  SyncedFileCache cache(store, blobs);
  // Seeded out of age order, so eviction has to go by the stamp and not by the order of insertion.
  seed("newest", 1'000'000'000, 30);
  seed("oldest", 600'000'000, 10);
  seed("middle", 547'000'000, 20);
  ASSERT_EQ(cache.usedBytes(), 2'147'000'000);

  // The chunks add up to 1'000'000 bytes, which would bring the total to 2'148'000'000, or 516'352
  // over the capacity. Dropping "oldest" leaves 1'547'000'000, so there is room and "middle"
  // stays.
  cache.write("incoming", {std::string(600'000, 'a'), std::string(400'000, 'b')});
  EXPECT_EQ(blobs->removed, std::vector<std::string>{"oldest"});
  EXPECT_EQ(cache.usedBytes(), 1'547'000'000 + 1'000'000);
  EXPECT_TRUE(blobs->keys.contains("incoming"));
  EXPECT_TRUE(blobs->keys.contains("middle"));
}

TEST_F(SyncedFileCacheTest, TheEntryBeingWrittenIsNeverEvicted) {
  SyncedFileCache cache(store, blobs, 100);
  seed("again", 40, 1);
  seed("b", 30, 2);
  seed("c", 30, 3);
  // "again" has the oldest stamp but is passed over. Its old 40 bytes still count while room is
  // made: 100 + 40 is too much, 110 without "b" still is, and 80 without "c" fits. Afterwards the
  // new size replaces the old one, leaving 40.
  cache.write("again", {std::string(40, 'x')});
  EXPECT_EQ(blobs->removed, (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(cache.usedBytes(), 40);

  // Too large or empty: nothing happens.
  cache.write("huge", {std::string(101, 'x')});
  cache.write("empty", {});
  // An empty key is refused as well, although its single byte would fit.
  cache.write("", {"x"});
  EXPECT_EQ(cache.usedBytes(), 40);
  EXPECT_EQ(blobs->keys, std::set<std::string>{"again"});
}

TEST_F(SyncedFileCacheTest, UseStampsAlwaysIncrease) {
  SyncedFileCache cache(store, blobs);
  cache.write("a", {"1"});
  cache.write("b", {"2"});
  EXPECT_EQ(usedAtOf("a"), 1'700'000'000'123);
  EXPECT_EQ(usedAtOf("b"), 1'700'000'000'124) << "same millisecond";
  // With the clock behind the last stamp, the next stamp is the last one plus one, so the eviction
  // order survives a clock change.
  time.clock().setNowMicroseconds(1'600'000'000'000'000);
  cache.write("c", {"3"});
  EXPECT_EQ(usedAtOf("c"), 1'700'000'000'125) << "the clock went back";
  // Once the clock is ahead again the stamp follows it, with the 999 microseconds cut off.
  time.clock().setNowMicroseconds(1'800'000'000'000'999);
  cache.write("d", {"4"});
  EXPECT_EQ(usedAtOf("d"), 1'800'000'000'000);
}

TEST_F(SyncedFileCacheTest, AFailedWriteClearsTheCacheAndTriesOnceMore) {
  SyncedFileCache cache(store, blobs);
  seed("old", 10, 1);
  blobs->failingWrites = 1;
  // The first attempt fails, the clear takes "old" with it, and the retry stores the three bytes.
  cache.write("new", {"abc"});
  EXPECT_EQ(blobs->clears, 1);
  EXPECT_EQ(blobs->keys, std::set<std::string>{"new"});
  EXPECT_EQ(cache.usedBytes(), 3);
  EXPECT_EQ(lines, std::vector<std::string>{"Quorvel: the file cache is full, making room"});

  lines.clear();
  // Both attempts fail now. The entry must leave no metadata behind, or usage would report bytes
  // that were not stored.
  blobs->failingWrites = 2;
  cache.write("other", {"abcd"});
  EXPECT_EQ(lines.back(), "Quorvel: the file cache could not be written to");
  EXPECT_EQ(cache.usedBytes(), 0);
  EXPECT_EQ(blobs->removed.back(), "other");
}

TEST_F(SyncedFileCacheTest, UsedBytesCountsOnlyIntegerSizes) {
  SyncedFileCache cache(store, blobs);
  seed("a", 5, 1);
  store.openBox("synced_file_cache_meta").put("junk", vurn::Value("not a map"));
  store.openBox("synced_file_cache_meta")
      .put("text", vurn::Value(vurn::Value::Map{{"size", "12"}, {"used_at", 2}}));
  // The value that is not a map and the size held as text are skipped, so the sum is 5 and not 17.
  EXPECT_EQ(cache.usedBytes(), 5);
}

TEST_F(SyncedFileCacheTest, PlatformBlobsLiveInTheLazyBoxAndClearEmptiesBoth) {
  SyncedFileCache cache(store);
  cache.write("u/1/doc", {"ab", "cd"});
  vurn::LazyBox& box = store.lazyBox("synced_file_cache");
  EXPECT_EQ(box.get("u/1/doc")->asBytes(), (vurn::Value::Bytes{'a', 'b', 'c', 'd'}));
  EXPECT_EQ(cache.usedBytes(), 4);

  // A key the store cannot hold is dropped, not thrown.
  cache.write(std::string(300, 'k'), {"x"});
  EXPECT_EQ(cache.usedBytes(), 0) << "the failed write cleared the cache";

  // Stored again because the failed write above wiped it; together with `u/2/doc` it makes up the
  // length of 2 below.
  cache.write("u/1/doc", {"ab"});
  box.close();
  cache.write("u/2/doc", {"ef"});  // a closed box is opened again
  EXPECT_EQ(store.lazyBox("synced_file_cache").length(), 2u);

  // A second cache on the same store clears what the first one wrote, since the content lives in
  // the boxes.
  SyncedFileCache wipe(store);
  wipe.clear();
  EXPECT_EQ(store.lazyBox("synced_file_cache").length(), 0u);
  EXPECT_EQ(store.box("synced_file_cache_meta").length(), 0u);
  // Passes if removing an empty key returns without throwing.
  cache.remove("");
}

}  // namespace
}  // namespace quorvel::testing
