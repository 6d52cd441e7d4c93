/*
 * Ties the task types to the type ids 1 to 5. Ids must be unique across all adapters, because
 * registration skips an id that is already taken and the second adapter would silently be left
 * out.
 */
#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/task.h"

namespace quorvel {

class TaskImportanceAdapter : public EnumByteAdapter<TaskImportance, 1, kTaskImportanceCount> {};
class TaskRepeatIntervalAdapter
    : public EnumByteAdapter<TaskRepeatInterval, 2, kTaskRepeatIntervalCount> {};

const RecordLayout<TaskSubtask>& taskSubtaskLayout();
class TaskSubtaskAdapter : public RecordLayoutAdapter<TaskSubtask, 3, taskSubtaskLayout> {};

const RecordLayout<TaskAttachment>& taskAttachmentLayout();
class TaskAttachmentAdapter : public RecordLayoutAdapter<TaskAttachment, 4, taskAttachmentLayout> {
};

const RecordLayout<TaskItem>& taskLayout();
class TaskAdapter : public RecordLayoutAdapter<TaskItem, 5, taskLayout> {};

}  // namespace quorvel
