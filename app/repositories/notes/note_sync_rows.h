#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/common/json.h"
#include "app/common/time/date_time.h"
#include "app/models/note.h"

namespace quorvel {

// The note rows of "api/sync/notes" (lists and tags travel in the rows of the tasks exchange).

// The body of a note that has none.
inline constexpr const char* kEmptyNoteBody = R"([{"insert":"\n"}])";

// The whole body goes as it is, never cut; the title is cut to 255 UTF-16 units.
OrderedJson noteToSyncRow(const Note& note);

// The row as a note stored at `marker`; `local` (may be null) supplies the due day of an
// unchanged due moment. The body is the row's "content_json" text when it has one, else the empty
// body: which body is kept is the exchange's decision.
std::shared_ptr<Note> noteFromSyncRow(const OrderedJson& row, const DateTime& marker,
                                      const Note* local);
// The row's "content_json" when it is a text.
const std::string* syncRowBody(const OrderedJson& row);

}  // namespace quorvel
