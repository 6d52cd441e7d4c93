#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <variant>
#include <vector>

#include "app/common/time/date_time.h"

namespace quorvel::vurn {

class VurnObject;
class VurnList;
class Value;
struct MapEntry;

// How deeply tagged values may nest (a list in a list counts two). The writer refuses deeper
// values; the reader takes a frame that holds one as bad, so no file can exhaust the stack.
inline constexpr int kMaxValueDepth = 512;

// Demangled name of a C++ type, as error messages show it.
std::string typeNameOf(const std::type_info& type);
std::string typeNameOf(std::type_index type);

// A value of a type that has no built-in kind and is written by a registered adapter (records,
// enums, date-times). Held with shared ownership: a record put into a box and the record read from
// it are the same object, so boxed records keep their box and key (see VurnObject).
struct ObjectRef {
  std::type_index type;
  std::shared_ptr<void> ptr;
  // Set when the type derives from VurnObject; the key index binds such objects to their box.
  std::shared_ptr<VurnObject> vurnObject;
  // Value equality for types with operator==, identity for the others (records).
  bool (*equals)(const void* a, const void* b);

  friend bool operator==(const ObjectRef& a, const ObjectRef& b) {
    return a.type == b.type && (a.ptr == b.ptr || a.equals(a.ptr.get(), b.ptr.get()));
  }
};

// One stored value: null, a number, a boolean, a string, a byte or typed list, a list or map of
// values, an object-reference list, or an object written through a registered adapter.
//
// The kind follows the C++ type, as the declared element type decides in the file format:
// a Bytes value is a byte list (type byte 5), an IntList an integer list (6), and a List holding
// strings is a generic list (10) with one tagged string per element.
//
// Records are plain C++ structs held by std::shared_ptr; wrap one with Value::object(ptr) (or
// Value::of(value) for small value types such as enums) and read it back with as<T>(). Boxed
// records derive from VurnObject.
class Value {
 public:
  using Bytes = std::vector<uint8_t>;
  using IntList = std::vector<int64_t>;
  using DoubleList = std::vector<double>;
  using BoolList = std::vector<bool>;
  using StringList = std::vector<std::string>;
  using List = std::vector<Value>;
  using Map = std::vector<MapEntry>;  // in insertion order; held shared, never changed

  // The numbering matches the type bytes 0 to 12 of the file format.
  enum class Kind : uint8_t {
    kNull,
    kInt,
    kDouble,
    kBool,
    kString,
    kBytes,
    kIntList,
    kDoubleList,
    kBoolList,
    kStringList,
    kList,
    kMap,
    kVurnList,
    kObject,
  };

  Value() = default;
  Value(const Value&) = default;
  Value(Value&&) noexcept = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) noexcept = default;
  // Takes nested lists and maps apart one level at a time: a value nested far too deeply to be
  // stored must still be destroyed without exhausting the stack.
  ~Value() {
    if (holdsNested()) releaseNested();
  }
  Value(std::nullptr_t) {}
  template <typename T>
  requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)Value(T value)
      : data_(static_cast<int64_t>(value)) {}
  Value(double value) : data_(value) {}
  Value(bool value) : data_(value) {}
  Value(std::string value) : data_(std::move(value)) {}
  Value(std::string_view value) : data_(std::string(value)) {}
  Value(const char* value) : data_(std::string(value)) {}
  // Any other pointer would silently become a boolean; wrap objects with Value::object.
  template <typename T>
  Value(T*) = delete;
  Value(Bytes value) : data_(std::move(value)) {}
  Value(IntList value) : data_(std::move(value)) {}
  Value(DoubleList value) : data_(std::move(value)) {}
  Value(BoolList value) : data_(std::move(value)) {}
  Value(StringList value) : data_(std::move(value)) {}
  Value(List value) : data_(std::move(value)) {}
  Value(Map value);
  // A null list is the null value.
  Value(std::shared_ptr<VurnList> value) {
    if (value) data_ = std::move(value);
  }
  Value(ObjectRef value) : data_(std::move(value)) {}
  // A date-time is written by the built-in adapter of type byte 18.
  Value(const DateTime& value);
  // An absent optional is the null value (nullable fields of records).
  template <typename T>
  Value(const std::optional<T>& value) : Value(value ? Value(*value) : Value()) {}

  // An object of type T, shared; T needs a registered adapter to be stored.
  template <typename T>
  static Value object(std::shared_ptr<T> ptr);
  // A copy of a small value (an enum, a nested value type) as an object of type T.
  template <typename T>
  static Value of(T value) {
    return object(std::make_shared<T>(std::move(value)));
  }

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool isNull() const { return kind() == Kind::kNull; }

  // Typed access; each throws std::bad_variant_access on another kind.
  int64_t asInt() const { return std::get<int64_t>(data_); }
  double asDouble() const { return std::get<double>(data_); }
  bool asBool() const { return std::get<bool>(data_); }
  const std::string& asString() const { return std::get<std::string>(data_); }
  const Bytes& asBytes() const { return std::get<Bytes>(data_); }
  const IntList& asIntList() const { return std::get<IntList>(data_); }
  const DoubleList& asDoubleList() const { return std::get<DoubleList>(data_); }
  const BoolList& asBoolList() const { return std::get<BoolList>(data_); }
  const StringList& asStringList() const { return std::get<StringList>(data_); }
  const List& asList() const { return std::get<List>(data_); }
  const Map& asMap() const { return *std::get<std::shared_ptr<const Map>>(data_); }
  const std::shared_ptr<VurnList>& asVurnList() const {
    return std::get<std::shared_ptr<VurnList>>(data_);
  }
  const ObjectRef& asObject() const { return std::get<ObjectRef>(data_); }

  // The object as T: its exact type, or a subtype when T derives from VurnObject; else null.
  // Read-only: the object may be the one a box's index holds, shared with every reader.
  template <typename T>
  std::shared_ptr<const T> as() const;

  // The runtime type name of the value, as the writer's error message shows it.
  std::string typeName() const;

  friend bool operator==(const Value& a, const Value& b);

 private:
  bool holdsNested() const {
    const Kind k = kind();
    return (k == Kind::kList && !std::get<List>(data_).empty()) || k == Kind::kMap;
  }
  void releaseNested() noexcept;

  std::variant<std::monostate, int64_t, double, bool, std::string, Bytes, IntList, DoubleList,
               BoolList, StringList, List, std::shared_ptr<const Map>, std::shared_ptr<VurnList>,
               ObjectRef>
      data_;
};

struct MapEntry {
  Value key;
  Value value;
  friend bool operator==(const MapEntry&, const MapEntry&) = default;
};

// Made mutable and held read-only, so that the destructor may take a map it alone holds apart.
inline Value::Value(Map value)
    : data_(std::shared_ptr<const Map>(std::make_shared<Map>(std::move(value)))) {}
inline bool operator==(const Value& a, const Value& b) {
  if (a.kind() == Value::Kind::kMap && b.kind() == Value::Kind::kMap) {
    return a.asMap() == b.asMap();
  }
  return a.data_ == b.data_;
}

// Marker base of every record stored at the top level of a box; defined in object/vurn_object.h.
class VurnObject;

namespace detail {
template <typename T>
bool objectEquals(const void* a, const void* b) {
  if constexpr (std::equality_comparable<T> && !std::is_base_of_v<VurnObject, T>) {
    return *static_cast<const T*>(a) == *static_cast<const T*>(b);
  } else {
    return a == b;
  }
}
}  // namespace detail

template <typename T>
Value Value::object(std::shared_ptr<T> ptr) {
  using U = std::remove_const_t<T>;
  ObjectRef ref{typeid(U), std::const_pointer_cast<U>(ptr), nullptr, &detail::objectEquals<U>};
  if constexpr (std::is_base_of_v<VurnObject, U>) {
    ref.vurnObject = std::static_pointer_cast<VurnObject>(std::const_pointer_cast<U>(ptr));
  }
  if (!ptr) return Value();
  return Value(std::move(ref));
}

template <typename T>
std::shared_ptr<const T> Value::as() const {
  const auto* ref = std::get_if<ObjectRef>(&data_);
  if (ref == nullptr) return nullptr;
  if (ref->type == typeid(T)) return std::static_pointer_cast<T>(ref->ptr);
  if constexpr (std::is_base_of_v<VurnObject, T>) {
    if (ref->vurnObject) return std::dynamic_pointer_cast<T>(ref->vurnObject);
  }
  return nullptr;
}

}  // namespace quorvel::vurn
