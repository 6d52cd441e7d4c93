#pragma once

#include "app/common/time/date_time.h"
#include "app/vurn/registry/type_adapter.h"

namespace quorvel::vurn {

// A date-time, always in local time, as the adapter of type byte 16 reads it.
struct DateTimeWithoutTZ {
  DateTime dateTime;
  friend bool operator==(const DateTimeWithoutTZ&, const DateTimeWithoutTZ&) = default;
};

// Type byte 18: milliseconds since the epoch as a number, then 1 for UTC or 0 for local time.
class DateTimeWithTimezoneAdapter : public TypeAdapter<DateTime> {
 public:
  int typeId() const override { return 18; }
  std::shared_ptr<DateTime> read(BinaryReader& reader) const override;
  void write(BinaryWriter& writer, const DateTime& value) const override;
};

// Type byte 16: milliseconds since the epoch as a number.
class DateTimeAdapter : public TypeAdapter<DateTimeWithoutTZ> {
 public:
  int typeId() const override { return 16; }
  std::shared_ptr<DateTimeWithoutTZ> read(BinaryReader& reader) const override;
  void write(BinaryWriter& writer, const DateTimeWithoutTZ& value) const override;
};

}  // namespace quorvel::vurn
