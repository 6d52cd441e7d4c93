#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/linked_calendar.h"

namespace quorvel {

class LinkedCalendarAdapter : public vurn::TypeAdapter<LinkedCalendar> {
 public:
  int typeId() const override { return 16; }
  std::shared_ptr<LinkedCalendar> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const LinkedCalendar& calendar) const override;
};

// Writes the two token fields as empty text whatever the account holds: tokens belong in the
// secret service, never in a box file.
class LinkedCalendarAccountAdapter : public vurn::TypeAdapter<LinkedCalendarAccount> {
 public:
  int typeId() const override { return 17; }
  std::shared_ptr<LinkedCalendarAccount> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const LinkedCalendarAccount& account) const override;
};

}  // namespace quorvel
