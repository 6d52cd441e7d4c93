#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "app/models/adapters/record_fields.h"
#include "app/models/sync_values.h"

namespace quorvel {

// The stored layout of one record type as a single table: each entry names the field's index,
// the member it holds and how a stored value reads back. The same table reads and writes, so the
// two can never disagree, and the field count is the table's length. Entries are read in table
// order, so a derived field may look at the fields before it.
//
//   const RecordLayout<Folder>& folderLayout() {
//     static const auto table = recordTable<Folder>("Folder",
//         field::required(0, &Folder::id),
//         field::nullable(1, &Folder::deletedAt),
//         field::orDefault(2, &Folder::sortOrder, int64_t{0}));
//     return table;
//   }
namespace field {

template <typename Read, typename Write>
struct Entry {
  int index;
  Read read;    // (const RecordFields&, Record&)
  Write write;  // (const Record&) -> the value to store
};

template <typename Read, typename Write>
Entry<Read, Write> entry(int index, Read read, Write write) {
  return {index, std::move(read), std::move(write)};
}

template <typename C, typename M>
auto member(M C::*m) {
  return [m](const auto& record) -> const M& { return record.*m; };
}

// A member stored as it is and read back by `get(fields, index)`.
template <typename C, typename M, typename Get>
auto stored(int index, M C::*m, Get get) {
  return entry(
      index, [index, m, get](const RecordFields& f, auto& record) { record.*m = get(f, index); },
      member(m));
}

// Present, not null and of the member's kind.
template <typename C, typename M>
auto required(int index, M C::*m) {
  return stored(index, m, [](const RecordFields& f, int i) { return f.required<M>(i); });
}

// Absent or null: none.
template <typename C, typename T>
auto nullable(int index, std::optional<T> C::*m) {
  return stored(index, m, [](const RecordFields& f, int i) { return f.nullable<T>(i); });
}

// Absent (a layout older than the field): the fallback; a stored null fails.
template <typename C, typename M>
auto orDefault(int index, M C::*m, M fallback) {
  return stored(index, m,
                [fallback](const RecordFields& f, int i) { return f.orDefault<M>(i, fallback); });
}

// Absent or null: the fallback.
template <typename C, typename M>
auto orDefaultWhenNull(int index, M C::*m, M fallback) {
  return stored(index, m, [fallback](const RecordFields& f, int i) {
    return f.orDefaultWhenNull<M>(i, fallback);
  });
}

// An enum stored as its position, a whole number (not through the enum's adapter).
template <typename C, typename E>
requires std::is_enum_v<E>
auto position(int index, E C::*m, int count) {
  return entry(
      index,
      [index, m, count](const RecordFields& f, auto& record) {
        record.*m = f.position<E>(index, count);
      },
      [m](const auto& record) { return static_cast<int64_t>(record.*m); });
}

// A field with its own reading and writing rules.
template <typename Read, typename Write>
auto custom(int index, Read read, Write write) {
  return entry(index, std::move(read), std::move(write));
}

// The "YYYY-MM-DD" of a day-only due date; a layout without the field derives it from dueDate,
// which must come earlier in the table.
template <typename R>
auto dueDay(int index) {
  return custom(
      index,
      [index](const RecordFields& f, R& record) {
        record.dueDay =
            f.has(index) ? f.nullable<std::string>(index) : toDayStringIfDayOnly(record.dueDate);
      },
      member(&R::dueDay));
}

}  // namespace field

template <typename R, typename... Entries>
class RecordTable final : public RecordLayout<R> {
 public:
  RecordTable(std::string typeName, Entries... entries)
      : typeName_(std::move(typeName)), entries_(std::move(entries)...) {
    // Records are written with the indexes 0 to n-1 in order; stored files depend on it.
    int expected = 0;
    std::apply(
        [&](const auto&... entry) {
          ((entry.index == expected++ ? void()
                                      : throw std::logic_error(typeName_ + " field table"
                                                                           " is out of order")),
           ...);
        },
        entries_);
  }

  static constexpr int fieldCount() { return sizeof...(Entries); }

  std::shared_ptr<R> read(vurn::BinaryReader& reader) const override {
    RecordFields fields(reader, typeName_);
    auto record = std::make_shared<R>();
    std::apply([&](const auto&... entry) { (entry.read(fields, *record), ...); }, entries_);
    return record;
  }

  void write(vurn::BinaryWriter& writer, const R& record) const override {
    RecordWriter out(writer, fieldCount());
    std::apply([&](const auto&... entry) { (out.field(entry.index, entry.write(record)), ...); },
               entries_);
  }

 private:
  std::string typeName_;
  std::tuple<Entries...> entries_;
};

template <typename R, typename... Entries>
RecordTable<R, Entries...> recordTable(std::string typeName, Entries... entries) {
  return RecordTable<R, Entries...>(std::move(typeName), std::move(entries)...);
}

}  // namespace quorvel
