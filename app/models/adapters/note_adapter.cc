/*
 * Lays out notes as numbered fields of a stored record, in a table built on the first call and
 * shared by reading and writing.
 */
#include "app/models/adapters/note_adapter.h"

#include "app/models/adapters/record_table.h"

namespace quorvel {

// Tag ids default to an empty list when absent, but a stored null there fails. The due day in
// field 19 is given by record type and number alone, without a member pointer, and is separate
// from the nullable due date in field 4.
const RecordLayout<Note>& noteLayout() {
  // clang-format off
  static const auto table = recordTable<Note>(
      "Note",
      field::required(0, &Note::id),
      field::required(1, &Note::listId),
      field::required(2, &Note::title),
      field::required(3, &Note::contentJson),
      field::nullable(4, &Note::dueDate),
      field::required(5, &Note::notifications),
      field::required(6, &Note::importance),
      field::required(7, &Note::repeat),
      field::required(8, &Note::subtasks),
      field::required(9, &Note::completed),
      field::required(10, &Note::sortOrder),
      field::required(11, &Note::createdAt),
      field::required(12, &Note::updatedAt),
      field::nullable(13, &Note::deletedAt),
      field::required(14, &Note::version),
      field::nullable(15, &Note::syncedAt),
      field::nullable(16, &Note::backgroundColorKey),
      field::orDefault(17, &Note::tagIds, {}),
      field::nullable(18, &Note::projectId),
      field::dueDay<Note>(19));
  // clang-format on
  return table;
}

}  // namespace quorvel
