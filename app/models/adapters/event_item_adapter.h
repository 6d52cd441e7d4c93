/*
 * Gives the event layout an adapter with type id 10 for reading and writing.
 */
#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/event_item.h"

namespace quorvel {

const RecordLayout<EventItem>& eventItemLayout();
class EventItemAdapter : public RecordLayoutAdapter<EventItem, 10, eventItemLayout> {};

}  // namespace quorvel
