/*
 * Keeps frames in key order in a skip list. Searches start at the highest level in use and drop
 * one level once the next key is no longer smaller, so lookup, insertion and removal share the
 * same descent. The head's links and the links behind a node are both plain arrays indexed by
 * level, which lets one pointer step through either. A node owns its allocation or sits in a
 * counted block, and freeNode tells the two apart by the block pointer.
 */
#include "app/vurn/box/indexable_skip_list.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>
#include <random>
#include <utility>

namespace quorvel::vurn {

IndexableSkipList::IndexableSkipList() {
  std::random_device device;
  // Xorshift maps zero to zero, so the low bit is forced on to keep the state moving.
  random_ = (uint64_t{device()} << 32 | device()) | 1;
}

IndexableSkipList::~IndexableSkipList() { clear(); }

namespace {

// Blocks stay below the allocator's threshold for mapping memory of their own, so a box
// opened again reuses the heap instead of faulting in fresh pages.
constexpr size_t kBlockBytes = 60 * 1024;

size_t nodeBytes(int levels) {
  using Node = IndexableSkipList::Node;
  // The links start at the first byte after the node, so that address must be aligned for a
  // pointer.
  static_assert(sizeof(Node) % alignof(Node*) == 0 && alignof(Node) >= alignof(Node*));
  return sizeof(Node) + sizeof(Node*) * static_cast<size_t>(levels);
}

// The links of a new node, all empty.
IndexableSkipList::Node* linkless(IndexableSkipList::Node* node) {
  std::fill_n(node->next(), node->levels, nullptr);
  return node;
}

void releaseBlock(IndexableSkipList::Block* block) {
  if (--block->live == 0) ::operator delete(block);
}

}  // namespace

IndexableSkipList::Node* IndexableSkipList::makeNode(Frame&& frame, int levels) {
  return linkless(new (::operator new(nodeBytes(levels))) Node{std::move(frame), levels, nullptr});
}

void IndexableSkipList::freeNode(Node* node) {
  // Read first, because the destructor ends the node's lifetime.
  Block* block = node->block;
  node->~Node();
  if (block == nullptr) {
    ::operator delete(node);
  } else {
    releaseBlock(block);
  }
}

IndexableSkipList::NodeMaker::~NodeMaker() {
  if (filling_ != nullptr) releaseBlock(filling_);
}

IndexableSkipList::Node* IndexableSkipList::NodeMaker::make() {
  static_assert(sizeof(Block) % alignof(Node) == 0);
  const int levels = list_.randomLevel() + 1;
  const size_t bytes = nodeBytes(levels);
  if (filling_ == nullptr || used_ + bytes > kBlockBytes) {
    // The count starts at 1 for the maker itself, so freeing every node made so far cannot release
    // a block still being filled. Allocating before the old block is let go leaves the maker
    // unchanged if this throws.
    Block* block = new (::operator new(kBlockBytes)) Block{1};
    if (filling_ != nullptr) releaseBlock(filling_);
    filling_ = block;
    used_ = sizeof(Block);
  }
  // Default-initialised: value-initialising would zero the frame first.
  Node* node = new (reinterpret_cast<char*>(filling_) + used_) Node;
  node->levels = levels;
  node->block = filling_;
  linkless(node);
  used_ += bytes;
  ++filling_->live;
  return node;
}

int IndexableSkipList::randomLevel() {
  // xorshift64: levels need no better randomness than this, and it costs a few instructions.
  random_ ^= random_ << 13;
  random_ ^= random_ >> 7;
  random_ ^= random_ << 17;
  // A fair coin per level: the number of trailing tails, 12 levels at most.
  const int level = std::countr_zero(random_ | (uint64_t{1} << (kMaxHeight - 1)));
  // The bit set at position 11 caps the count: a state ending in binary 1000 gives level 3, and
  // one whose low 12 bits are all zero gives 11.
  return level;
}

IndexableSkipList::Node* IndexableSkipList::get(const Key& key) const {
  Node* const* links = head_.data();
  for (int level = height_ - 1; level >= 0; --level) {
    while (links[level] != nullptr && Key::compareKeys(links[level]->key(), key) < 0) {
      links = links[level]->next();
    }
  }
  // The walk ends just before the first key not below the wanted one, so only this node can match.
  Node* candidate = links[0];
  return candidate != nullptr && candidate->key() == key ? candidate : nullptr;
}

std::optional<Frame> IndexableSkipList::insert(Frame frame) {
  // One walk finds both the node, if present, and the links to splice into.
  std::array<Node**, kMaxHeight> update{};
  Node** links = head_.data();
  for (int level = height_ - 1; level >= 0; --level) {
    while (links[level] != nullptr && Key::compareKeys(links[level]->key(), frame.key) < 0) {
      links = links[level]->next();
    }
    update[level] = links;
  }
  if (Node* existing = links[0]; existing != nullptr && existing->key() == frame.key) {
    // The node keeps its links and level; only its frame changes, so length_ stays as it is.
    std::optional<Frame> old(std::move(existing->frame));
    existing->frame = std::move(frame);
    return old;
  }
  int top = randomLevel();
  if (top >= height_) {
    // The list grows by one level at most: with height_ 3, a drawn level of 7 becomes 3 and
    // height_ becomes 4.
    top = std::min(height_, kMaxHeight - 1);
    if (height_ < kMaxHeight) {
      update[height_] = head_.data();
      ++height_;
    }
  }
  Node* node = makeNode(std::move(frame), top + 1);
  for (int level = 0; level <= top; ++level) {
    node->next()[level] = update[level][level];
    update[level][level] = node;
  }
  ++length_;
  return std::nullopt;
}

std::optional<Frame> IndexableSkipList::remove(const Key& key) {
  Node* node = get(key);
  if (node == nullptr) return std::nullopt;
  Node** links = head_.data();
  for (int level = height_ - 1; level >= 0; --level) {
    while (links[level] != nullptr && links[level] != node &&
           Key::compareKeys(links[level]->key(), key) < 0) {
      links = links[level]->next();
    }
    // A node has links only below its own level count, so that is checked before its link is read.
    if (level < node->levels && links[level] == node) links[level] = node->next()[level];
  }
  while (height_ > 1 && head_[height_ - 1] == nullptr) --height_;
  --length_;
  std::optional<Frame> removed(std::move(node->frame));
  freeNode(node);
  return removed;
}

void IndexableSkipList::clear() {
  clear([](Frame&) {});
}

void IndexableSkipList::reset() {
  // Frees nothing: the nodes must already be gone.
  head_.fill(nullptr);
  height_ = 1;
  length_ = 0;
}

}  // namespace quorvel::vurn
