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
      [index](const RecordFields& f, Task& task) {
        if (!f.has(index)) {
          task.status = task.completed ? TaskStatus::done : TaskStatus::todo;
          return;
        }
        std::optional<TaskStatus> status;
        if (auto name = f.textIfAny(index)) status = taskStatusFromName(*name);
        task.status = status.value_or(TaskStatus::todo);
      },
      [](const Task& task) { return std::string(taskStatusName(task.status)); });
}

}  // namespace

const RecordLayout<Task>& taskLayout() {
  // clang-format off
  static const auto table = recordTable<Task>(
      "Task",
      field::required(0, &Task::id),
      field::required(1, &Task::listId),
      field::required(2, &Task::text),
      field::required(3, &Task::notes),
      field::nullable(4, &Task::dueDate),
      field::required(5, &Task::notifications),
      field::required(6, &Task::importance),
      field::required(7, &Task::repeat),
      field::required(8, &Task::subtasks),
      field::required(9, &Task::attachments),
      field::required(10, &Task::completed),
      field::required(11, &Task::sortOrder),
      field::required(12, &Task::createdAt),
      field::required(13, &Task::updatedAt),
      field::nullable(14, &Task::deletedAt),
      field::required(15, &Task::version),
      field::nullable(16, &Task::syncedAt),
      field::nullable(17, &Task::backgroundColorKey),
      field::orDefault(18, &Task::tagIds, {}),
      field::nullable(19, &Task::projectId),
      field::nullable(20, &Task::repeatEveryDays),
      field::nullable(21, &Task::blockedByTaskId),
      field::nullable(22, &Task::estimateMinutes),
      field::nullable(23, &Task::completedAt),
      taskStatusField(24),
      field::nullable(25, &Task::assigneeEmail),
      field::nullable(26, &Task::repeatAnchorDay),
      field::dueDay<Task>(27));
  // clang-format on
  return table;
}

}  // namespace quorvel
