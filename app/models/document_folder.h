#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/common/time/date_time.h"
#include "app/models/sync_stamp.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

// A folder of a document list (box "media_folders"); one level, no parent.
struct DocumentFolder : vurn::VurnObject, SyncStamp {
  std::string id;
  std::string listId;
  std::string name;
  int64_t sortOrder = 0;
};

}  // namespace quorvel
