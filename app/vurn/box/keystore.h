#pragma once

#include <sigc++/sigc++.h>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "app/vurn/binary/frame.h"
#include "app/vurn/box/indexable_skip_list.h"

namespace quorvel::vurn {

class BoxBase;

// A change of a box: the key and the new value, or no value for a removal.
struct BoxEvent {
  Key key;
  std::optional<Value> value;

  bool deleted() const { return !value.has_value(); }
  friend bool operator==(const BoxEvent&, const BoxEvent&) = default;
};

// Undo information of one batch applied to the index whose write has not finished.
struct KeyTransaction {
  std::vector<Key> added;          // keys of the value frames, in batch order
  std::map<Key, Frame> displaced;  // per key, the frame that stood there before the batch
};

// The in-memory key index of one box: key to the latest frame, in key order, plus the count of
// entries the data file still holds but that no longer count (the basis of compaction).
class Keystore {
 public:
  explicit Keystore(BoxBase* box);
  ~Keystore();
  Keystore(const Keystore&) = delete;
  Keystore& operator=(const Keystore&) = delete;

  // Applies one frame: a deletion removes its key. Returns the frame replaced or removed.
  // Throws VurnError when a VurnObject value is already bound to another box or key.
  std::optional<Frame> insert(Frame frame, bool notify = true, bool lazy = false);

  // What a key sorts by in a bulk load: its class, then the integer or the first 16 bytes of
  // the string as one big-endian number (see keystore.cc).
  struct LoadKey {
    uint64_t hi;
    uint64_t lo;
    IndexableSkipList::Node* node;
    uint32_t index;  // position in file order, which breaks ties
    uint8_t flags;
  };

  // The frames of a data file gathered for load(), each read straight into its index node.
  class Loader {
   public:
    explicit Loader(Keystore& keystore) : nodes_(keystore.list_) {}
    // Frees the frames not loaded.
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    void reserve(size_t count) { keys_.reserve(count); }
    // A new empty frame to read into; then keepLast() or dropLast().
    Frame& add();
    void keepLast();
    void dropLast();

   private:
    friend class Keystore;

    IndexableSkipList::NodeMaker nodes_;
    IndexableSkipList::Node* last_ = nullptr;
    std::vector<LoadKey> keys_;  // noted while each frame is fresh in the cache
    uint8_t allFlags_ = 0xFF;    // the flags every key has
    uint8_t anyFlags_ = 0;       // the flags some key has
  };

  // Applies the frames of a data file, in file order, without notification: the same result as
  // inserting them one by one, found by one sort instead of one search per frame. The loader
  // must be of this keystore and is empty afterwards.
  void load(Loader& loader);
  void load(std::vector<Frame> frames);

  // Applies a batch and queues its undo information; false when it changed nothing. When a
  // frame fails to bind, the frames applied before it are taken back and the error thrown.
  bool beginTransaction(std::vector<Frame> frames);
  // The oldest pending batch was written.
  void commitTransaction();
  // The oldest pending batch failed: its keys return to their earlier frames, unless a later
  // pending batch took them over.
  void cancelTransaction();

  // Removes every entry, releasing objects; returns how many there were.
  size_t clear();

  const Frame* get(const Key& key) const;
  // Mutable access for the backend, which records offsets after writes and compactions.
  Frame* getMutable(const Key& key);
  const IndexableSkipList& frames() const { return list_; }
  IndexableSkipList& mutableFrames() { return list_; }
  std::vector<Key> getKeys() const;
  size_t length() const { return list_.length(); }

  size_t deletedEntries() const { return deletedEntries_; }
  void resetDeletedEntries() { deletedEntries_ = 0; }
  size_t pendingTransactions() const { return transactions_.size(); }

  sigc::connection watch(std::function<void(const BoxEvent&)> listener);
  // Ends the change stream: no listener hears anything after it.
  void close();
  // Drops every entry and pending batch without a change event, releasing the objects (close).
  void release();

 private:
  void emit(const Key& key, const std::optional<Value>& value);
  void restore(Frame frame);
  void cancel(KeyTransaction transaction, bool onlyLater);

  BoxBase* box_;
  IndexableSkipList list_;
  std::deque<KeyTransaction> transactions_;
  size_t deletedEntries_ = 0;
  sigc::signal<void(const BoxEvent&)> changes_;
  bool closed_ = false;
};

}  // namespace quorvel::vurn
