#include "app/vurn/box/keystore.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
#include <utility>

#include "app/vurn/object/vurn_object.h"
#include "app/vurn/util/vurn_error.h"

namespace quorvel::vurn {
namespace {

VurnObject* objectOf(const std::optional<Value>& value) {
  if (!value || value->kind() != Value::Kind::kObject) return nullptr;
  return value->asObject().vurnObject.get();
}

// A key reduced to what orders most keys without touching their text: the class (integers before
// strings), then the integer, or the first 16 bytes of the string read as one big-endian number.
// Byte order is the store's key order (UTF-16 order) unless a lead byte of EE or above is
// involved, so such prefixes, and ties, fall back to the full comparison.
using LoadKey = Keystore::LoadKey;

constexpr uint8_t kString = 1;
constexpr uint8_t kPlain = 2;  // no byte of EE or above in the prefix
constexpr uint8_t kWhole = 4;  // the prefix is the whole key
constexpr uint8_t kDeleted = 8;
constexpr uint8_t kObject = 16;  // the value is a VurnObject, which the index binds

// Whether a byte of the word is EE or above: in the complement, whether one is below 12.
bool hasByteFromEE(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  const uint64_t complement = ~word;
  return ((complement - kOnes * 0x12) & ~complement & (kOnes * 0x80)) != 0;
}

LoadKey loadKeyOf(IndexableSkipList::Node* node, uint32_t index) {
  const Frame& frame = node->frame;
  LoadKey load{0, 0, node, index, 0};
  if (frame.deleted) load.flags |= kDeleted;
  if (objectOf(frame.value) != nullptr) load.flags |= kObject;
  if (!frame.key.isString()) {
    load.hi = static_cast<uint64_t>(frame.key.asInt()) ^ (uint64_t{1} << 63);
    return load;
  }
  const std::string& text = frame.key.asString();
  uint8_t prefix[16] = {};
  std::memcpy(prefix, text.data(), std::min<size_t>(text.size(), 16));
  uint64_t hi;
  uint64_t lo;
  std::memcpy(&hi, prefix, 8);
  std::memcpy(&lo, prefix + 8, 8);
  const bool plain = !hasByteFromEE(hi) && !hasByteFromEE(lo);
  load.flags |= kString | (plain ? kPlain : 0) | (plain && text.size() <= 16 ? kWhole : 0);
  if constexpr (std::endian::native == std::endian::little) {
    hi = __builtin_bswap64(hi);
    lo = __builtin_bswap64(lo);
  }
  load.hi = hi;
  load.lo = lo;
  return load;
}

// -1, 0 or 1 as Key::compareKeys, without the tie on file order.
int compareLoadKeys(const LoadKey& a, const LoadKey& b) {
  const bool aString = (a.flags & kString) != 0;
  if (aString != ((b.flags & kString) != 0)) return aString ? 1 : -1;
  const bool prefixDiffers = a.hi != b.hi || a.lo != b.lo;
  if (!aString || (prefixDiffers && (a.flags & b.flags & kPlain) != 0)) {
    if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
    return 0;
  }
  if (!prefixDiffers && (a.flags & b.flags & kWhole) != 0) {
    // Equal padded prefixes: the shorter key is the smaller.
    const size_t la = a.node->frame.key.asString().size();
    const size_t lb = b.node->frame.key.asString().size();
    return la == lb ? 0 : (la < lb ? -1 : 1);
  }
  return Key::compareKeys(a.node->frame.key, b.node->frame.key);
}

}  // namespace

Keystore::Keystore(BoxBase* box) : box_(box) {}

Keystore::~Keystore() { release(); }

void Keystore::release() {
  list_.clear([this](const Frame& frame) {
    // Objects must not point at a box that is gone.
    if (VurnObject* object = objectOf(frame.value); object != nullptr && object->box() == box_) {
      object->dispose();
    }
  });
  transactions_.clear();
  deletedEntries_ = 0;
}

void Keystore::emit(const Key& key, const std::optional<Value>& value) {
  if (closed_ || changes_.empty()) return;
  changes_.emit(BoxEvent{key, value});
}

std::optional<Frame> Keystore::insert(Frame frame, bool notify, bool lazy) {
  std::optional<Frame> result;
  VurnObject* stored = nullptr;
  if (frame.deleted) {
    result = list_.remove(frame.key);
  } else {
    stored = objectOf(frame.value);
    if (stored != nullptr && stored->box() != nullptr) {
      if (stored->box() != box_) {
        throw VurnError(
            "The same instance of an VurnObject cannot be stored in two different boxes.");
      }
      if (!(*stored->key() == frame.key)) {
        throw VurnError(
            "The same instance of an VurnObject cannot be stored with two different "
            "keys (\"" +
            stored->key()->toString() + "\" and \"" + frame.key.toString() + "\").");
      }
    }
    if (stored != nullptr) stored->bind(box_, frame.key);
    const bool announce = notify && !closed_ && !changes_.empty();
    std::optional<BoxEvent> event;
    if (announce) event = BoxEvent{frame.key, frame.value};
    result = list_.insert(lazy ? frame.toLazy() : std::move(frame));
    if (result) {
      ++deletedEntries_;
      VurnObject* old = objectOf(result->value);
      if (old != nullptr && old != stored) old->dispose();
    }
    if (event) changes_.emit(*event);
    return result;
  }
  if (result) {
    ++deletedEntries_;
    if (VurnObject* old = objectOf(result->value)) old->dispose();
    if (notify) emit(frame.key, std::nullopt);
  }
  return result;
}

Keystore::Loader::~Loader() {
  if (last_ != nullptr) IndexableSkipList::freeNode(last_);
  for (const LoadKey& key : keys_) IndexableSkipList::freeNode(key.node);
}

Frame& Keystore::Loader::add() {
  if (last_ != nullptr) dropLast();
  last_ = nodes_.make();
  return last_->frame;
}

void Keystore::Loader::keepLast() {
  const LoadKey& key = keys_.emplace_back(loadKeyOf(last_, static_cast<uint32_t>(keys_.size())));
  allFlags_ &= key.flags;
  anyFlags_ |= key.flags;
  last_ = nullptr;
}

void Keystore::Loader::dropLast() { IndexableSkipList::freeNode(std::exchange(last_, nullptr)); }

void Keystore::load(std::vector<Frame> frames) {
  Loader loader(*this);
  loader.reserve(frames.size());
  for (Frame& frame : frames) {
    loader.add() = std::move(frame);
    loader.keepLast();
  }
  load(loader);
}

void Keystore::load(Loader& loader) {
  // Taken from the loader: from here on every node is either freed or linked exactly once.
  std::vector<LoadKey> order = std::move(loader.keys_);
  loader.keys_.clear();
  if (list_.length() > 0 || order.size() > UINT32_MAX) {
    for (size_t i = 0; i < order.size(); ++i) {
      Frame frame = std::move(order[i].node->frame);
      IndexableSkipList::freeNode(order[i].node);
      try {
        insert(std::move(frame), false);
      } catch (...) {
        for (size_t j = i + 1; j < order.size(); ++j) IndexableSkipList::freeNode(order[j].node);
        throw;
      }
    }
    return;
  }
  const bool allPlain = (loader.allFlags_ & kPlain) != 0;
  const bool objects = (loader.anyFlags_ & kObject) != 0;
  const auto fullOrder = [](const LoadKey& a, const LoadKey& b) {
    const int c = compareLoadKeys(a, b);
    return c != 0 ? c < 0 : a.index < b.index;
  };
  if (allPlain) {
    // Prefix order is key order here except among keys that share their whole prefix: sort by
    // the numbers alone, then put each run of shared prefixes in full order. A merge sort: file
    // orders such as "record-0", "record-1", ... drive a quicksort to its worst case.
    std::stable_sort(order.begin(), order.end(), [](const LoadKey& a, const LoadKey& b) {
      const bool aString = (a.flags & kString) != 0;
      if (aString != ((b.flags & kString) != 0)) return !aString;
      if (a.hi != b.hi) return a.hi < b.hi;
      if (a.lo != b.lo) return a.lo < b.lo;
      return a.index < b.index;
    });
    for (size_t start = 0; start < order.size();) {
      size_t end = start + 1;
      while (end < order.size() && ((order[end].flags ^ order[start].flags) & kString) == 0 &&
             order[end].hi == order[start].hi && order[end].lo == order[start].lo) {
        ++end;
      }
      if (end - start > 1 && (order[start].flags & kString) != 0) {
        std::stable_sort(order.begin() + static_cast<ptrdiff_t>(start),
                         order.begin() + static_cast<ptrdiff_t>(end), fullOrder);
      }
      start = end;
    }
  } else {
    std::sort(order.begin(), order.end(), fullOrder);
  }

  // Per key, replay its frames in file order: every frame that finds the key present makes one
  // entry obsolete, and the last frame decides whether the key stays. The winners move to the
  // front of the list; the other frames go now.
  size_t kept = 0;
  for (size_t start = 0; start < order.size();) {
    size_t end = start + 1;
    while (end < order.size() && compareLoadKeys(order[start], order[end]) == 0) ++end;
    bool present = false;
    for (size_t i = start; i < end; ++i) {
      if (present) ++deletedEntries_;
      present = (order[i].flags & kDeleted) == 0;
    }
    for (size_t i = start; i + 1 < end; ++i) IndexableSkipList::freeNode(order[i].node);
    if (present) {
      order[kept++] = order[end - 1];
    } else {
      IndexableSkipList::freeNode(order[end - 1].node);
    }
    start = end;
  }

  list_.assignSorted(kept, [&](size_t i) {
    // The nodes come in key order, not in memory order: fetch ahead what linking touches,
    // the level and the first links, which lie after the frame.
    constexpr size_t kAhead = 12;
    if (i + kAhead < kept) {
      IndexableSkipList::Node* ahead = order[i + kAhead].node;
      __builtin_prefetch(&ahead->levels, 1);
      __builtin_prefetch(ahead->next() + 1, 1);
    }
    return order[i].node;
  });
  if (objects) {
    for (size_t i = 0; i < kept; ++i) {
      Frame& frame = order[i].node->frame;
      if (VurnObject* object = objectOf(frame.value)) object->bind(box_, frame.key);
    }
  }
}

bool Keystore::beginTransaction(std::vector<Frame> frames) {
  KeyTransaction transaction;
  std::set<Key> seen;
  try {
    for (Frame& frame : frames) {
      const Key key = frame.key;
      if (!frame.deleted) transaction.added.push_back(key);
      std::optional<Frame> displaced = insert(std::move(frame));
      // Only what stood there before the batch is undo information, not the batch's own frames.
      if (seen.insert(key).second && displaced) {
        transaction.displaced.emplace(key, std::move(*displaced));
      }
    }
  } catch (...) {
    // Nothing of this batch reaches the file, so none of it may stay in the index.
    cancel(std::move(transaction), false);
    throw;
  }
  if (transaction.added.empty() && transaction.displaced.empty()) return false;
  transactions_.push_back(std::move(transaction));
  return true;
}

void Keystore::commitTransaction() {
  if (!transactions_.empty()) transactions_.pop_front();
}

void Keystore::cancelTransaction() {
  if (transactions_.empty()) return;
  KeyTransaction transaction = std::move(transactions_.front());
  transactions_.pop_front();
  cancel(std::move(transaction), true);
}

void Keystore::restore(Frame frame) {
  const Key key = frame.key;
  std::optional<Value> value = frame.value;
  list_.insert(std::move(frame));
  emit(key, value);
}

// With onlyLater, the queue holds the batches after the cancelled one; otherwise the cancelled
// batch was never queued and every queued batch is older, so its state is what we restore.
void Keystore::cancel(KeyTransaction transaction, bool onlyLater) {
  for (auto& [key, frame] : transaction.displaced) {
    bool handed = false;
    if (onlyLater) {
      for (auto& later : transactions_) {
        const bool touches =
            later.displaced.contains(key) ||
            std::find(later.added.begin(), later.added.end(), key) != later.added.end();
        if (touches) {
          later.displaced.insert_or_assign(key, std::move(frame));
          handed = true;
          break;
        }
      }
    }
    if (!handed) restore(std::move(frame));
  }
  for (const Key& key : transaction.added) {
    const bool displacedToo = transaction.displaced.contains(key);
    bool touched = false;
    if (onlyLater) {
      for (auto& later : transactions_) {
        if (auto it = later.displaced.find(key); it != later.displaced.end()) {
          if (!displacedToo) later.displaced.erase(it);
          touched = true;
          break;
        }
        if (std::find(later.added.begin(), later.added.end(), key) != later.added.end()) {
          touched = true;
          break;
        }
      }
    }
    if (!touched && !displacedToo && list_.remove(key)) emit(key, std::nullopt);
  }
}

size_t Keystore::clear() {
  std::vector<Frame> taken;
  taken.reserve(list_.length());
  for (auto it = list_.begin(); it != list_.end(); ++it) taken.push_back(std::move(it.frame()));
  list_.clear();
  for (const Frame& frame : taken) {
    if (VurnObject* object = objectOf(frame.value)) object->dispose();
    emit(frame.key, std::nullopt);
  }
  deletedEntries_ = 0;
  return taken.size();
}

const Frame* Keystore::get(const Key& key) const {
  auto* node = list_.get(key);
  return node != nullptr ? &node->frame : nullptr;
}

Frame* Keystore::getMutable(const Key& key) {
  auto* node = list_.get(key);
  return node != nullptr ? &node->frame : nullptr;
}

std::vector<Key> Keystore::getKeys() const {
  std::vector<Key> keys;
  keys.reserve(list_.length());
  for (const Frame& frame : list_) keys.push_back(frame.key);
  return keys;
}

sigc::connection Keystore::watch(std::function<void(const BoxEvent&)> listener) {
  return changes_.connect(std::move(listener));
}

void Keystore::close() {
  closed_ = true;
  changes_.clear();
}

}  // namespace quorvel::vurn
