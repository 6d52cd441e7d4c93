#pragma once

#include "app/models/box_descriptor.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

// A box whose values are T (void: any values), its keys and values in memory.
template <typename T>
constexpr BoxDescriptor boxOf(const char* name) {
  return {name, [](vurn::VurnImpl& store, const char* boxName) { store.openBox<T>(boxName); },
          [](vurn::VurnImpl& store, const char* boxName) { return store.readBox<T>(boxName); }};
}

// A box that keeps only its keys in memory.
template <typename T = void>
constexpr BoxDescriptor lazyBoxOf(const char* name) {
  return {name, [](vurn::VurnImpl& store, const char* boxName) { store.openLazyBox<T>(boxName); },
          [](vurn::VurnImpl& store, const char* boxName) { return store.readLazyBox<T>(boxName); }};
}

}  // namespace quorvel
