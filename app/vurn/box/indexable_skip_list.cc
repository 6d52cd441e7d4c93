#include "app/vurn/box/indexable_skip_list.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>
#include <random>

namespace quorvel::vurn {

IndexableSkipList::IndexableSkipList() {
  std::random_device device;
  random_ = (uint64_t{device()} << 32 | device()) | 1;
}

IndexableSkipList::~IndexableSkipList() { clear(); }

IndexableSkipList::Node* IndexableSkipList::makeNode(Frame&& frame, int levels) {
  static_assert(alignof(Node) >= alignof(Node*));
  const size_t size = sizeof(Node) + sizeof(Node*) * static_cast<size_t>(levels);
  void* memory = ::operator new(size);
  Node* node = static_cast<Node*>(memory);
  new (&node->frame) Frame(std::move(frame));
  node->levels = levels;
  node->next = reinterpret_cast<Node**>(static_cast<char*>(memory) + sizeof(Node));
  for (int i = 0; i < levels; ++i) node->next[i] = nullptr;
  return node;
}

void IndexableSkipList::freeNode(Node* node) {
  node->frame.~Frame();
  ::operator delete(node);
}

int IndexableSkipList::randomLevel() {
  // xorshift64: levels need no better randomness than this, and it costs a few instructions.
  random_ ^= random_ << 13;
  random_ ^= random_ >> 7;
  random_ ^= random_ << 17;
  // A fair coin per level: the number of trailing tails, 12 levels at most.
  const int level = std::countr_zero(random_ | (uint64_t{1} << (kMaxHeight - 1)));
  return level;
}

IndexableSkipList::Node* IndexableSkipList::get(const Key& key) const {
  Node* const* links = head_.data();
  for (int level = height_ - 1; level >= 0; --level) {
    while (links[level] != nullptr && Key::compareKeys(links[level]->key(), key) < 0) {
      links = links[level]->next;
    }
  }
  Node* candidate = links[0];
  return candidate != nullptr && candidate->key() == key ? candidate : nullptr;
}

std::optional<Frame> IndexableSkipList::insert(Frame frame) {
  // One walk finds both the node, if present, and the links to splice into.
  std::array<Node**, kMaxHeight> update{};
  Node** links = head_.data();
  for (int level = height_ - 1; level >= 0; --level) {
    while (links[level] != nullptr && Key::compareKeys(links[level]->key(), frame.key) < 0) {
      links = links[level]->next;
    }
    update[level] = links;
  }
  if (Node* existing = links[0]; existing != nullptr && existing->key() == frame.key) {
    std::optional<Frame> old(std::move(existing->frame));
    existing->frame = std::move(frame);
    return old;
  }
  int top = randomLevel();
  if (top >= height_) {
    top = std::min(height_, kMaxHeight - 1);
    if (height_ < kMaxHeight) {
      update[height_] = head_.data();
      ++height_;
    }
  }
  Node* node = makeNode(std::move(frame), top + 1);
  for (int level = 0; level <= top; ++level) {
    node->next[level] = update[level][level];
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
      links = links[level]->next;
    }
    if (level < node->levels && links[level] == node) links[level] = node->next[level];
  }
  while (height_ > 1 && head_[height_ - 1] == nullptr) --height_;
  --length_;
  std::optional<Frame> removed(std::move(node->frame));
  freeNode(node);
  return removed;
}

void IndexableSkipList::assignSorted(size_t count, const std::function<Frame&()>& next) {
  clear();
  // The last node of each level so far; appending never needs a search.
  std::array<Node**, kMaxHeight> tails;
  tails.fill(head_.data());
  for (size_t i = 0; i < count; ++i) {
    const int top = randomLevel();
    Node* node = makeNode(std::move(next()), top + 1);
    for (int level = 0; level <= top; ++level) {
      tails[level][level] = node;
      tails[level] = node->next;
    }
    height_ = std::max(height_, top + 1);
    ++length_;
  }
}

void IndexableSkipList::clear() {
  Node* node = head_[0];
  while (node != nullptr) {
    Node* next = node->next[0];
    freeNode(node);
    node = next;
  }
  head_.fill(nullptr);
  height_ = 1;
  length_ = 0;
}

}  // namespace quorvel::vurn
