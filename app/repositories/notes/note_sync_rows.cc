#include "app/repositories/notes/note_sync_rows.h"

#include <string_view>

#include "app/repositories/sync/sync_rows.h"

namespace quorvel {

using namespace sync_row;

OrderedJson noteToSyncRow(const Note& note) {
  OrderedJson notifications = OrderedJson::array();
  for (const auto& at : note.notifications) notifications.push_back(*toIsoString(at));
  OrderedJson subtasks = OrderedJson::array();
  for (const auto& subtask : note.subtasks) subtasks.push_back(subtaskToSyncRow(subtask));
  OrderedJson row = OrderedJson::object();
  row["id"] = note.id;
  row["list_id"] = note.listId;
  row["project_id"] = orNull(note.projectId);
  row["title"] = syncSafeText(note.title);
  row["content_json"] = note.contentJson;
  row["due_date"] = isoOrNull(note.dueDate);
  row["due_day"] = note.dueDate ? orNull(note.dueDay) : OrderedJson();
  row["notifications"] = std::move(notifications);
  row["importance"] = taskImportanceSyncName(note.importance);
  row["repeat"] = taskRepeatSyncName(note.repeat);
  row["subtasks"] = std::move(subtasks);
  row["completed"] = note.completed;
  row["sort_order"] = note.sortOrder;
  row["created_at"] = *toIsoString(note.createdAt);
  row["updated_at"] = *toIsoString(note.updatedAt);
  row["deleted_at"] = isoOrNull(note.deletedAt);
  row["version"] = note.version;
  row["background_color_key"] = orNull(note.backgroundColorKey);
  row["tag_ids"] = note.tagIds;
  return row;
}

const std::string* syncRowBody(const OrderedJson& row) {
  const OrderedJson& body = member(row, "content_json");
  return body.is_string() ? &body.get_ref<const std::string&>() : nullptr;
}

std::shared_ptr<Note> noteFromSyncRow(const OrderedJson& row, const DateTime& marker,
                                      const Note* local) {
  auto note = std::make_shared<Note>();
  note->id = readSyncRowId(row).value_or("");
  note->listId = text(row, "list_id");
  note->projectId = readNullableString(member(row, "project_id"));
  note->title = text(row, "title");
  const std::string* body = syncRowBody(row);
  note->contentJson = body ? *body : kEmptyNoteBody;

  const OrderedJson& dueDay = member(row, "due_day");
  note->dueDate = parseDayOrDateTime(dueDay, member(row, "due_date"));
  note->dueDay = dueDayFromSync(dueDay, parseNullableDateTime(member(row, "due_date")),
                                row.contains("due_day"), local ? local->dueDate : std::nullopt,
                                local ? local->dueDay : std::nullopt);
  note->notifications = readDateTimeList(member(row, "notifications"));
  note->importance = taskImportanceFromSync(member(row, "importance"));
  note->repeat = taskRepeatFromSync(member(row, "repeat"));
  for (const auto& item : readMapList(member(row, "subtasks"))) {
    note->subtasks.push_back(subtaskFromSyncRow(item));
  }
  note->completed = flag(row, "completed");
  note->sortOrder = integer(row, "sort_order", 0);
  note->createdAt = instant(row, "created_at");
  note->updatedAt = instant(row, "updated_at");
  note->deletedAt = parseNullableDateTime(member(row, "deleted_at"));
  note->version = integer(row, "version", 1);
  note->backgroundColorKey = readNullableInt(member(row, "background_color_key"));
  note->tagIds = readStringList(member(row, "tag_ids"));
  note->syncedAt = marker;
  return note;
}

}  // namespace quorvel
