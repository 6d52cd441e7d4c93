#include "app/models/adapters/task_adapters.h"

#include "app/models/sync_values.h"

namespace quorvel {

std::shared_ptr<TaskSubtask> TaskSubtaskAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "TaskSubtask");
  auto subtask = std::make_shared<TaskSubtask>();
  subtask->id = f.required<std::string>(0);
  subtask->text = f.required<std::string>(1);
  subtask->completed = f.required<bool>(2);
  subtask->sortOrder = f.required<int64_t>(3);
  subtask->createdAt = f.required<DateTime>(4);
  subtask->updatedAt = f.required<DateTime>(5);
  subtask->deletedAt = f.nullable<DateTime>(6);
  return subtask;
}

void TaskSubtaskAdapter::write(vurn::BinaryWriter& writer, const TaskSubtask& s) const {
  RecordWriter w(writer, 7);
  w.field(0, s.id);
  w.field(1, s.text);
  w.field(2, s.completed);
  w.field(3, s.sortOrder);
  w.field(4, s.createdAt);
  w.field(5, s.updatedAt);
  w.field(6, s.deletedAt);
}

std::shared_ptr<TaskAttachment> TaskAttachmentAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "TaskAttachment");
  auto attachment = std::make_shared<TaskAttachment>();
  attachment->id = f.required<std::string>(0);
  attachment->fileName = f.required<std::string>(1);
  attachment->filePath = f.required<std::string>(2);
  attachment->fileSize = f.required<int64_t>(3);
  attachment->mimeType = f.required<std::string>(4);
  attachment->createdAt = f.required<DateTime>(5);
  attachment->storagePath = f.orDefault<std::string>(6, "");
  attachment->fileHash = f.nullable<std::string>(7);
  return attachment;
}

void TaskAttachmentAdapter::write(vurn::BinaryWriter& writer, const TaskAttachment& a) const {
  RecordWriter w(writer, 8);
  w.field(0, a.id);
  w.field(1, a.fileName);
  w.field(2, a.filePath);
  w.field(3, a.fileSize);
  w.field(4, a.mimeType);
  w.field(5, a.createdAt);
  w.field(6, a.storagePath);
  w.field(7, a.fileHash);
}

std::shared_ptr<Task> TaskAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "Task");
  auto task = std::make_shared<Task>();
  task->id = f.required<std::string>(0);
  task->listId = f.required<std::string>(1);
  task->text = f.required<std::string>(2);
  task->notes = f.required<std::string>(3);
  task->dueDate = f.nullable<DateTime>(4);
  task->notifications = f.required<std::vector<DateTime>>(5);
  task->importance = f.required<TaskImportance>(6);
  task->repeat = f.required<TaskRepeatInterval>(7);
  task->subtasks = f.required<std::vector<TaskSubtask>>(8);
  task->attachments = f.required<std::vector<TaskAttachment>>(9);
  task->completed = f.required<bool>(10);
  task->sortOrder = f.required<int64_t>(11);
  task->createdAt = f.required<DateTime>(12);
  task->updatedAt = f.required<DateTime>(13);
  task->deletedAt = f.nullable<DateTime>(14);
  task->version = f.required<int64_t>(15);
  task->syncedAt = f.nullable<DateTime>(16);
  task->backgroundColorKey = f.nullable<int64_t>(17);
  task->tagIds = f.orDefault<std::vector<std::string>>(18, {});
  task->projectId = f.nullable<std::string>(19);
  task->repeatEveryDays = f.nullable<int64_t>(20);
  task->blockedByTaskId = f.nullable<std::string>(21);
  task->estimateMinutes = f.nullable<int64_t>(22);
  task->completedAt = f.nullable<DateTime>(23);
  if (f.has(24)) {
    // Anything but a known name reads as todo.
    std::optional<TaskStatus> status;
    if (auto name = f.textIfAny(24)) status = taskStatusFromName(*name);
    task->status = status.value_or(TaskStatus::todo);
  } else {
    task->status = task->completed ? TaskStatus::done : TaskStatus::todo;
  }
  task->assigneeEmail = f.nullable<std::string>(25);
  task->repeatAnchorDay = f.nullable<int64_t>(26);
  task->dueDay = f.has(27) ? f.nullable<std::string>(27) : toDayStringIfDayOnly(task->dueDate);
  return task;
}

void TaskAdapter::write(vurn::BinaryWriter& writer, const Task& t) const {
  RecordWriter w(writer, 28);
  w.field(0, t.id);
  w.field(1, t.listId);
  w.field(2, t.text);
  w.field(3, t.notes);
  w.field(4, t.dueDate);
  w.field(5, t.notifications);
  w.field(6, t.importance);
  w.field(7, t.repeat);
  w.field(8, t.subtasks);
  w.field(9, t.attachments);
  w.field(10, t.completed);
  w.field(11, t.sortOrder);
  w.field(12, t.createdAt);
  w.field(13, t.updatedAt);
  w.field(14, t.deletedAt);
  w.field(15, t.version);
  w.field(16, t.syncedAt);
  w.field(17, t.backgroundColorKey);
  w.field(18, t.tagIds);
  w.field(19, t.projectId);
  w.field(20, t.repeatEveryDays);
  w.field(21, t.blockedByTaskId);
  w.field(22, t.estimateMinutes);
  w.field(23, t.completedAt);
  w.field(24, std::string(taskStatusName(t.status)));
  w.field(25, t.assigneeEmail);
  w.field(26, t.repeatAnchorDay);
  w.field(27, t.dueDay);
}

}  // namespace quorvel
