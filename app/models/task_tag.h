#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/common/time/date_time.h"
#include "app/models/sync_stamp.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

// A tag of tasks, notes, documents or events (boxes "task_tags", "note_tags", "media_tags",
// "events_tags").
struct TaskTag : vurn::VurnObject, SyncStamp {
  std::string id;
  std::string name;
  // 32-bit ARGB.
  int64_t colorValue = 0;
};

}  // namespace quorvel
