#pragma once

#include <optional>

namespace quorvel {

// The copy rule of a nullable field: none when its clearing flag is set, else the given value,
// else the old one.
template <typename T>
std::optional<T> clearedOrGiven(bool clear, const std::optional<T>& given,
                                const std::optional<T>& old) {
  if (clear) return std::nullopt;
  return given ? given : old;
}

}  // namespace quorvel
