#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/common/time/date_time.h"
#include "app/common/uuid.h"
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

// A new tag of any module: a fresh id, created and updated at `now`.
inline std::shared_ptr<TaskTag> newTaskTag(int64_t colorValue, std::string name, DateTime now) {
  auto tag = std::make_shared<TaskTag>();
  tag->id = newUuidV4();
  tag->name = std::move(name);
  tag->colorValue = colorValue;
  tag->createdAt = now;
  tag->updatedAt = now;
  return tag;
}

}  // namespace quorvel
