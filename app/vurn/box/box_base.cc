/*
 * Ties a key index to a file backend and keeps the two in step through each write. Single puts and
 * deletes become one-entry batches for the virtual putAll and deleteAll. The in-memory box encodes
 * a batch, shows it in the index inside a transaction, appends the bytes and then commits or rolls
 * back; the lazy box writes the file first and then updates the index. Both end a write by
 * compacting if the rule asks for it, and failed compactions in a row space out the automatic
 * retries.
 */
#include "app/vurn/box/box_base.h"

#include <algorithm>

#include "app/common/debug_log.h"
#include "app/vurn/util/vurn_error.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel::vurn {

bool defaultCompactionStrategy(size_t entries, size_t deletedEntries) {
  constexpr size_t kDeletedEntriesThreshold = 60;
  constexpr double kDeletedRatio = 0.15;
  // Both limits must be passed: 60 deleted entries never suffice, and 61 do with 406 entries
  // (about 0.1502) but not with 407 (about 0.1499).
  if (deletedEntries <= kDeletedEntriesThreshold) return false;
  return entries == 0 ||
         static_cast<double>(deletedEntries) / static_cast<double>(entries) > kDeletedRatio;
}

// The index receives this while members declared after it, such as lazy_ and valueType_, are still
// unset, so its constructor must not read them.
BoxBase::BoxBase(std::string name, VurnImpl& root, std::unique_ptr<StorageBackendVm> backend,
                 bool lazy, std::type_index valueType, std::string valueTypeName)
    : name_(std::move(name)),
      root_(root),
      backend_(std::move(backend)),
      keystore_(this),
      lazy_(lazy),
      valueType_(valueType),
      valueTypeName_(std::move(valueTypeName)) {}

BoxBase::~BoxBase() = default;

void BoxBase::checkOpen() const {
  if (!open_) throw VurnError("Box has already been closed.");
}

const std::filesystem::path& BoxBase::path() const {
  checkOpen();
  return backend_->path();
}

std::vector<Key> BoxBase::keys() const {
  checkOpen();
  return keystore_.getKeys();
}

size_t BoxBase::length() const {
  checkOpen();
  return keystore_.length();
}

bool BoxBase::containsKey(const Key& key) const {
  checkOpen();
  return keystore_.get(key) != nullptr;
}

void BoxBase::put(const Key& key, Value value) {
  Entries entries;
  entries.emplace_back(key, std::move(value));
  putAll(std::move(entries));
}

void BoxBase::deleteKey(const Key& key) { deleteAll({key}); }

size_t BoxBase::clear() {
  checkOpen();
  // The file goes first: if this throws, the index still holds its entries.
  backend_->clear();
  return keystore_.clear();
}

CompactionOutcome BoxBase::compact() {
  checkOpen();
  if (keystore_.deletedEntries() == 0) return CompactionOutcome::kNothingObsolete;
  try {
    if (!backend_->compact(keystore_)) return CompactionOutcome::kAlreadyRunning;
  } catch (...) {
    // Counted in writes, not time: a box that is not written does not grow.
    constexpr size_t kFirstRetryAfterWrites = 32;
    constexpr int kMaxDoublings = 5;  // at most 1024 writes apart
    // The shift uses the count before this failure is added: the first failure gives 32 << 0 = 32
    // writes, the third 32 << 2 = 128, the sixth and later 32 << 5 = 1024.
    writesBeforeCompactionRetry_ = kFirstRetryAfterWrites
                                   << std::min(compactionFailures_, kMaxDoublings);
    ++compactionFailures_;
    throw;
  }
  compactionFailures_ = 0;
  writesBeforeCompactionRetry_ = 0;
  keystore_.resetDeletedEntries();
  return CompactionOutcome::kCompacted;
}

void BoxBase::performCompactionIfNeeded() {
  // The write that brings the counter to zero is skipped too, so after a wait of 32 the rule is
  // next consulted on the 33rd write.
  if (writesBeforeCompactionRetry_ > 0) {
    --writesBeforeCompactionRetry_;
    return;
  }
  if (defaultCompactionStrategy(keystore_.length(), keystore_.deletedEntries())) compact();
}

void BoxBase::compactAfterWrite() {
  try {
    performCompactionIfNeeded();
  } catch (const std::exception& error) {
    debugLog("Vurn: compaction of box \"" + name_ + "\" failed, tried again after " +
             std::to_string(writesBeforeCompactionRetry_) + " writes: " + error.what());
  }
}

void BoxBase::close() {
  if (!open_) return;
  // Cleared before the teardown steps, so a close() reached during them returns at once and other
  // operations already throw.
  open_ = false;
  keystore_.close();
  // The root keeps closed boxes so that references to them fail cleanly; their entries go now.
  keystore_.release();
  root_.unregisterBox(name_);
  backend_->close();
}

void BoxBase::initialize() { backend_->initialize(root_, keystore_, lazy_); }

sigc::connection BoxBase::watch(std::function<void(const BoxEvent&)> listener,
                                std::optional<Key> key) {
  checkOpen();
  if (!key) return keystore_.watch(std::move(listener));
  return keystore_.watch(
      [key = std::move(*key), listener = std::move(listener)](const BoxEvent& event) {
        if (event.key == key) listener(event);
      });
}

std::optional<Value> BoxImpl::get(const Key& key) const {
  checkOpen();
  const Frame* frame = keystore_.get(key);
  if (frame == nullptr) return std::nullopt;
  // A stored null comes back as a present Value of kind null; only a missing key gives an empty
  // optional.
  return frame->value;
}

void BoxImpl::forEach(const std::function<void(const Key&, const Value&)>& fn) const {
  checkOpen();
  // The dereference requires that each frame the index yields carries a value.
  for (const Frame& frame : keystore_.frames()) fn(frame.key, *frame.value);
}

std::vector<Value> BoxImpl::values() const {
  checkOpen();
  std::vector<Value> result;
  result.reserve(keystore_.length());
  for (const Frame& frame : keystore_.frames()) result.push_back(*frame.value);
  return result;
}

void BoxImpl::putAll(Entries entries) {
  std::vector<Frame> frames;
  frames.reserve(entries.size());
  for (auto& [key, value] : entries) frames.push_back(Frame::put(key, std::move(value)));
  writeBatch(std::move(frames));
}

void BoxImpl::deleteAll(const std::vector<Key>& keys) {
  std::vector<Frame> frames;
  for (const Key& key : keys) {
    if (keystore_.get(key) != nullptr) frames.push_back(Frame::deletion(key));
  }
  // Called even with no frames, because writeBatch checks for a closed box before it returns on an
  // empty batch.
  writeBatch(std::move(frames));
}

void BoxImpl::writeBatch(std::vector<Frame> frames) {
  checkOpen();
  if (frames.empty()) return;
  backend_->checkWritable();
  // Encoding first: a value the writer refuses never reaches the index or the file.
  auto writer = backend_->encode(frames);
  // The frames are moved away here, so encoding must come before this; on false nothing is
  // appended and no compaction is considered.
  if (!keystore_.beginTransaction(std::move(frames))) return;
  try {
    backend_->appendEncoded(writer->toBytes());
  } catch (...) {
    keystore_.cancelTransaction();
    throw;
  }
  keystore_.commitTransaction();
  compactAfterWrite();
}

std::optional<Value> LazyBoxImpl::get(const Key& key) const {
  checkOpen();
  const Frame* frame = keystore_.get(key);
  if (frame == nullptr) return std::nullopt;
  return backend_->readValue(*frame);
}

void LazyBoxImpl::putAll(Entries entries) {
  checkOpen();
  if (entries.empty()) return;
  backend_->checkWritable();
  std::vector<Frame> frames;
  frames.reserve(entries.size());
  for (auto& [key, value] : entries) frames.push_back(Frame::put(key, std::move(value)));
  // A throw here skips the inserts below, so no rollback is needed as in writeBatch.
  backend_->writeFrames(frames);
  for (Frame& frame : frames) keystore_.insert(std::move(frame), true, true);
  compactAfterWrite();
}

void LazyBoxImpl::deleteAll(const std::vector<Key>& keys) {
  checkOpen();
  std::vector<Frame> frames;
  for (const Key& key : keys) {
    // Keys not in the index are dropped, so deleting only unknown keys writes nothing.
    if (keystore_.get(key) != nullptr) frames.push_back(Frame::deletion(key));
  }
  if (frames.empty()) return;
  backend_->writeFrames(frames);
  for (Frame& frame : frames) keystore_.insert(std::move(frame));
  compactAfterWrite();
}

}  // namespace quorvel::vurn
