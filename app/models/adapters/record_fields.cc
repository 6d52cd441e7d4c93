#include "app/models/adapters/record_fields.h"

#include "app/vurn/util/vurn_error.h"

namespace quorvel {

RecordFields::RecordFields(vurn::BinaryReader& reader, std::string typeName)
    : typeName_(std::move(typeName)) {
  const int count = reader.readByte();
  for (int i = 0; i < count; ++i) {
    const int index = reader.readByte();
    values_.insert_or_assign(index, reader.read());
  }
}

const vurn::Value* RecordFields::find(int index) const {
  auto it = values_.find(index);
  return it == values_.end() ? nullptr : &it->second;
}

void RecordFields::fail(int index, const std::string& what) const {
  throw RecordFormatError(typeName_ + " field " + std::to_string(index) + " " + what);
}

}  // namespace quorvel
