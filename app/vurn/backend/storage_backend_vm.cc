#include "app/vurn/backend/storage_backend_vm.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <functional>
#include <iostream>
#include <optional>
#include <string_view>
#include <system_error>
#include <tuple>

#include "app/common/debug_log.h"
#include "app/vurn/binary/binary_reader_impl.h"
#include "app/vurn/box/keystore.h"
#include "app/vurn/io/buffered_file_reader.h"
#include "app/vurn/io/frame_helper.h"
#include "app/vurn/util/vurn_error.h"

namespace quorvel::vurn {
namespace {

constexpr size_t kInitialBatchBuffer = 4096;
constexpr int kLockAttempts = 5;
constexpr int kDamagedNameAttempts = 100;
constexpr int64_t kCopyChunk = 1 << 16;
// Copies of cut-off tails kept per box; each new one pushes out the oldest.
constexpr size_t kKeptDamagedCopies = 3;
constexpr std::string_view kDamagedSuffix = ".damaged";

std::filesystem::path compactionPathOf(const std::filesystem::path& dataPath) {
  std::string text = dataPath.string();
  return text.substr(0, text.size() - 5) + ".vurnc";
}

// A box's files hold the user's records: an existing file or folder that others may read (made
// by an older build) is narrowed. Where a file system has no modes to change, the box still opens.
void restrictOrLog(const std::filesystem::path& path, const std::function<void()>& restrict) {
  try {
    restrict();
  } catch (const std::exception& error) {
    debugLog("Vurn: cannot make " + path.filename().string() + " private: " + error.what());
  }
}

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A kept copy of a damaged tail: "<box>.<UTC time>.<number>.damaged"; the number grows with each
// copy of the box, so names never repeat and the highest is the newest. Copies of older builds,
// "<box>.<UTC time>.damaged" or "<box>.<UTC time>-<attempt>.damaged", are older than any of these.
struct DamagedCopy {
  std::string name;
  uint64_t number = 0;
  std::string stamp;
  uint64_t attempt = 0;

  static std::optional<DamagedCopy> parse(const std::string& name, const std::string& box) {
    constexpr size_t kStampLength = 16;  // 20261231T235959Z
    if (name.size() < box.size() + 1 + kStampLength + kDamagedSuffix.size() ||
        !name.starts_with(box + ".") || !name.ends_with(kDamagedSuffix)) {
      return std::nullopt;
    }
    std::string_view middle(name);
    middle = middle.substr(box.size() + 1, middle.size() - box.size() - 1 - kDamagedSuffix.size());
    const std::string_view stamp = middle.substr(0, kStampLength);
    if (!allDigits(stamp.substr(0, 8)) || stamp[8] != 'T' || !allDigits(stamp.substr(9, 6)) ||
        stamp[15] != 'Z') {
      return std::nullopt;
    }
    DamagedCopy copy{name, 0, std::string(stamp), 0};
    const std::string_view rest = middle.substr(kStampLength);
    if (rest.empty()) return copy;
    if ((rest[0] != '.' && rest[0] != '-') || !allDigits(rest.substr(1)) || rest.size() > 19) {
      return std::nullopt;
    }
    uint64_t value = 0;
    std::from_chars(rest.data() + 1, rest.data() + rest.size(), value);
    (rest[0] == '.' ? copy.number : copy.attempt) = value;
    return copy;
  }

  friend bool operator<(const DamagedCopy& a, const DamagedCopy& b) {
    return std::tie(a.number, a.stamp, a.attempt) < std::tie(b.number, b.stamp, b.attempt);
  }
};

}  // namespace

StorageBackendVm::StorageBackendVm(FileSystem& fs, std::filesystem::path dataPath,
                                   std::filesystem::path lockPath, std::unique_ptr<FileHandle> lock)
    : fs_(fs),
      dataPath_(std::move(dataPath)),
      lockPath_(std::move(lockPath)),
      lockFile_(std::move(lock)) {}

StorageBackendVm::~StorageBackendVm() {
  if (lockFile_) {
    try {
      close();
    } catch (const std::exception& error) {
      debugLog(std::string("Vurn: closing ") + dataPath_.filename().string() +
               " failed: " + error.what());
    }
  }
}

void StorageBackendVm::openDataFile() {
  auto file = fs_.open(dataPath_, FileSystem::Mode::kReadWrite);
  restrictOrLog(dataPath_, [&] { file->restrictToOwner(); });
  appendOffset_ = file->length();
  dataFile_ = std::move(file);
}

void StorageBackendVm::initialize(const TypeRegistry& registry, Keystore& keystore, bool lazy) {
  registry_ = &registry;
  const int64_t recoveryOffset =
      lazy ? FrameIoHelper::keysFromFile(fs_, dataPath_, keystore, registry)
           : FrameIoHelper::framesFromFile(fs_, dataPath_, keystore, registry);
  if (recoveryOffset == -1) return;
  std::cout << "Recovering corrupted box." << std::endl;
  const int64_t damaged = appendOffset_ - recoveryOffset;
  const std::string where =
      "Vurn: box \"" + boxName() + "\" is damaged at byte " + std::to_string(recoveryOffset) + "; ";
  std::filesystem::path copy;
  try {
    copy = keepDamagedTail(recoveryOffset);
  } catch (const std::exception& error) {
    // Cutting now would destroy the only copy: leave the file as it is and take no writes,
    // which would land on top of the damaged bytes.
    debugLog(where + "cannot keep the " + std::to_string(damaged) + " bytes from there (" +
             error.what() + "); the box takes no writes this time");
    outOfStep_ = true;
    appendOffset_ = recoveryOffset;
    return;
  }
  debugLog(where + "cut off " + std::to_string(damaged) + " bytes, kept in " +
           copy.filename().string());
  dataFile_->truncate(recoveryOffset);
  appendOffset_ = recoveryOffset;
  removeOldDamagedCopies();
}

std::string StorageBackendVm::boxName() const { return dataPath_.stem().string(); }

std::vector<std::string> StorageBackendVm::damagedCopies() const {
  std::vector<DamagedCopy> copies;
  for (const std::string& name : fs_.list(dataPath_.parent_path())) {
    if (auto copy = DamagedCopy::parse(name, boxName())) copies.push_back(std::move(*copy));
  }
  std::sort(copies.begin(), copies.end());
  std::vector<std::string> names;
  names.reserve(copies.size());
  for (DamagedCopy& copy : copies) names.push_back(std::move(copy.name));
  return names;
}

void StorageBackendVm::removeOldDamagedCopies() {
  std::vector<std::string> copies;
  try {
    copies = damagedCopies();
  } catch (const std::exception& error) {
    debugLog("Vurn: box \"" + boxName() + "\": cannot list old damaged copies: " + error.what());
    return;
  }
  // One that cannot go does not keep the others: each is removed on its own.
  for (size_t i = 0; i + kKeptDamagedCopies < copies.size(); ++i) {
    try {
      fs_.remove(dataPath_.parent_path() / copies[i]);
    } catch (const std::exception& error) {
      debugLog("Vurn: box \"" + boxName() + "\": cannot remove the old damaged copy " + copies[i] +
               ": " + error.what());
    }
  }
}

std::filesystem::path StorageBackendVm::keepDamagedTail(int64_t offset) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = (dataPath_.parent_path() / (boxName() + "." + stamp + ".")).string();
  // Only the holder of the box's lock makes its copies, so the next number is free; a file
  // someone else put there is stepped over.
  uint64_t number = 1;
  try {
    const std::vector<std::string> existing = damagedCopies();
    if (!existing.empty()) number = DamagedCopy::parse(existing.back(), boxName())->number + 1;
  } catch (const std::exception&) {
    // Unlisted, the names already taken are found one by one below.
  }

  std::filesystem::path path;
  std::unique_ptr<FileHandle> copy;
  for (int attempt = 1; !copy; ++attempt, ++number) {
    path = base + std::to_string(number) + std::string(kDamagedSuffix);
    try {
      copy = fs_.open(path, FileSystem::Mode::kCreatePrivate);
    } catch (const std::system_error& error) {
      if (error.code() != std::errc::file_exists || attempt >= kDamagedNameAttempts) throw;
    }
  }
  try {
    // The umask may have taken rights away, the owner's own too.
    copy->restrictToOwner();
    std::vector<uint8_t> chunk(kCopyChunk);
    int64_t position = offset;
    while (position < appendOffset_) {
      const size_t want =
          static_cast<size_t>(std::min<int64_t>(appendOffset_ - position, kCopyChunk));
      const size_t read = dataFile_->readAt(chunk.data(), want, position);
      if (read == 0) break;
      copy->writeAt(chunk.data(), read, position - offset);
      position += static_cast<int64_t>(read);
    }
    // On disk, name included, before the cut makes it the only copy.
    copy->sync();
    copy->close();
    fs_.syncDirectory(dataPath_.parent_path());
  } catch (...) {
    try {
      copy->close();
      fs_.remove(path);
    } catch (...) {
    }
    throw;
  }
  return path;
}

void StorageBackendVm::checkWritable() {
  if (uncutWrite_) {
    try {
      dataFile_->truncate(appendOffset_);
    } catch (const std::exception& error) {
      throw VurnError("The box \"" + boxName() +
                      "\" cannot be written: the bytes of a failed write cannot be cut off its "
                      "file yet (" +
                      error.what() + ").");
    }
    uncutWrite_ = false;
    debugLog("Vurn: box \"" + boxName() + "\": a failed write is cut back, the box takes writes");
  }
  if (outOfStep_) {
    throw VurnError("The box \"" + boxName() +
                    "\" cannot be written: a failure left its file out of step with its "
                    "contents. Open the box again.");
  }
}

std::unique_ptr<BinaryWriterImpl> StorageBackendVm::encode(std::vector<Frame>& frames) const {
  auto writer = std::make_unique<BinaryWriterImpl>(*registry_, kInitialBatchBuffer);
  int64_t offset = appendOffset_;
  for (Frame& frame : frames) {
    const uint32_t length = writer->writeFrame(frame);
    frame.length = length;
    frame.offset = offset;
    offset += length;
  }
  return writer;
}

void StorageBackendVm::appendEncoded(std::span<const uint8_t> bytes) {
  checkWritable();
  try {
    dataFile_->writeAt(bytes.data(), bytes.size(), appendOffset_);
  } catch (...) {
    try {
      dataFile_->truncate(appendOffset_);
    } catch (const std::exception& error) {
      // Whole frames of the failed batch may stay in the file and come back at the next open:
      // nothing is appended after them.
      debugLog("Vurn: box \"" + boxName() + "\": cannot cut back a failed write (" + error.what() +
               "); the box takes writes again once it can");
      uncutWrite_ = true;
    }
    throw;
  }
  appendOffset_ += static_cast<int64_t>(bytes.size());
}

void StorageBackendVm::writeFrames(std::vector<Frame>& frames) {
  auto writer = encode(frames);
  try {
    appendEncoded(writer->toBytes());
  } catch (...) {
    for (Frame& frame : frames) frame.offset = -1;
    throw;
  }
}

bool StorageBackendVm::compact(Keystore& keystore) {
  checkWritable();
  if (compacting_) return false;
  compacting_ = true;
  try {
    runCompaction(keystore);
  } catch (...) {
    // The data file is as it was; a later compaction may succeed.
    compacting_ = false;
    throw;
  }
  compacting_ = false;
  return true;
}

void StorageBackendVm::runCompaction(Keystore& keystore) {
  const std::filesystem::path compactPath = compactionPathOf(dataPath_);
  std::vector<Frame*> frames;
  frames.reserve(keystore.length());
  for (auto it = keystore.frames().begin(); it != keystore.frames().end(); ++it) {
    if (it->offset != -1) frames.push_back(&it.frame());
  }
  std::sort(frames.begin(), frames.end(),
            [](const Frame* a, const Frame* b) { return a->offset < b->offset; });

  auto output = fs_.open(compactPath, FileSystem::Mode::kWriteTruncate);
  int64_t written = 0;
  try {
    // A leftover compaction file keeps its mode when emptied, and this one becomes the data file.
    output->restrictToOwner();
    BufferedFileReader reader(*dataFile_);
    BufferedFileWriter writer(*output);
    for (const Frame* frame : frames) {
      const int64_t gap = frame->offset - reader.filePosition();
      if (gap < 0) throw VurnError("Could not compact box: Unexpected EOF.");
      if (gap > 0) {
        if (reader.loadBytes(static_cast<size_t>(gap)) < static_cast<size_t>(gap)) {
          throw VurnError("Could not compact box: Unexpected EOF.");
        }
        reader.advance(static_cast<size_t>(gap));
      }
      const size_t length = *frame->length;
      if (reader.loadBytes(length) < length) {
        throw VurnError("Could not compact box: Unexpected EOF.");
      }
      writer.append(reader.data(), length);
      reader.advance(length);
    }
    writer.flush();
    written = writer.written();
    // The new file must be on disk before it replaces the old one.
    output->sync();
    fs_.rename(compactPath, dataPath_);
  } catch (...) {
    try {
      output->close();
    } catch (...) {
    }
    throw;
  }

  // The compaction file's own handle now names the data file. Opening the path again could
  // fail (out of descriptors) and leave the old handle writing into the replaced file.
  std::swap(dataFile_, output);
  appendOffset_ = written;
  int64_t offset = 0;
  for (Frame* frame : frames) {
    frame->offset = offset;
    offset += *frame->length;
  }
  try {
    output->close();
  } catch (...) {
  }
  fs_.syncDirectory(dataPath_.parent_path());
}

void StorageBackendVm::clear() {
  checkWritable();
  dataFile_->truncate(0);
  appendOffset_ = 0;
}

void StorageBackendVm::close() {
  std::exception_ptr failure;
  if (dataFile_ && uncutWrite_) {
    // A last try to drop what a failed write left behind.
    try {
      dataFile_->truncate(appendOffset_);
      uncutWrite_ = false;
    } catch (const std::exception& error) {
      debugLog("Vurn: box \"" + boxName() + "\": cannot cut back a failed write at close (" +
               error.what() + ")");
    }
  }
  if (dataFile_) {
    try {
      dataFile_->close();
    } catch (...) {
      failure = std::current_exception();
    }
    dataFile_.reset();
  }
  if (lockFile_) {
    // Delete the lock file while we still hold the lock, so no other process can lock a file
    // that is about to vanish.
    try {
      fs_.remove(lockPath_);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    try {
      lockFile_->close();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    lockFile_.reset();
  }
  if (failure) std::rethrow_exception(failure);
}

Value StorageBackendVm::readValue(const Frame& frame) const {
  if (!frame.length || frame.offset < 0) throw VurnError("The value has not been written yet.");
  std::vector<uint8_t> bytes(*frame.length);
  const size_t read = dataFile_->readAt(bytes.data(), bytes.size(), frame.offset);
  BinaryReaderImpl reader(bytes.data(), read, *registry_);
  std::optional<Frame> full = reader.readFrame(false, frame.offset);
  if (!full || !(full->key == frame.key) || !full->value) {
    throw VurnError("Could not read the value of key \"" + frame.key.toString() +
                    "\": the frame is damaged.");
  }
  return std::move(*full->value);
}

std::unique_ptr<FileHandle> BackendManager::takeLock(const std::filesystem::path& lockPath) {
  for (int attempt = 0;; ++attempt) {
    // Not emptied before the lock is ours: the file may belong to another process.
    auto lock = fs_.open(lockPath, FileSystem::Mode::kReadWrite);
    try {
      lock->lockExclusive();
    } catch (...) {
      try {
        lock->close();
      } catch (...) {
      }
      throw;
    }
    // A closing holder deletes the file before it unlocks; a lock on the deleted file is void.
    if (lock->isSameFileAs(lockPath)) {
      lock->truncate(0);
      restrictOrLog(lockPath, [&] { lock->restrictToOwner(); });
      return lock;
    }
    lock->close();
    if (attempt + 1 >= kLockAttempts) {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                              "Cannot lock " + lockPath.string());
    }
  }
}

void BackendManager::findVurnFileAndCleanUp(const std::filesystem::path& dataPath,
                                            const std::filesystem::path& compactPath) {
  const bool hasData = fs_.exists(dataPath);
  const bool hasCompact = fs_.exists(compactPath);
  if (hasData && hasCompact) {
    fs_.remove(compactPath);
  } else if (!hasData && hasCompact) {
    std::cout << "Restoring compacted file." << std::endl;
    fs_.rename(compactPath, dataPath);
  } else if (!hasData) {
    fs_.open(dataPath, FileSystem::Mode::kReadWrite)->close();
  }
}

std::unique_ptr<StorageBackendVm> BackendManager::open(const std::string& name,
                                                       const std::optional<std::string>& homePath) {
  if (!homePath) {
    throw VurnError("You need to initialize Vurn or provide a path to store the box.");
  }
  std::string directory = *homePath;
  if (!directory.empty() && directory.back() == '/') directory.pop_back();
  if (!fs_.exists(directory)) {
    fs_.createDirectories(directory);
  } else {
    restrictOrLog(directory, [&] { fs_.restrictDirectoryToOwner(directory); });
  }

  const std::filesystem::path lockPath = directory + "/" + name + ".lock";
  const std::filesystem::path dataPath = directory + "/" + name + ".vurn";
  const std::filesystem::path compactPath = directory + "/" + name + ".vurnc";
  auto lock = takeLock(lockPath);
  try {
    findVurnFileAndCleanUp(dataPath, compactPath);
  } catch (...) {
    try {
      fs_.remove(lockPath);
      lock->close();
    } catch (...) {
    }
    throw;
  }
  auto backend = std::make_unique<StorageBackendVm>(fs_, dataPath, lockPath, std::move(lock));
  // A failure from here on closes the backend, which releases the lock.
  backend->openDataFile();
  return backend;
}

}  // namespace quorvel::vurn
