/*
 * Field tables for tasks and the subtasks and attachments they hold. A table is built on the first
 * call and then shared by every read and write. Fields are read in index order into a new record,
 * and two task fields rely on that: status may come from `completed`, and the due day from
 * `dueDate`. A write stores all fields, so values derived while reading an older record are kept
 * once it is saved.
 */
#include "app/models/adapters/task_adapters.h"

#include "app/models/adapters/record_table.h"
#include "app/models/sync_values.h"

namespace quorvel {

const RecordLayout<TaskSubtask>& taskSubtaskLayout() {
  // clang-format off
  static const auto table = recordTable<TaskSubtask>(
      "TaskSubtask",
      field::required(0, &TaskSubtask::id),
      field::required(1, &TaskSubtask::text),
      field::required(2, &TaskSubtask::completed),
      field::required(3, &TaskSubtask::sortOrder),
      field::required(4, &TaskSubtask::createdAt),
      field::required(5, &TaskSubtask::updatedAt),
      field::nullable(6, &TaskSubtask::deletedAt));
  // clang-format on
  return table;
}

// The last two fields may be absent: the storage path then takes its default and the hash reads as
// none. A stored null is accepted for the hash but fails for the path.
const RecordLayout<TaskAttachment>& taskAttachmentLayout() {
  // clang-format off
  static const auto table = recordTable<TaskAttachment>(
      "TaskAttachment",
      field::required(0, &TaskAttachment::id),
      field::required(1, &TaskAttachment::fileName),
      field::required(2, &TaskAttachment::filePath),
      field::required(3, &TaskAttachment::fileSize),
      field::required(4, &TaskAttachment::mimeType),
      field::required(5, &TaskAttachment::createdAt),
      field::orDefault(6, &TaskAttachment::storagePath, std::string()),
      field::nullable(7, &TaskAttachment::fileHash));
  // clang-format on
  return table;
}

namespace {

// Stored by name; anything but a known name reads as todo, and a layout without the field takes
// the status from `completed`.
auto taskStatusField(int index) {
  return field::custom(
      index,
      [index](const RecordFields& f, TaskItem& task) {
        // Needs `completed` to be read already, which holds because it has index 10 and this field
        // 24. An older record with `completed` true becomes done.
        if (!f.has(index)) {
          task.status = task.completed ? TaskStatus::done : TaskStatus::todo;
          return;
        }
        std::optional<TaskStatus> status;
        if (auto name = f.textIfAny(index)) status = taskStatusFromName(*name);
        task.status = status.value_or(TaskStatus::todo);
      },
      [](const TaskItem& task) { return std::string(taskStatusName(task.status)); });
}

}  // namespace

// Add a new field at the end with the next index, here 28, and with a reader that accepts its
// absence, since a required field would make tasks stored earlier fail to read. Moving an entry so
// that the indexes no longer run in order throws when the table is built.
const RecordLayout<TaskItem>& taskLayout() {
  // clang-format off
  static const auto table = recordTable<TaskItem>(
      "Task",
      field::required(0, &TaskItem::id),
      field::required(1, &TaskItem::listId),
      field::required(2, &TaskItem::text),
      field::required(3, &TaskItem::notes),
      field::nullable(4, &TaskItem::dueDate),
      field::required(5, &TaskItem::notifications),
      field::required(6, &TaskItem::importance),
      field::required(7, &TaskItem::repeat),
      field::required(8, &TaskItem::subtasks),
      field::required(9, &TaskItem::attachments),
      field::required(10, &TaskItem::completed),
      field::required(11, &TaskItem::sortOrder),
      field::required(12, &TaskItem::createdAt),
      field::required(13, &TaskItem::updatedAt),
      field::nullable(14, &TaskItem::deletedAt),
      field::required(15, &TaskItem::version),
      field::nullable(16, &TaskItem::syncedAt),
      field::nullable(17, &TaskItem::backgroundColorKey),
      field::orDefault(18, &TaskItem::tagIds, {}),
      field::nullable(19, &TaskItem::projectId),
      field::nullable(20, &TaskItem::repeatEveryDays),
      field::nullable(21, &TaskItem::blockedByTaskId),
      field::nullable(22, &TaskItem::estimateMinutes),
      field::nullable(23, &TaskItem::completedAt),
      taskStatusField(24),
      field::nullable(25, &TaskItem::assigneeEmail),
      field::nullable(26, &TaskItem::repeatAnchorDay),
      field::dueDay<TaskItem>(27));
  // clang-format on
  return table;
}

}  // namespace quorvel
