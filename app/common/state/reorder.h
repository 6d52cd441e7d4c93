#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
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

// A row of a shown order dropped on another, by `idOf` of the entries: the (from, to) for
// moveEntry, where moving down lands after the target. None when either is not shown or both are
// the same.
template <typename T, typename IdOf, typename Id>
std::optional<std::pair<size_t, size_t>> rowDropMove(const std::vector<T>& items, IdOf idOf,
                                                      const Id& draggedId, const Id& targetId) {
  auto indexOf = [&](const Id& id) -> std::optional<size_t> {
    for (size_t i = 0; i < items.size(); ++i)
      if (idOf(items[i]) == id) return i;
    return std::nullopt;
  };
  const auto from = indexOf(draggedId);
  const auto target = indexOf(targetId);
  if (!from || !target || *from == *target) return std::nullopt;
  return std::pair{*from, *from < *target ? *target + 1 : *target};
}

// A card of a shown order dropped on another: the whole order with the dragged one taken out and
// put at the place the target had. None when either is not shown or both are the same.
template <typename T, typename IdOf, typename Id>
std::optional<std::vector<T>> cardDropOrder(const std::vector<T>& items, IdOf idOf,
                                            const Id& draggedId, const Id& targetId) {
  const auto move = rowDropMove(items, idOf, draggedId, targetId);
  if (!move) return std::nullopt;
  std::vector<T> order = items;
  T moving = std::move(order[move->first]);
  order.erase(order.begin() + static_cast<std::ptrdiff_t>(move->first));
  const size_t target = move->first < move->second ? move->second - 1 : move->second;
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(target), std::move(moving));
  return order;
}

}  // namespace quorvel
