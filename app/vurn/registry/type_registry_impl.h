#pragma once

#include <array>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "app/vurn/registry/type_registry.h"

namespace quorvel::vurn {

// The registry of type adapters, in the order of registration.
class TypeRegistryImpl : public TypeRegistry {
 public:
  static constexpr int kMaxUserTypeId = 223;
  static constexpr int kUserTypeOffset = 32;

  // Registers a user adapter (type byte id + 32) or, with internal, one under its own id.
  // The adapter's ValueType is the type it is registered for.
  template <typename Adapter>
  void registerAdapter(std::shared_ptr<Adapter> adapter, bool internal = false) {
    using T = typename Adapter::ValueType;
    static_assert(std::is_base_of_v<TypeAdapter<T>, Adapter>);
    registerResolved(std::move(adapter), internal, std::is_same_v<T, VurnObject>);
  }

  const ResolvedAdapter* findAdapterForValue(const Value& value) const override;
  const ResolvedAdapter* findAdapterForTypeId(int typeId) const override;
  bool isAdapterRegistered(int typeId) const override;

 protected:
  void registerResolved(std::shared_ptr<const TypeAdapterBase> adapter, bool internal,
                        bool rootType);

 private:
  void rebuildExactIndex();

  std::vector<ResolvedAdapter> adapters_;  // registration order, one per internal type id
  // Exact C++ type to the first adapter registered for it: the fast path of findAdapterForValue.
  std::unordered_map<std::type_index, size_t> exact_;
  std::array<int, 256> byTypeId_ = filledIndex();

  static std::array<int, 256> filledIndex() {
    std::array<int, 256> index;
    index.fill(-1);
    return index;
  }
};

}  // namespace quorvel::vurn
