#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "app/vurn/binary/binary_writer_impl.h"
#include "app/vurn/binary/frame.h"
#include "app/vurn/io/file_system.h"
#include "app/vurn/registry/type_registry.h"

namespace quorvel::vurn {

class Keystore;

// The files of one open box: holds the box's lock, reads the data file into the key index,
// appends batches, compacts, clears. Every call runs synchronously on the calling thread, so at
// most one batch is ever pending.
class StorageBackendVm {
 public:
  StorageBackendVm(FileSystem& fs, std::filesystem::path dataPath, std::filesystem::path lockPath,
                   std::unique_ptr<FileHandle> lock);
  ~StorageBackendVm();
  StorageBackendVm(const StorageBackendVm&) = delete;
  StorageBackendVm& operator=(const StorageBackendVm&) = delete;

  // Opens the data file; the append offset becomes its length.
  void openDataFile();

  // Reads the data file into the index and cuts a damaged tail ("Recovering corrupted box."),
  // after keeping the cut-off bytes in a private "<box>.<time>.<number>.damaged" file beside it;
  // the newest few copies of a box are kept, older ones removed. When the copy cannot be made,
  // nothing is cut and the box refuses writes instead.
  // A frame that passes its checksum but cannot be decoded throws and leaves the file alone.
  void initialize(const TypeRegistry& registry, Keystore& keystore, bool lazy);

  // Encodes a batch and gives each frame its length and the offset it will have once
  // appendEncoded succeeds. Nothing touches the file.
  std::unique_ptr<BinaryWriterImpl> encode(std::vector<Frame>& frames) const;
  // Appends encoded bytes with one write. On failure the file is cut back to the append offset,
  // so no byte of the failed batch can be read as a frame later, and the error is thrown. When
  // the cut-back fails too, every later write tries it first and is refused while it fails.
  void appendEncoded(std::span<const uint8_t> bytes);
  // encode + appendEncoded.
  void writeFrames(std::vector<Frame>& frames);

  // Rewrites the data file with the index's written frames only. The new file is flushed to disk
  // before it replaces the data file, and its own handle becomes the data handle, so no open can
  // fail after the rename. Returns false, doing nothing, when a compaction is already running;
  // a failure leaves the data file as it was and throws.
  bool compact(Keystore& keystore);
  // Empties the data file.
  void clear();
  // Closes the files, deletes the lock file and then releases the lock.
  void close();

  // Throws VurnError when a failure left the data file out of step with the index: writing on
  // could lose acknowledged data or bring back rolled-back data. Bytes of a failed write are cut
  // off here first, so the box takes writes again once its file can be cut; a damaged tail that
  // could not be kept refuses writes until the box is opened again.
  void checkWritable();

  // The value of a lazy frame, read from the data file.
  Value readValue(const Frame& frame) const;

  const std::filesystem::path& path() const { return dataPath_; }
  int64_t appendOffset() const { return appendOffset_; }

 private:
  void runCompaction(Keystore& keystore);
  // Copies the bytes from `offset` to the end of the data file into a new private file.
  std::filesystem::path keepDamagedTail(int64_t offset);
  // The names of this box's damaged copies, oldest first.
  std::vector<std::string> damagedCopies() const;
  void removeOldDamagedCopies();
  std::string boxName() const;

  FileSystem& fs_;
  std::filesystem::path dataPath_;
  std::filesystem::path lockPath_;
  std::unique_ptr<FileHandle> dataFile_;
  std::unique_ptr<FileHandle> lockFile_;
  int64_t appendOffset_ = 0;
  const TypeRegistry* registry_ = nullptr;
  bool compacting_ = false;
  bool outOfStep_ = false;
  // Bytes of a failed write may follow the append offset.
  bool uncutWrite_ = false;
};

// Makes backends: prepares the directory, takes the lock, finds or restores the data file.
class BackendManager {
 public:
  explicit BackendManager(FileSystem& fs = FileSystem::system()) : fs_(fs) {}

  // Throws VurnError when there is no home path; throws the file system's error when another
  // process holds the box (nothing else of the box is touched then).
  std::unique_ptr<StorageBackendVm> open(const std::string& name,
                                         const std::optional<std::string>& homePath);

  FileSystem& fileSystem() const { return fs_; }

 private:
  std::unique_ptr<FileHandle> takeLock(const std::filesystem::path& lockPath);
  void findVurnFileAndCleanUp(const std::filesystem::path& dataPath,
                              const std::filesystem::path& compactPath);

  FileSystem& fs_;
};

}  // namespace quorvel::vurn
