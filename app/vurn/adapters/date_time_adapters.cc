/*
 * Stores date-times as milliseconds since the epoch, one adapter with a UTC flag after the number,
 * the other without. Both reads share one conversion, which throws when the number is out of
 * range.
 */
#include "app/vurn/adapters/date_time_adapters.h"

#include <stdexcept>

#include "app/vurn/binary/binary_reader.h"
#include "app/vurn/binary/binary_writer.h"

namespace quorvel::vurn {
namespace {

DateTime fromMilliseconds(int64_t milliseconds, bool utc) {
  auto dateTime = DateTime::tryFromMillisecondsSinceEpoch(milliseconds, utc);
  if (!dateTime) {
    throw std::range_error("Date-time out of range: " + std::to_string(milliseconds) + " ms.");
  }
  return *dateTime;
}

}  // namespace

std::shared_ptr<DateTime> DateTimeWithTimezoneAdapter::read(BinaryReader& reader) const {
  const int64_t milliseconds = reader.readInt();
  // Must be read after the number, as write puts it; any nonzero byte means UTC.
  const bool utc = reader.readByte() != 0;
  return std::make_shared<DateTime>(fromMilliseconds(milliseconds, utc));
}

void DateTimeWithTimezoneAdapter::write(BinaryWriter& writer, const DateTime& value) const {
  writer.writeInt(value.millisecondsSinceEpoch());
  writer.writeBool(value.isUtc());
}

std::shared_ptr<DateTimeWithoutTZ> DateTimeAdapter::read(BinaryReader& reader) const {
  return std::make_shared<DateTimeWithoutTZ>(
      DateTimeWithoutTZ{fromMilliseconds(reader.readInt(), false)});
}

void DateTimeAdapter::write(BinaryWriter& writer, const DateTimeWithoutTZ& value) const {
  // The UTC flag is not stored, so a UTC value reads back as the same moment in local time.
  writer.writeInt(value.dateTime.millisecondsSinceEpoch());
}

}  // namespace quorvel::vurn
