#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/common/time/date_time.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

// A tag of tasks, notes, documents or events (boxes "task_tags", "note_tags", "media_tags",
// "events_tags"). Changed in place and put again.
struct TaskTag : vurn::VurnObject {
  std::string id;
  std::string name;
  // 32-bit ARGB.
  int64_t colorValue = 0;
  DateTime createdAt;
  DateTime updatedAt;
  std::optional<DateTime> deletedAt;
  int64_t version = 1;
  std::optional<DateTime> syncedAt;
};

}  // namespace quorvel
