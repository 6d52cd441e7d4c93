#include "app/vurn/binary/value.h"

#include <cxxabi.h>

#include <cstdlib>

#include "app/vurn/object/vurn_list.h"

namespace quorvel::vurn {

std::string typeNameOf(std::type_index type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
  std::free(demangled);
  return name;
}

std::string typeNameOf(const std::type_info& type) { return typeNameOf(std::type_index(type)); }

Value::Value(const DateTime& value) : Value(Value::of(value)) {}

void Value::releaseNested() noexcept {
  // Children that nest themselves move out to a list and are taken apart there, in a loop, so
  // each destructor below frees one level only.
  std::vector<Value> pending;
  const auto takeNestedChildren = [&pending](Value& value) {
    if (auto* list = std::get_if<List>(&value.data_)) {
      for (Value& element : *list) {
        if (element.holdsNested()) pending.push_back(std::move(element));
      }
    } else if (auto* map = std::get_if<std::shared_ptr<const Map>>(&value.data_)) {
      if (*map == nullptr || map->use_count() != 1) return;  // others still read it
      // Made as a mutable Map (see the Map constructor); this value is its only holder.
      for (MapEntry& entry : const_cast<Map&>(**map)) {
        if (entry.key.holdsNested()) pending.push_back(std::move(entry.key));
        if (entry.value.holdsNested()) pending.push_back(std::move(entry.value));
      }
    }
  };
  takeNestedChildren(*this);
  while (!pending.empty()) {
    Value next = std::move(pending.back());
    pending.pop_back();
    takeNestedChildren(next);
  }
}

std::string Value::typeName() const {
  switch (kind()) {
    case Kind::kNull:
      return "Null";
    case Kind::kInt:
      return "int";
    case Kind::kDouble:
      return "double";
    case Kind::kBool:
      return "bool";
    case Kind::kString:
      return "String";
    case Kind::kBytes:
      return "Uint8List";
    case Kind::kIntList:
      return "List<int>";
    case Kind::kDoubleList:
      return "List<double>";
    case Kind::kBoolList:
      return "List<bool>";
    case Kind::kStringList:
      return "List<String>";
    case Kind::kList:
      return "List";
    case Kind::kMap:
      return "Map";
    case Kind::kVurnList:
      return "VurnList";
    case Kind::kObject:
      return typeNameOf(asObject().type);
  }
  return "?";
}

}  // namespace quorvel::vurn
