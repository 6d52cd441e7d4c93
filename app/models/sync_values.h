#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/json.h"
#include "app/common/time/date_time.h"

namespace quorvel {

// The wire conventions of sync rows and the due-day rules that the records rely on.

// The instant in UTC as ISO-8601 ("2024-01-02T03:04:05.000Z"); none stays none.
std::optional<std::string> toIsoString(const std::optional<DateTime>& value);
// A text, trimmed and parsed as ISO-8601, in local time; none for anything else.
std::optional<DateTime> parseNullableDateTime(const OrderedJson& value);
// A text, trimmed; none when not a text or empty after trimming.
std::optional<std::string> readNullableString(const OrderedJson& value);
// The id of a sync row (its member "id" read as readNullableString); none when absent, not a
// text or blank. The exchange looks local records up by it and the row readers store it, so a
// padded id from the server finds, and replaces, the record it names.
std::optional<std::string> readSyncRowId(const OrderedJson& row);
// An integer as is, another number cut toward zero, or a text holding an integer (optional sign,
// "0x" for hexadecimal) after trimming; none for anything else.
std::optional<int64_t> readNullableInt(const OrderedJson& value);
// The JSON objects of a list, in order; empty for anything that is not a list.
std::vector<OrderedJson> readMapList(const OrderedJson& value);
// The text cut to its first `limit` UTF-16 code units, never inside a surrogate pair.
std::string syncSafeText(std::string_view text, size_t limit = 255);

// Hour, minute, second, millisecond and microsecond are all zero.
bool isLocalMidnight(const DateTime& value);
// The day text ("YYYY-MM-DD") of a date-time at exact midnight, else none.
std::optional<std::string> toDayStringIfDayOnly(const std::optional<DateTime>& value);
// The due-day text after an edit of the due date.
std::optional<std::string> dueDayAfterChange(const std::optional<DateTime>& newDue,
                                             const std::optional<DateTime>& oldDue,
                                             const std::optional<std::string>& oldDueDay);
// As dueDayAfterChange, keeping the old text while the due moment is unchanged.
std::optional<std::string> dueDayAfterCopy(const std::optional<DateTime>& newDue,
                                           const std::optional<DateTime>& oldDue,
                                           const std::optional<std::string>& oldDueDay);

}  // namespace quorvel
