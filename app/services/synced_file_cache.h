#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/models/box_descriptor.h"
#include "app/vurn/vurn_fwd.h"

namespace quorvel {

// Cached file bytes by key. Failures are thrown.
class FileBlobStore {
 public:
  virtual ~FileBlobStore() = default;
  virtual void write(const std::string& key, const std::vector<std::string>& chunks) = 0;
  virtual void remove(const std::string& key) = 0;
  virtual void clear() = 0;
};

// The blob store of this platform: one byte array per entry in the lazy box "synced_file_cache".
std::shared_ptr<FileBlobStore> createPlatformFileBlobStore(
    vurn::VurnImpl& store = vurn::globalVurn());

// A byte cache of downloaded files over a blob store, bounded by a capacity: before an entry is
// written the least recently written entries are evicted until it fits. Metadata per storage path
// lives in the box "synced_file_cache_meta" as {"size", "used_at"}. Failures never reach the
// caller; they are logged and the entry is dropped. Boxes are opened on first use. Main thread
// only.
class SyncedFileCache {
 public:
  static const BoxDescriptor kBlobBox;
  static const BoxDescriptor kMetadataBox;
  static constexpr int64_t kMaxEntryBytes = 64 * 1024 * 1024;
  static constexpr int64_t kDefaultCapacity = int64_t{2} * 1024 * 1024 * 1024;

  explicit SyncedFileCache(vurn::VurnImpl& store = vurn::globalVurn(),
                           std::shared_ptr<FileBlobStore> blobs = nullptr,
                           int64_t capacity = kDefaultCapacity);

  // 1 to 64 MiB, and not above the capacity.
  bool fits(int64_t bytes) const;
  void write(const std::string& key, const std::vector<std::string>& chunks);
  void remove(const std::string& key);
  // Empties the blobs and the metadata (sign-out wipe).
  void clear();
  // The sum of the recorded sizes.
  int64_t usedBytes();
  int64_t capacity() const { return capacity_; }

 private:
  vurn::BoxImpl& metadata();
  void evictFor(const std::string& key, int64_t size);
  void store(const std::string& key, const std::vector<std::string>& chunks, int64_t size);
  // Now in milliseconds, or one past the newest stamp when that is not below now.
  int64_t nextUsedAt();

  vurn::VurnImpl& store_;
  std::shared_ptr<FileBlobStore> blobs_;
  int64_t capacity_;
};

}  // namespace quorvel
