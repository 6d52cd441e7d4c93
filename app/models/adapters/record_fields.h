#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/vurn/binary/binary_reader.h"
#include "app/vurn/binary/binary_writer.h"
#include "app/vurn/binary/value.h"
#include "app/vurn/registry/type_adapter.h"

namespace quorvel {

// A stored record value whose fields do not fit its type: a required field absent or null, a
// value of the wrong kind, a null where a default is required.
class RecordFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The field table of one stored record: a count byte, then pairs of an index byte and a tagged
// value. Later pairs replace earlier ones; unknown indexes are kept and ignored. Getters convert
// a value to the field's kind:
//   std::string, int64_t, double (whole numbers accepted), bool, DateTime,
//   std::vector<std::string>, std::vector<int64_t>, std::vector<DateTime>,
//   any adapter type T (enums, nested records) and std::vector<T> of it.
class RecordFields {
 public:
  // `typeName` outlives the fields (it is the field table's).
  RecordFields(vurn::BinaryReader& reader, std::string_view typeName);

  bool has(int index) const { return find(index) != nullptr; }
  [[noreturn]] void fail(int index, const std::string& what) const;

  // Present, not null and of the kind.
  template <typename T>
  T required(int index) const {
    const vurn::Value* value = find(index);
    if (value == nullptr || value->isNull()) fail(index, "is required");
    return convert<T>(index, *value);
  }
  // Absent or null: none.
  template <typename T>
  std::optional<T> nullable(int index) const {
    const vurn::Value* value = find(index);
    if (value == nullptr || value->isNull()) return std::nullopt;
    return convert<T>(index, *value);
  }
  // Absent: the fallback; a stored null fails.
  template <typename T>
  T orDefault(int index, T fallback) const {
    const vurn::Value* value = find(index);
    if (value == nullptr) return fallback;
    if (value->isNull()) fail(index, "may not be null");
    return convert<T>(index, *value);
  }
  // Absent or null: the fallback.
  template <typename T>
  T orDefaultWhenNull(int index, T fallback) const {
    auto value = nullable<T>(index);
    return value ? std::move(*value) : std::move(fallback);
  }
  // The stored text; none when the field is absent or holds anything else.
  std::optional<std::string> textIfAny(int index) const {
    const vurn::Value* value = find(index);
    if (value == nullptr || value->kind() != vurn::Value::Kind::kString) return std::nullopt;
    return value->asString();
  }
  // The stored value as it stands (null when absent), for fields whose layout changed kind.
  const vurn::Value* stored(int index) const { return find(index); }
  // An enum stored as its position (a whole number); `count` values.
  template <typename E>
  E position(int index, int count) const {
    int64_t stored = required<int64_t>(index);
    if (stored < 0 || stored >= count) {
      throw std::out_of_range(std::string(typeName_) + " field " + std::to_string(index) +
                              ": index " + std::to_string(stored) + " out of range");
    }
    return static_cast<E>(stored);
  }

 private:
  const vurn::Value* find(int index) const;
  template <typename T>
  struct IsVector : std::false_type {};
  template <typename T>
  struct IsVector<std::vector<T>> : std::true_type {};

  template <typename T>
  T convert(int index, const vurn::Value& value) const;
  template <typename T>
  T element(int index, const vurn::Value& value) const;

  std::string_view typeName_;
  // In the order read. Records are written with their fields in index order, so a field is found
  // at its index without a search; a map node per field was a good part of opening a large box.
  std::vector<std::pair<int, vurn::Value>> values_;
  bool inIndexOrder_ = true;
};

template <typename T>
T RecordFields::element(int index, const vurn::Value& value) const {
  using K = vurn::Value::Kind;
  if constexpr (std::is_same_v<T, std::string>) {
    if (value.kind() == K::kString) return value.asString();
  } else if constexpr (std::is_same_v<T, int64_t>) {
    if (value.kind() == K::kInt) return value.asInt();
  } else if constexpr (std::is_same_v<T, double>) {
    if (value.kind() == K::kDouble) return value.asDouble();
    if (value.kind() == K::kInt) return static_cast<double>(value.asInt());
  } else if constexpr (std::is_same_v<T, bool>) {
    if (value.kind() == K::kBool) return value.asBool();
  } else {
    if (auto object = value.as<T>()) return *object;
  }
  fail(index, "holds " + value.typeName());
}

template <typename T>
T RecordFields::convert(int index, const vurn::Value& value) const {
  using K = vurn::Value::Kind;
  if constexpr (IsVector<T>::value) {
    using E = typename T::value_type;
    if constexpr (std::is_same_v<E, std::string>) {
      if (value.kind() == K::kStringList) return value.asStringList();
    } else if constexpr (std::is_same_v<E, int64_t>) {
      if (value.kind() == K::kIntList) return value.asIntList();
    }
    if (value.kind() != K::kList) fail(index, "holds " + value.typeName());
    T list;
    list.reserve(value.asList().size());
    for (const auto& item : value.asList()) list.push_back(element<E>(index, item));
    return list;
  } else {
    return element<T>(index, value);
  }
}

// Writes a record body: the field count, then each field as index byte and tagged value.
class RecordWriter {
 public:
  RecordWriter(vurn::BinaryWriter& writer, int fieldCount) : writer_(writer) {
    writer_.writeByte(fieldCount);
  }

  template <typename T>
  void field(int index, const T& value) {
    writer_.writeByte(index);
    writer_.write(toValue(value));
  }

 private:
  static vurn::Value toValue(const std::string& value) { return vurn::Value(value); }
  static vurn::Value toValue(int64_t value) { return vurn::Value(value); }
  static vurn::Value toValue(double value) { return vurn::Value(value); }
  static vurn::Value toValue(bool value) { return vurn::Value(value); }
  static vurn::Value toValue(const DateTime& value) { return vurn::Value(value); }
  static vurn::Value toValue(const std::vector<std::string>& value) { return vurn::Value(value); }
  static vurn::Value toValue(const std::vector<int64_t>& value) { return vurn::Value(value); }
  static vurn::Value toValue(const vurn::Value& value) { return value; }
  template <typename T>
  static vurn::Value toValue(const std::optional<T>& value) {
    return value ? toValue(*value) : vurn::Value();
  }
  template <typename T>
  static vurn::Value toValue(const std::vector<T>& list) {
    vurn::Value::List values;
    values.reserve(list.size());
    for (const auto& item : list) values.push_back(toValue(item));
    return vurn::Value(std::move(values));
  }
  // Enums with an adapter and nested records.
  template <typename T>
  requires std::is_enum_v<T> || std::is_class_v<T>
  static vurn::Value toValue(const T& value) { return vurn::Value::of(value); }

  vurn::BinaryWriter& writer_;
};

// A record type's stored layout: its field table (record_table.h), behind the adapter.
template <typename R>
class RecordLayout {
 public:
  virtual ~RecordLayout() = default;
  virtual std::shared_ptr<R> read(vurn::BinaryReader& reader) const = 0;
  virtual void write(vurn::BinaryWriter& writer, const R& record) const = 0;
};

// The adapter of type id `Id` for a record whose layout `Layout()` returns.
template <typename R, int Id, const RecordLayout<R>& (*Layout)()>
class RecordLayoutAdapter : public vurn::TypeAdapter<R> {
 public:
  int typeId() const override { return Id; }
  std::shared_ptr<R> read(vurn::BinaryReader& reader) const override {
    return Layout().read(reader);
  }
  void write(vurn::BinaryWriter& writer, const R& record) const override {
    Layout().write(writer, record);
  }
};

// An enum stored as one byte, its position; a byte at or past `Count` fails with an index error.
template <typename E, int Id, int Count>
class EnumByteAdapter : public vurn::TypeAdapter<E> {
 public:
  int typeId() const override { return Id; }
  std::shared_ptr<E> read(vurn::BinaryReader& reader) const override {
    const int position = reader.readByte();
    if (position >= Count) {
      throw std::out_of_range(vurn::typeNameOf(typeid(E)) + " index " + std::to_string(position) +
                              " out of range");
    }
    return std::make_shared<E>(static_cast<E>(position));
  }
  void write(vurn::BinaryWriter& writer, const E& value) const override {
    writer.writeByte(static_cast<int>(value));
  }
};

}  // namespace quorvel
