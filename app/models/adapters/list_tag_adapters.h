#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/task_list.h"
#include "app/models/task_tag.h"

namespace quorvel {

class TaskListAdapter : public vurn::TypeAdapter<TaskList> {
 public:
  int typeId() const override { return 6; }
  std::shared_ptr<TaskList> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const TaskList& list) const override;
};

class TaskTagAdapter : public vurn::TypeAdapter<TaskTag> {
 public:
  int typeId() const override { return 7; }
  std::shared_ptr<TaskTag> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const TaskTag& tag) const override;
};

}  // namespace quorvel
