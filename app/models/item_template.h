#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/common/time/date_time.h"
#include "app/models/sync_stamp.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

// A saved template for a new task or note (box "item_templates"); kept on this device only.
struct ItemTemplate : vurn::VurnObject, SyncStamp {
  std::string id;
  // "task" or "note".
  std::string module;
  std::string name;
  // JSON text in the form of the template's kind.
  std::string payload;
  // Lower first; equal positions by createdAt.
  int64_t sortOrder = 0;
};

}  // namespace quorvel
