#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/common/time/date_time.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

// A folder of a document list (box "media_folders"); one level, no parent. Changed in place.
struct DocumentFolder : vurn::VurnObject {
  std::string id;
  std::string listId;
  std::string name;
  int64_t sortOrder = 0;
  DateTime createdAt;
  DateTime updatedAt;
  std::optional<DateTime> deletedAt;
  int64_t version = 1;
  std::optional<DateTime> syncedAt;
};

}  // namespace quorvel
