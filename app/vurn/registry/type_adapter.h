#pragma once

#include <memory>
#include <type_traits>
#include <typeindex>

#include "app/vurn/binary/value.h"
#include "app/vurn/util/vurn_error.h"

namespace quorvel::vurn {

class BinaryReader;
class BinaryWriter;
class VurnObject;

// Type-erased adapter as the registry keeps it.
class TypeAdapterBase {
 public:
  virtual ~TypeAdapterBase() = default;

  // The type id: 0 to 223 for a user adapter (stored as type byte id + 32).
  virtual int typeId() const = 0;
  virtual Value readValue(BinaryReader& reader) const = 0;
  virtual void writeValue(BinaryWriter& writer, const Value& value) const = 0;
  // The C++ type the adapter was registered for.
  virtual std::type_index valueType() const = 0;
  // Whether the object is of that type or, for VurnObject types, of a subtype of it.
  virtual bool isInstance(const ObjectRef& object) const = 0;
};

// Adapter of values of type T. An implementation gives typeId(), read() and write() and uses only
// writeByte/write of the writer and readByte/read of the reader, for example:
//
//   class NoteAdapter : public vurn::TypeAdapter<Note> {
//    public:
//     int typeId() const override { return 8; }
//     std::shared_ptr<Note> read(vurn::BinaryReader& reader) const override;
//     void write(vurn::BinaryWriter& writer, const Note& note) const override;
//   };
//   store.registerAdapter(std::make_shared<NoteAdapter>());
//
// read() returns a new value; a record is then stored and handed out as Value::object(ptr).
template <typename T>
class TypeAdapter : public TypeAdapterBase {
 public:
  using ValueType = T;

  virtual std::shared_ptr<T> read(BinaryReader& reader) const = 0;
  virtual void write(BinaryWriter& writer, const T& value) const = 0;

  Value readValue(BinaryReader& reader) const final { return Value::object(read(reader)); }
  void writeValue(BinaryWriter& writer, const Value& value) const final {
    auto object = value.as<T>();
    if (!object)
      throw VurnError("Adapter of " + typeNameOf(typeid(T)) + " got " + value.typeName());
    write(writer, *object);
  }
  std::type_index valueType() const final { return typeid(T); }
  bool isInstance(const ObjectRef& object) const final {
    if (object.type == typeid(T)) return true;
    if constexpr (std::is_base_of_v<VurnObject, T> && std::is_polymorphic_v<T>) {
      return object.vurnObject && dynamic_cast<const T*>(object.vurnObject.get()) != nullptr;
    }
    return false;
  }
};

}  // namespace quorvel::vurn
