#include "app/models/adapters/note_adapter.h"

#include "app/models/sync_values.h"

namespace quorvel {

std::shared_ptr<Note> NoteAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "Note");
  auto note = std::make_shared<Note>();
  note->id = f.required<std::string>(0);
  note->listId = f.required<std::string>(1);
  note->title = f.required<std::string>(2);
  note->contentJson = f.required<std::string>(3);
  note->dueDate = f.nullable<DateTime>(4);
  note->notifications = f.required<std::vector<DateTime>>(5);
  note->importance = f.required<TaskImportance>(6);
  note->repeat = f.required<TaskRepeatInterval>(7);
  note->subtasks = f.required<std::vector<TaskSubtask>>(8);
  note->completed = f.required<bool>(9);
  note->sortOrder = f.required<int64_t>(10);
  note->createdAt = f.required<DateTime>(11);
  note->updatedAt = f.required<DateTime>(12);
  note->deletedAt = f.nullable<DateTime>(13);
  note->version = f.required<int64_t>(14);
  note->syncedAt = f.nullable<DateTime>(15);
  note->backgroundColorKey = f.nullable<int64_t>(16);
  note->tagIds = f.orDefault<std::vector<std::string>>(17, {});
  note->projectId = f.nullable<std::string>(18);
  note->dueDay = f.has(19) ? f.nullable<std::string>(19) : toDayStringIfDayOnly(note->dueDate);
  return note;
}

void NoteAdapter::write(vurn::BinaryWriter& writer, const Note& n) const {
  RecordWriter w(writer, 20);
  w.field(0, n.id);
  w.field(1, n.listId);
  w.field(2, n.title);
  w.field(3, n.contentJson);
  w.field(4, n.dueDate);
  w.field(5, n.notifications);
  w.field(6, n.importance);
  w.field(7, n.repeat);
  w.field(8, n.subtasks);
  w.field(9, n.completed);
  w.field(10, n.sortOrder);
  w.field(11, n.createdAt);
  w.field(12, n.updatedAt);
  w.field(13, n.deletedAt);
  w.field(14, n.version);
  w.field(15, n.syncedAt);
  w.field(16, n.backgroundColorKey);
  w.field(17, n.tagIds);
  w.field(18, n.projectId);
  w.field(19, n.dueDay);
}

}  // namespace quorvel
