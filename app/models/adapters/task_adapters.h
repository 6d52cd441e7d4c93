#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/task.h"

namespace quorvel {

class TaskImportanceAdapter : public EnumByteAdapter<TaskImportance, 1, kTaskImportanceCount> {};
class TaskRepeatIntervalAdapter
    : public EnumByteAdapter<TaskRepeatInterval, 2, kTaskRepeatIntervalCount> {};

class TaskSubtaskAdapter : public vurn::TypeAdapter<TaskSubtask> {
 public:
  int typeId() const override { return 3; }
  std::shared_ptr<TaskSubtask> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const TaskSubtask& subtask) const override;
};

class TaskAttachmentAdapter : public vurn::TypeAdapter<TaskAttachment> {
 public:
  int typeId() const override { return 4; }
  std::shared_ptr<TaskAttachment> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const TaskAttachment& attachment) const override;
};

class TaskAdapter : public vurn::TypeAdapter<Task> {
 public:
  int typeId() const override { return 5; }
  std::shared_ptr<Task> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const Task& task) const override;
};

}  // namespace quorvel
