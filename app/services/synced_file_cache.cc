/*
 * Stores file bytes in one box and their size and write stamp in another, and keeps the recorded
 * total within a capacity. write checks the size, evicts the oldest entries, then stores the blob
 * and after it the metadata. Eviction and usedBytes see only the metadata, so the two boxes have
 * to change together. The vurn store is held by reference and must outlive the cache and its
 * default blob store.
 */
#include "app/services/synced_file_cache.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "app/common/debug_log.h"
#include "app/common/time/clock.h"
#include "app/models/box_descriptor_of.h"

namespace quorvel {

const BoxDescriptor SyncedFileCache::kBlobBox = lazyBoxOf("synced_file_cache");
const BoxDescriptor SyncedFileCache::kMetadataBox = boxOf<void>("synced_file_cache_meta");

namespace {

class VurnFileBlobStore final : public FileBlobStore {
 public:
  explicit VurnFileBlobStore(vurn::VurnImpl& store) : store_(store) {}

  void write(const std::string& key, const std::vector<std::string>& chunks) override {
    vurn::Value::Bytes bytes;
    // Joins the chunks into one array, so a whole entry is held in memory at once.
    for (const std::string& chunk : chunks) bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    box().put(key, vurn::Value(std::move(bytes)));
  }
  void remove(const std::string& key) override { box().deleteKey(key); }
  void clear() override { box().clear(); }

 private:
  // The open box, opened again when it was closed.
  vurn::LazyBoxImpl& box() { return store_.openLazyBox(SyncedFileCache::kBlobBox.name); }

  vurn::VurnImpl& store_;
};

// The integer under `name` of a metadata map; none for anything else.
std::optional<int64_t> metadataInt(const vurn::Value& value, std::string_view name) {
  if (value.kind() != vurn::Value::Kind::kMap) return std::nullopt;
  for (const vurn::MapEntry& entry : value.asMap()) {
    if (entry.key.kind() == vurn::Value::Kind::kString && entry.key.asString() == name) {
      if (entry.value.kind() == vurn::Value::Kind::kInt) return entry.value.asInt();
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::shared_ptr<FileBlobStore> createPlatformFileBlobStore(vurn::VurnImpl& store) {
  return std::make_shared<VurnFileBlobStore>(store);
}

SyncedFileCache::SyncedFileCache(vurn::VurnImpl& store, std::shared_ptr<FileBlobStore> blobs,
                                 int64_t capacity)
    : store_(store),
      blobs_(blobs ? std::move(blobs) : createPlatformFileBlobStore(store)),
      capacity_(capacity) {}

vurn::BoxImpl& SyncedFileCache::metadata() { return store_.openBox(kMetadataBox.name); }

bool SyncedFileCache::fits(int64_t bytes) const {
  return bytes >= 1 && bytes <= kMaxEntryBytes && bytes <= capacity_;
}

int64_t SyncedFileCache::usedBytes() {
  int64_t used = 0;
  metadata().forEach([&used](const vurn::Key&, const vurn::Value& value) {
    used += metadataInt(value, "size").value_or(0);
  });
  return used;
}

void SyncedFileCache::write(const std::string& key, const std::vector<std::string>& chunks) {
  int64_t size = 0;
  for (const std::string& chunk : chunks) size += static_cast<int64_t>(chunk.size());
  if (key.empty() || !fits(size)) return;
  // If making room or storing throws, the whole cache is emptied and the write tried once more. If
  // that fails too, the key is removed so that no half-written entry stays behind.
  try {
    evictFor(key, size);
    store(key, chunks, size);
    return;
  } catch (const std::exception&) {
    debugLog("the file cache is full, making room");
  }
  try {
    clear();
    store(key, chunks, size);
  } catch (const std::exception&) {
    debugLog("the file cache could not be written to");
    try {
      remove(key);
    } catch (const std::exception&) {
      // Nothing more to drop.
    }
  }
}

// With capacity 100, 90 used and 30 to write, evicting an oldest entry of 15 leaves 75, which is
// still too much; evicting the next one of 20 leaves 55, and the loop stops.
void SyncedFileCache::evictFor(const std::string& key, int64_t size) {
  int64_t used = usedBytes();
  if (capacity_ >= size + used) return;
  struct Entry {
    std::string key;
    int64_t size;
    int64_t usedAt;
  };
  // Collected first, so that entries are deleted after the walk over the box and not during it.
  std::vector<Entry> entries;
  metadata().forEach([&](const vurn::Key& entryKey, const vurn::Value& value) {
    if (entryKey.isString() && entryKey.asString() == key) return;
    entries.push_back({entryKey.toString(), metadataInt(value, "size").value_or(0),
                       metadataInt(value, "used_at").value_or(0)});
  });
  // Entries without a readable stamp count as 0 and so go before those with a positive one; equal
  // stamps keep the order of the box.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.usedAt < b.usedAt; });
  for (const Entry& entry : entries) {
    if (capacity_ >= size + used) break;
    // The blob goes first: if its removal throws, the metadata still lists the entry and its size
    // still counts.
    blobs_->remove(entry.key);
    metadata().deleteKey(entry.key);
    used -= entry.size;
  }
}

void SyncedFileCache::store(const std::string& key, const std::vector<std::string>& chunks,
                            int64_t size) {
  // Metadata follows only after the blob is written, so a failed write records no new size.
  blobs_->write(key, chunks);
  vurn::Value::Map entry = {{"size", size}, {"used_at", nextUsedAt()}};
  metadata().put(key, vurn::Value(std::move(entry)));
}

int64_t SyncedFileCache::nextUsedAt() {
  const int64_t micros = currentClock().nowMicroseconds();
  // Rounds down for times before the epoch as well: 1500 gives 1, while -1 gives -1 instead of the
  // 0 of plain division.
  const int64_t now = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
  std::optional<int64_t> newest;
  metadata().forEach([&newest](const vurn::Key&, const vurn::Value& value) {
    std::optional<int64_t> usedAt = metadataInt(value, "used_at");
    if (usedAt && (!newest || *usedAt > *newest)) newest = usedAt;
  });
  // Keeps stamps strictly rising, so eviction follows write order even within one millisecond or
  // after the clock is set back: with a newest stamp of 1000 and now at 900, the result is 1001.
  return newest && *newest >= now ? *newest + 1 : now;
}

void SyncedFileCache::remove(const std::string& key) {
  if (key.empty()) return;
  blobs_->remove(key);
  metadata().deleteKey(key);
}

void SyncedFileCache::clear() {
  blobs_->clear();
  metadata().clear();
}

}  // namespace quorvel
