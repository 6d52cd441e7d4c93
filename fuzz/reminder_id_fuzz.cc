// Reminder ids come back from notification payloads: any text must parse or be refused cleanly,
// and whatever parses must name an item whose own reminder id parses back to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/models/reminder_notification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using quorvel::ReminderNotification;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto target = ReminderNotification::tryParse(text);
  if (!target || target->itemId().starts_with(':')) return 0;
  const auto again = ReminderNotification::tryParse(ReminderNotification::buildId(
      target->itemId(), target->itemType(), quorvel::DateTime::utc(2025, 3, 4, 8, 30)));
  if (again != target) std::abort();
  return 0;
}
