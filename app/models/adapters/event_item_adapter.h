#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/event_item.h"

namespace quorvel {

class EventItemAdapter : public vurn::TypeAdapter<EventItem> {
 public:
  int typeId() const override { return 10; }
  std::shared_ptr<EventItem> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const EventItem& event) const override;
};

}  // namespace quorvel
