#pragma once

#include <memory>

#include "app/common/json.h"
#include "app/common/time/date_time.h"
#include "app/models/event_item.h"
#include "app/models/task_tag.h"

namespace quorvel {

// The rows of the module "events". All-day events travel with their local day texts as well, so
// that a device in another zone puts them on the same days rather than at the same instants.
OrderedJson eventToSyncRow(const EventItem& event);
std::shared_ptr<EventItem> eventFromSyncRow(const OrderedJson& row);
OrderedJson eventTagToSyncRow(const TaskTag& tag);
std::shared_ptr<TaskTag> eventTagFromSyncRow(const OrderedJson& row);

}  // namespace quorvel
