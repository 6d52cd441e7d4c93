#pragma once

#include <memory>

#include "app/vurn/binary/value.h"
#include "app/vurn/registry/type_adapter.h"

namespace quorvel::vurn {

// A registered adapter with its internal type id (the type byte of its values).
struct ResolvedAdapter {
  std::shared_ptr<const TypeAdapterBase> adapter;
  int typeId = 0;
};

// Finds adapters for the binary writer (by value) and reader (by type byte).
class TypeRegistry {
 public:
  virtual ~TypeRegistry() = default;

  // The adapter that writes the object: the first registered for its exact type, else the
  // first whose type it belongs to; null when none.
  virtual const ResolvedAdapter* findAdapterForValue(const Value& value) const = 0;
  // The adapter under the internal type id; null when none.
  virtual const ResolvedAdapter* findAdapterForTypeId(int typeId) const = 0;
  // Throws VurnError "TypeId <id> not allowed." outside 0 to 223.
  virtual bool isAdapterRegistered(int typeId) const = 0;
};

}  // namespace quorvel::vurn
