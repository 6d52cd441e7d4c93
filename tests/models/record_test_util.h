#pragma once

#include <utility>
#include <vector>

#include "app/models/adapters/register_vurn_adapters.h"
#include "tests/vurn/vurn_test_util.h"

namespace quorvel::testing {

// The field table of a stored record: index and tagged value, in stored order.
using FieldTable = std::vector<std::pair<int, vurn::Value>>;

// The field table that the registered adapter writes for the record.
inline FieldTable fieldsOf(const vurn::TypeRegistry& registry, const vurn::Value& record) {
  Bytes bytes = encodeValue(registry, record);
  vurn::BinaryReaderImpl reader(bytes.data(), bytes.size(), registry);
  reader.readByte();  // type byte
  FieldTable table;
  const int count = reader.readByte();
  for (int i = 0; i < count; ++i) {
    const int index = reader.readByte();
    table.emplace_back(index, reader.read());
  }
  return table;
}

template <typename T>
FieldTable fieldsOf(const vurn::TypeRegistry& registry, const T& record) {
  return fieldsOf(registry, vurn::Value::of(record));
}

// Reads a value of the type from a hand-made field table (as an older layout would store it).
inline vurn::Value readFields(const vurn::TypeRegistry& registry, int typeId,
                              const FieldTable& table) {
  vurn::BinaryWriterImpl writer(registry);
  writer.writeByte(typeId + 32);
  writer.writeByte(static_cast<int>(table.size()));
  for (const auto& [index, value] : table) {
    writer.writeByte(index);
    writer.write(value);
  }
  auto bytes = writer.toBytes();
  Bytes copy(bytes.begin(), bytes.end());
  return decodeValue(registry, copy);
}

// The table without the fields at or past `count`.
inline FieldTable firstFields(FieldTable table, int count) {
  std::erase_if(table, [&](const auto& entry) { return entry.first >= count; });
  return table;
}

inline FieldTable without(FieldTable table, int index) {
  std::erase_if(table, [&](const auto& entry) { return entry.first == index; });
  return table;
}

inline FieldTable with(FieldTable table, int index, vurn::Value value) {
  for (auto& entry : table) {
    if (entry.first == index) entry.second = std::move(value);
  }
  return table;
}

// A registry with every record adapter, as after start-up.
inline vurn::VurnImpl& recordRegistry() {
  static vurn::VurnImpl* store = [] {
    auto* made = new vurn::VurnImpl();
    registerVurnAdapters(*made);
    return made;
  }();
  return *store;
}

}  // namespace quorvel::testing
