#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace quorvel {

// A drag of one entry within a shown order: `to` is the gap it is dropped in, counted before the
// entry is taken out (so a gap after the entry lands one place earlier). An index past the end
// changes nothing.
template <typename T>
void moveEntry(std::vector<T>& items, size_t from, size_t to) {
  if (from >= items.size()) return;
  T item = std::move(items[from]);
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(from));
  size_t target = from < to ? to - 1 : to;
  target = std::min(target, items.size());
  items.insert(items.begin() + static_cast<std::ptrdiff_t>(target), std::move(item));
}

}  // namespace quorvel
