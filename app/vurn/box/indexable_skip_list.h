#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/vurn/binary/frame.h"
#include "app/vurn/util/key.h"

namespace quorvel::vurn {

// Ordered map from key to frame with expected logarithmic lookup, insert and delete. A node
// carries only as many links as its level.
class IndexableSkipList {
 public:
  static constexpr int kMaxHeight = 12;

  struct Node {
    Frame frame;
    int levels;
    Node** next;  // `levels` links, allocated right after the node

    const Key& key() const { return frame.key; }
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
  // Fills an empty list in one pass; `next` gives `count` frames to move from, in strictly
  // ascending key order.
  void assignSorted(size_t count, const std::function<Frame&()>& next);
  int height() const { return height_; }

  // Walks level 0 in key order; a view of the list as it is while it is walked.
  class Iterator {
   public:
    explicit Iterator(Node* node) : node_(node) {}
    const Frame& operator*() const { return node_->frame; }
    const Frame* operator->() const { return &node_->frame; }
    Frame& frame() const { return node_->frame; }
    Iterator& operator++() {
      node_ = node_->next[0];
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

  std::array<Node*, kMaxHeight> head_{};
  uint64_t random_ = 1;  // xorshift state, never 0
  int height_ = 1;
  size_t length_ = 0;
};

}  // namespace quorvel::vurn
