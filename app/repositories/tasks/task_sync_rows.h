#pragma once

#include <memory>

#include "app/common/json.h"
#include "app/common/time/date_time.h"
#include "app/models/task.h"
#include "app/models/task_list.h"
#include "app/models/task_tag.h"

namespace quorvel {

// The rows of "api/sync/tasks". The list and tag rows are also those of the notes and documents
// exchanges, and the tag row that of the events exchange. Local file paths and the server-set
// sharing fields are never sent.
OrderedJson taskListToSyncRow(const TaskList& list);
OrderedJson taskTagToSyncRow(const TaskTag& tag);
OrderedJson taskToSyncRow(const TaskItem& task);

// Received rows; the id must already be known to be readable (see readSyncRowId).
std::shared_ptr<TaskList> taskListFromSyncRow(const OrderedJson& row);
std::shared_ptr<TaskTag> taskTagFromSyncRow(const OrderedJson& row);
// `local` (may be null) supplies what the row leaves open: the due day of an unchanged due
// moment, an absent repeat anchor and the local paths of unchanged attachment files.
std::shared_ptr<TaskItem> taskFromSyncRow(const OrderedJson& row, const DateTime& marker,
                                          const TaskItem* local);

}  // namespace quorvel
