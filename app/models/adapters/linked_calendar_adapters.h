#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/linked_calendar.h"

namespace quorvel {

const RecordLayout<LinkedCalendar>& linkedCalendarLayout();
class LinkedCalendarAdapter : public RecordLayoutAdapter<LinkedCalendar, 16, linkedCalendarLayout> {
};

// Writes the two token fields as empty text whatever the account holds: tokens belong in the
// secret service, never in a box file.
const RecordLayout<LinkedCalendarAccount>& linkedCalendarAccountLayout();
class LinkedCalendarAccountAdapter
    : public RecordLayoutAdapter<LinkedCalendarAccount, 17, linkedCalendarAccountLayout> {};

}  // namespace quorvel
