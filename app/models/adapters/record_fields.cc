/*
 * Reads a record's numbered values and finds them again, by position while the indexes run 0, 1, 2
 * and by search once they do not.
 */
#include "app/models/adapters/record_fields.h"

#include "app/vurn/util/vurn_error.h"

namespace quorvel {

RecordFields::RecordFields(vurn::BinaryReader& reader, std::string_view typeName)
    : typeName_(typeName) {
  const int count = reader.readByte();
  values_.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int index = reader.readByte();
    vurn::Value value = reader.read();
    if (inIndexOrder_ && index == static_cast<int>(values_.size())) {
      values_.emplace_back(index, std::move(value));
      continue;
    }
    // The flag never returns to true, since after the first index out of step a position no longer
    // tells the index. For 0, 1, 1 the third pair clears it and replaces the second value.
    inIndexOrder_ = false;
    // Later pairs replace earlier ones.
    bool replaced = false;
    for (auto& [stored, old] : values_) {
      if (stored != index) continue;
      old = std::move(value);
      replaced = true;
      break;
    }
    if (!replaced) values_.emplace_back(index, std::move(value));
  }
}

const vurn::Value* RecordFields::find(int index) const {
  if (inIndexOrder_) {
    // An index past the end means the record lacks that field: with 16 fields stored, asking for
    // 16 gives null.
    return index >= 0 && static_cast<size_t>(index) < values_.size() ? &values_[index].second
                                                                     : nullptr;
  }
  for (const auto& [stored, value] : values_) {
    if (stored == index) return &value;
  }
  return nullptr;
}

void RecordFields::fail(int index, const std::string& what) const {
  throw RecordFormatError(std::string(typeName_) + " field " + std::to_string(index) + " " + what);
}

}  // namespace quorvel
