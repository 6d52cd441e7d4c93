/*
 * Converts a note to its JSON row for the sync and back. Both directions use the same keys, so a
 * field added to one has to be added to the other. Reading puts defaults in place of a missing id
 * or body instead of failing, and marks the note as synced at the given marker.
 */
#include "app/repositories/notes/note_sync_rows.h"

#include <string_view>

#include "app/repositories/sync/sync_rows.h"

namespace quorvel {

using namespace sync_row;

OrderedJson noteToSyncRow(const Note& note) {
  OrderedJson row = OrderedJson::object();
  row["id"] = note.id;
  row["list_id"] = note.listId;
  row["project_id"] = orNull(note.projectId);
  row["title"] = syncSafeText(note.title);
  row["content_json"] = note.contentJson;
  row["due_date"] = isoOrNull(note.dueDate);
  // The day goes out only together with a due moment; without one it is null, even if the note
  // still holds a day.
  row["due_day"] = note.dueDate ? orNull(note.dueDay) : OrderedJson();
  row["notifications"] = isoList(note.notifications);
  row["importance"] = taskImportanceSyncName(note.importance);
  row["repeat"] = taskRepeatSyncName(note.repeat);
  row["subtasks"] = subtasksToSyncRows(note.subtasks);
  row["completed"] = note.completed;
  row["sort_order"] = note.sortOrder;
  writeStamps(row, note);
  row["background_color_key"] = orNull(note.backgroundColorKey);
  row["tag_ids"] = note.tagIds;
  return row;
}

const std::string* syncRowBody(const OrderedJson& row) {
  const OrderedJson& body = member(row, "content_json");
  // The pointer leads into the row itself, so it is good only while the row lives and stays
  // unchanged.
  return body.is_string() ? &body.get_ref<const std::string&>() : nullptr;
}

std::shared_ptr<Note> noteFromSyncRow(const OrderedJson& row, const DateTime& marker,
                                      const Note* local) {
  auto note = std::make_shared<Note>();
  // A row without a readable id gives a note with an empty id, not an error.
  note->id = readSyncRowId(row).value_or("");
  note->listId = text(row, "list_id");
  note->projectId = readNullableString(member(row, "project_id"));
  note->title = text(row, "title");
  const std::string* body = syncRowBody(row);
  note->contentJson = body ? *body : kEmptyNoteBody;

  SyncDue due =
      readSyncDue(row, local ? local->dueDate : std::nullopt, local ? local->dueDay : std::nullopt);
  note->dueDate = due.date;
  note->dueDay = std::move(due.day);
  note->notifications = readDateTimeList(member(row, "notifications"));
  note->importance = taskImportanceFromSync(member(row, "importance"));
  note->repeat = taskRepeatFromSync(member(row, "repeat"));
  note->subtasks = subtasksFromSyncRows(member(row, "subtasks"));
  note->completed = flag(row, "completed");
  note->sortOrder = integer(row, "sort_order", 0);
  readStamps(row, *note);
  note->backgroundColorKey = readNullableInt(member(row, "background_color_key"));
  note->tagIds = readStringList(member(row, "tag_ids"));
  // Set after readStamps, so that the marker is the value that stands.
  note->syncedAt = marker;
  return note;
}

}  // namespace quorvel
