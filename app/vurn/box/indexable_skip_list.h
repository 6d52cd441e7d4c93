#pragma once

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

  // The frames of a file read ahead of a bulk load, each already in a node of its own, packed
  // into blocks: one allocation per few hundred nodes instead of one each, and a load frees the
  // moves of every frame into its node. Nodes the list does not take are freed with the batch.
  class NodeBatch {
   public:
    explicit NodeBatch(IndexableSkipList& list) : list_(list) {}
    ~NodeBatch();
    NodeBatch(const NodeBatch&) = delete;
    NodeBatch& operator=(const NodeBatch&) = delete;

    // A new empty frame at the end.
    Frame& add();
    void removeLast();
    void reserve(size_t count) { nodes_.reserve(count); }
    size_t size() const { return nodes_.size(); }
    Frame& operator[](size_t i) { return nodes_[i]->frame; }
    const Frame& operator[](size_t i) const { return nodes_[i]->frame; }

   private:
    friend class IndexableSkipList;

    IndexableSkipList& list_;
    std::vector<Node*> nodes_;  // null once taken by the list
    Block* filling_ = nullptr;  // counts one more live node while nodes are added to it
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
  // Fills an empty list in one pass with the batch's frames at the indices `order`, which
  // must be in strictly ascending key order. The batch keeps the others.
  void assignSorted(NodeBatch& batch, const std::vector<uint32_t>& order);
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
  static void freeNode(Node* node);
  void reset();

  std::array<Node*, kMaxHeight> head_{};
  uint64_t random_ = 1;  // xorshift state, never 0
  int height_ = 1;
  size_t length_ = 0;
};

}  // namespace quorvel::vurn
