#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "app/vurn/backend/storage_backend_vm.h"
#include "app/vurn/box/keystore.h"

namespace quorvel::vurn {

class VurnImpl;

// Compact when more than 60 entries no longer count and they are more than 15 % of the keys.
bool defaultCompactionStrategy(size_t entries, size_t deletedEntries);

// What compact() did.
enum class CompactionOutcome {
  kCompacted,        // the data file now holds the live entries only
  kNothingObsolete,  // no entry to drop: the file was left alone
  kAlreadyRunning,   // another compaction of the box is under way
};

// What both kinds of box share: the name, the key index and the file backend. Every operation
// but close() throws VurnError "Box has already been closed." on a closed box. Writes are
// synchronous: when put() returns, the batch is in the data file (the OS cache).
class BoxBase {
 public:
  using Entries = std::vector<std::pair<Key, Value>>;

  BoxBase(std::string name, VurnImpl& root, std::unique_ptr<StorageBackendVm> backend, bool lazy,
          std::type_index valueType, std::string valueTypeName);
  virtual ~BoxBase();
  BoxBase(const BoxBase&) = delete;
  BoxBase& operator=(const BoxBase&) = delete;

  const std::string& name() const { return name_; }
  bool isOpen() const { return open_; }
  bool isLazy() const { return lazy_; }
  std::type_index valueType() const { return valueType_; }
  const std::string& valueTypeName() const { return valueTypeName_; }
  const std::filesystem::path& path() const;

  // All keys in key order.
  std::vector<Key> keys() const;
  size_t length() const;
  bool isNotEmpty() const { return length() > 0; }
  bool containsKey(const Key& key) const;

  void put(const Key& key, Value value);
  void deleteKey(const Key& key);
  virtual void putAll(Entries entries) = 0;
  virtual void deleteAll(const std::vector<Key>& keys) = 0;

  // Empties the box and its file; returns how many entries it held.
  size_t clear();
  // Compacts now, whatever the rule and any back-off after a failure; a failure throws and
  // leaves the file and the count of obsolete entries as they were.
  CompactionOutcome compact();
  // Closes the box and releases its files; closing again does nothing.
  void close();

  // Calls the listener for every change, or only for changes of one key.
  sigc::connection watch(std::function<void(const BoxEvent&)> listener,
                         std::optional<Key> key = std::nullopt);

  // Used by the store root and object lists.
  void initialize();
  // Called after each write: compacts when the rule says so, unless a failed compaction asked
  // to wait (see compactAfterWrite).
  void performCompactionIfNeeded();
  Keystore& keystore() { return keystore_; }
  const Keystore& keystore() const { return keystore_; }
  StorageBackendVm& backend() { return *backend_; }

 protected:
  void checkOpen() const;
  // After a write that succeeded: a failing compaction is logged, never fails the write, and is
  // tried again after a number of writes that doubles with each failure in a row.
  void compactAfterWrite();

  std::string name_;
  VurnImpl& root_;
  std::unique_ptr<StorageBackendVm> backend_;
  Keystore keystore_;
  bool open_ = true;
  int compactionFailures_ = 0;  // in a row
  size_t writesBeforeCompactionRetry_ = 0;
  bool lazy_;
  std::type_index valueType_;
  std::string valueTypeName_;
};

// A box that keeps keys and values in memory; reads never touch the file.
class BoxImpl : public BoxBase {
 public:
  using BoxBase::BoxBase;

  // The value under the key, or none.
  std::optional<Value> get(const Key& key) const;
  // The object under the key as T (see Value::as), or null. It is the object the index holds:
  // a change is a copy put again.
  template <typename T>
  std::shared_ptr<const T> getAs(const Key& key) const {
    checkOpen();
    const Frame* frame = keystore_.get(key);
    return frame != nullptr && frame->value ? frame->value->as<T>() : nullptr;
  }
  // Calls fn(key, value) for every entry in key order, without copying values.
  void forEach(const std::function<void(const Key&, const Value&)>& fn) const;
  // All values in key order (copies; records are shared, not copied).
  std::vector<Value> values() const;

  // One batch, one write. The index shows the batch at once; a failed write takes it back.
  void putAll(Entries entries) override;
  void deleteAll(const std::vector<Key>& keys) override;

 private:
  void writeBatch(std::vector<Frame> frames);
};

// A box that keeps only keys in memory and reads values from the file when asked.
class LazyBoxImpl : public BoxBase {
 public:
  using BoxBase::BoxBase;

  // Reads the value under the key from the data file, or none.
  std::optional<Value> get(const Key& key) const;

  // The index changes only after the write succeeded.
  void putAll(Entries entries) override;
  void deleteAll(const std::vector<Key>& keys) override;
};

using Box = BoxImpl;
using LazyBox = LazyBoxImpl;

}  // namespace quorvel::vurn
