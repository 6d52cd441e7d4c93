/*
 * Keeps adapters in registration order and finds them by value or by type byte. Registration
 * changes adapters_ and then rebuilds both indexes, which hold positions in that vector, so
 * lookups never see a stale position.
 */
#include "app/vurn/registry/type_registry_impl.h"

#include <iostream>

#include "app/vurn/util/vurn_error.h"

namespace quorvel::vurn {
namespace {

void checkUserTypeId(int typeId) {
  if (typeId < 0 || typeId > TypeRegistryImpl::kMaxUserTypeId) {
    throw VurnError("TypeId " + std::to_string(typeId) + " not allowed.");
  }
}

}  // namespace

void TypeRegistryImpl::registerResolved(std::shared_ptr<const TypeAdapterBase> adapter,
                                        bool internal, bool rootType) {
  if (rootType) {
    std::cout << "Registering type adapters for dynamic type is must be avoided, otherwise all the "
                 "write requests to Vurn will be handled by given adapter. Please explicitly "
                 "provide adapter type on registerAdapter method to avoid this kind of issues. For "
                 "example if you want to register MyTypeAdapter for MyType class you can call like "
                 "this: registerAdapter<MyType>(MyTypeAdapter())"
              << std::endl;
  }
  const int typeId = adapter->typeId();
  int internalId = typeId;
  if (!internal) {
    checkUserTypeId(typeId);
    internalId = typeId + kUserTypeOffset;
    // User id 8 becomes 40 and the highest, 223, becomes 255, which still fits the type byte. An
    // internal adapter already under 40 blocks user id 8 as well.
    if (findAdapterForTypeId(internalId) != nullptr) {
      throw VurnError("There is already a TypeAdapter for typeId " + std::to_string(typeId) + ".");
    }
  }
  // Only an internal registration can match here, since a taken user id has thrown above. The new
  // adapter takes over the old one's place in the order.
  for (auto& resolved : adapters_) {
    if (resolved.typeId == internalId) {
      resolved.adapter = std::move(adapter);
      rebuildExactIndex();
      return;
    }
  }
  adapters_.push_back(ResolvedAdapter{std::move(adapter), internalId});
  rebuildExactIndex();
}

void TypeRegistryImpl::rebuildExactIndex() {
  exact_.clear();
  byTypeId_ = filledIndex();
  for (size_t i = 0; i < adapters_.size(); ++i) {
    // emplace keeps an existing entry, so the first adapter registered for a type wins.
    exact_.emplace(adapters_[i].adapter->valueType(), i);
    if (adapters_[i].typeId >= 0 && adapters_[i].typeId < 256) {
      byTypeId_[adapters_[i].typeId] = static_cast<int>(i);
    }
  }
}

const ResolvedAdapter* TypeRegistryImpl::findAdapterForValue(const Value& value) const {
  if (value.kind() != Value::Kind::kObject) return nullptr;
  const ObjectRef& object = value.asObject();
  if (auto it = exact_.find(object.type); it != exact_.end()) return &adapters_[it->second];
  // No exact match, so the first adapter that accepts the object as a subtype is used; a base type
  // registered before a nearer one wins.
  for (const auto& resolved : adapters_) {
    if (resolved.adapter->isInstance(object)) return &resolved;
  }
  return nullptr;
}

// The result points into adapters_ and holds only until the next registration, which may move the
// vector's storage.
const ResolvedAdapter* TypeRegistryImpl::findAdapterForTypeId(int typeId) const {
  if (typeId < 0 || typeId >= 256 || byTypeId_[typeId] < 0) return nullptr;
  return &adapters_[byTypeId_[typeId]];
}

bool TypeRegistryImpl::isAdapterRegistered(int typeId) const {
  checkUserTypeId(typeId);
  return findAdapterForTypeId(typeId + kUserTypeOffset) != nullptr;
}

}  // namespace quorvel::vurn
