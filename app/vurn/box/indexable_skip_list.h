#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/vurn/binary/frame.h"
#include "app/vurn/util/key.h"

namespace quorvel::vurn {

// Ordered map from key to frame with expected logarithmic lookup, insert and delete. A node
// carries only as many links as its level.
class IndexableSkipList {
 public:
  static constexpr int kMaxHeight = 12;

  // A block of nodes made together by a bulk load; freed when its last node goes.
  struct Block {
    size_t live;
  };

  struct Node {
    Frame frame;
    int levels;
    Block* block;  // null when the node has an allocation of its own

    // `levels` links, stored right after the node.
    Node** next() { return reinterpret_cast<Node**>(this + 1); }
    const Key& key() const { return frame.key; }
  };

  // Makes the nodes of a bulk load (assignSorted) before their place is known, packed into
  // blocks: one allocation per few hundred nodes instead of one each. A file's frames are read
  // straight into them, never moved.
  class NodeMaker {
   public:
    explicit NodeMaker(IndexableSkipList& list) : list_(list) {}
    ~NodeMaker();
    NodeMaker(const NodeMaker&) = delete;
    NodeMaker& operator=(const NodeMaker&) = delete;

    // A node with an empty frame and a level of its own, in no list yet.
    Node* make();

   private:
    IndexableSkipList& list_;
    Block* filling_ = nullptr;  // counts one more live node while nodes are made in it
    size_t used_ = 0;
  };

  IndexableSkipList();
  ~IndexableSkipList();
  IndexableSkipList(const IndexableSkipList&) = delete;
  IndexableSkipList& operator=(const IndexableSkipList&) = delete;

  // The frame that stood under the key before, or none.
  std::optional<Frame> insert(Frame frame);
  // The frame removed, or none.
  std::optional<Frame> remove(const Key& key);
  Node* get(const Key& key) const;
  size_t length() const { return length_; }
  void clear();
  // Calls each(frame) for every entry in key order, freeing it right after: one walk.
  template <typename Each>
  void clear(Each&& each) {
    Node* node = head_[0];
    while (node != nullptr) {
      Node* next = node->next()[0];
      each(node->frame);
      freeNode(node);
      node = next;
    }
    reset();
  }
  // Fills an empty list in one pass with `count` nodes of a NodeMaker, nodeAt(i) being the
  // i-th in strictly ascending key order.
  template <typename NodeAt>
  void assignSorted(size_t count, NodeAt&& nodeAt) {
    clear();
    // The last node of each level so far; appending never needs a search.
    std::array<Node**, kMaxHeight> tails;
    tails.fill(head_.data());
    for (size_t i = 0; i < count; ++i) {
      Node* node = nodeAt(i);
      for (int level = 0; level < node->levels; ++level) {
        tails[level][level] = node;
        tails[level] = node->next();
      }
      height_ = std::max(height_, node->levels);
    }
    length_ = count;
  }
  // Frees a node that is in no list.
  static void freeNode(Node* node);
  int height() const { return height_; }

  // Walks level 0 in key order; a view of the list as it is while it is walked.
  class Iterator {
   public:
    explicit Iterator(Node* node) : node_(node) {}
    const Frame& operator*() const { return node_->frame; }
    const Frame* operator->() const { return &node_->frame; }
    Frame& frame() const { return node_->frame; }
    Iterator& operator++() {
      node_ = node_->next()[0];
      return *this;
    }
    bool operator==(const Iterator&) const = default;

   private:
    Node* node_;
  };
  Iterator begin() const { return Iterator(head_[0]); }
  Iterator end() const { return Iterator(nullptr); }

 private:
  int randomLevel();
  static Node* makeNode(Frame&& frame, int levels);
  void reset();

  std::array<Node*, kMaxHeight> head_{};
  uint64_t random_ = 1;  // xorshift state, never 0
  int height_ = 1;
  size_t length_ = 0;
};

}  // namespace quorvel::vurn
