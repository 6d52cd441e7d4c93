/*
 * Pairs the list and tag layouts with their type ids, 6 and 7; each adapter fetches its table when
 * it reads or writes.
 */
#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/task_list.h"
#include "app/models/task_tag.h"

namespace quorvel {

const RecordLayout<TaskList>& taskListLayout();
class TaskListAdapter : public RecordLayoutAdapter<TaskList, 6, taskListLayout> {};

const RecordLayout<TaskTag>& taskTagLayout();
class TaskTagAdapter : public RecordLayoutAdapter<TaskTag, 7, taskTagLayout> {};

}  // namespace quorvel
