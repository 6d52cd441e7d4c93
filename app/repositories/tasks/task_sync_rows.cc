/*
 * Translates task lists, tags and tasks to the JSON rows of the sync exchange and back. The
 * outgoing functions build a whole row from a record, writing null for an unset optional. The
 * incoming ones build a fresh record from a row, and for tasks consult the local record where the
 * row alone cannot settle a value. They store nothing themselves: the repository picks the records
 * to send, and decides whether a received one replaces the local one.
 */
#include "app/repositories/tasks/task_sync_rows.h"

#include <string>
#include <string_view>

#include "app/repositories/sync/sync_rows.h"
#include "app/services/managed_files/managed_file_service.h"

namespace quorvel {

namespace {

using namespace sync_row;

}  // namespace

// createdAt and updatedAt are dereferenced straight from toIsoString, so a record must have both
// stamps set; deletedAt and archivedAt may be unset and are then sent as null.
OrderedJson taskListToSyncRow(const TaskList& list) {
  return OrderedJson{{"id", list.id},
                     {"name", syncSafeText(list.name)},
                     {"color_value", list.colorValue},
                     {"is_shared", list.isShared},
                     {"shared_with", list.sharedWith},
                     {"sort_order", list.sortOrder},
                     {"created_at", *toIsoString(list.createdAt)},
                     {"updated_at", *toIsoString(list.updatedAt)},
                     {"deleted_at", isoOrNull(list.deletedAt)},
                     {"version", list.version},
                     {"background_color_key", orNull(list.backgroundColorKey)},
                     {"background_image_asset", orNull(list.backgroundImageAsset)},
                     {"archived_at", isoOrNull(list.archivedAt)}};
}

OrderedJson taskTagToSyncRow(const TaskTag& tag) {
  OrderedJson row = OrderedJson::object();
  row["id"] = tag.id;
  row["name"] = syncSafeText(tag.name);
  row["color_value"] = tag.colorValue;
  writeStamps(row, tag);
  return row;
}

OrderedJson taskToSyncRow(const TaskItem& task) {
  // The names cross over here: "file_path" in the row is storagePath, the server's place for the
  // file, while the local filePath stays out. A file that has not been uploaded yet goes out with
  // an empty "file_path".
  OrderedJson attachments = OrderedJson::array();
  for (const auto& file : task.attachments) {
    attachments.push_back(OrderedJson{{"id", file.id},
                                      {"file_name", file.fileName},
                                      {"file_path", file.storagePath},
                                      {"file_size", file.fileSize},
                                      {"mime_type", file.mimeType},
                                      {"created_at", *toIsoString(file.createdAt)},
                                      {"file_hash", orNull(file.fileHash)}});
  }
  // due_day depends on the due date: a task whose dueDate is unset but whose dueDay still holds a
  // value sends null for both, so a leftover day cannot arrive without its moment.
  return OrderedJson{{"id", task.id},
                     {"list_id", task.listId},
                     {"project_id", orNull(task.projectId)},
                     {"text", syncSafeText(task.text, 5000)},
                     {"notes", task.notes},
                     {"due_date", isoOrNull(task.dueDate)},
                     {"due_day", task.dueDate ? orNull(task.dueDay) : OrderedJson()},
                     {"notifications", isoList(task.notifications)},
                     {"importance", taskImportanceSyncName(task.importance)},
                     {"repeat", taskRepeatSyncName(task.repeat)},
                     {"repeat_every_days", orNull(task.repeatEveryDays)},
                     {"repeat_anchor_day", orNull(task.repeatAnchorDay)},
                     {"blocked_by_task_id", orNull(task.blockedByTaskId)},
                     {"estimate_minutes", orNull(task.estimateMinutes)},
                     {"completed_at", isoOrNull(task.completedAt)},
                     {"status", taskStatusName(task.status)},
                     {"assignee_email", orNull(task.assigneeEmail)},
                     {"subtasks", subtasksToSyncRows(task.subtasks)},
                     {"attachments", std::move(attachments)},
                     {"completed", task.completed},
                     {"sort_order", task.sortOrder},
                     {"created_at", *toIsoString(task.createdAt)},
                     {"updated_at", *toIsoString(task.updatedAt)},
                     {"deleted_at", isoOrNull(task.deletedAt)},
                     {"version", task.version},
                     {"background_color_key", orNull(task.backgroundColorKey)},
                     {"tag_ids", task.tagIds}};
}

std::shared_ptr<TaskList> taskListFromSyncRow(const OrderedJson& row) {
  auto list = std::make_shared<TaskList>();
  list->id = readSyncRowId(row).value_or("");
  list->name = text(row, "name");
  // The fallback 0xFF3989FF is 4281960959, above the signed 32-bit maximum of 2147483647, so a
  // colour must not pass through a 32-bit int.
  list->colorValue = integer(row, "color_value", 0xFF3989FF);
  list->isShared = flag(row, "is_shared");
  list->sharedWith = readStringList(member(row, "shared_with"));
  list->sharingRole = readNullableString(member(row, "sharing_role"));
  list->sharedByUserId = readNullableString(member(row, "shared_by_user_id"));
  list->sharedByEmail = readNullableString(member(row, "shared_by_email"));
  list->sharedMemberEmails = readStringList(member(row, "shared_member_emails"));
  list->sortOrder = integer(row, "sort_order", 0);
  readStamps(row, *list);
  list->backgroundColorKey = readNullableInt(member(row, "background_color_key"));
  list->backgroundImageAsset = readNullableString(member(row, "background_image_asset"));
  list->archivedAt = parseNullableDateTime(member(row, "archived_at"));
  return list;
}

std::shared_ptr<TaskTag> taskTagFromSyncRow(const OrderedJson& row) {
  auto tag = std::make_shared<TaskTag>();
  tag->id = readSyncRowId(row).value_or("");
  tag->name = text(row, "name");
  tag->colorValue = integer(row, "color_value", 0xFF2196F3);
  readStamps(row, *tag);
  return tag;
}

// The result is a new object; local is read but not changed, and with a null local the open values
// become unset. Unlike the list and tag readers, this one also sets syncedAt from marker.
std::shared_ptr<TaskItem> taskFromSyncRow(const OrderedJson& row, const DateTime& marker,
                                          const TaskItem* local) {
  auto task = std::make_shared<TaskItem>();
  task->id = readSyncRowId(row).value_or("");
  task->listId = text(row, "list_id");
  task->text = text(row, "text");
  task->notes = text(row, "notes");

  std::optional<TaskStatus> status;
  if (auto name = readNullableString(member(row, "status"))) status = taskStatusFromName(*name);
  const bool completed = flag(row, "completed");
  if (!status || (*status == TaskStatus::todo && completed)) {
    task->status = completed ? TaskStatus::done : TaskStatus::todo;
    task->completed = completed;
  } else {
    task->status = *status;
    task->completed = *status == TaskStatus::done;
  }

  SyncDue due =
      readSyncDue(row, local ? local->dueDate : std::nullopt, local ? local->dueDay : std::nullopt);
  task->dueDate = due.date;
  task->dueDay = std::move(due.day);

  task->notifications = readDateTimeList(member(row, "notifications"));
  task->importance = taskImportanceFromSync(member(row, "importance"));
  task->repeat = taskRepeatFromSync(member(row, "repeat"));
  task->repeatEveryDays = readNullableInt(member(row, "repeat_every_days"));
  // An absent key and a null one differ: with a local anchor of 31, a row without the key keeps
  // 31, while a row with a null key clears it.
  task->repeatAnchorDay = row.contains("repeat_anchor_day")
                              ? readNullableInt(member(row, "repeat_anchor_day"))
                              : (local ? local->repeatAnchorDay : std::nullopt);
  task->blockedByTaskId = readNullableString(member(row, "blocked_by_task_id"));
  task->estimateMinutes = readNullableInt(member(row, "estimate_minutes"));
  task->completedAt = parseNullableDateTime(member(row, "completed_at"));
  task->assigneeEmail = readNullableString(member(row, "assignee_email"));

  task->subtasks = subtasksFromSyncRows(member(row, "subtasks"));
  // The attachment list is rebuilt from the row, so its order and members are the row's.
  for (const auto& item : readMapList(member(row, "attachments"))) {
    TaskAttachment file;
    file.id = text(item, "id");
    file.fileName = text(item, "file_name");
    file.storagePath = text(item, "file_path");
    file.fileSize = integer(item, "file_size", 0);
    auto mime = readNullableString(member(item, "mime_type"));
    file.mimeType = mime ? *mime : "application/octet-stream";
    file.createdAt = instant(item, "created_at");
    file.fileHash = readNullableString(member(item, "file_hash"));
    // The row has no local path, so it is carried over from the local attachment with the same id.
    // Both storage paths are handed over because a changed one means the local copy belongs to an
    // older file. Without a match filePath stays empty.
    if (local) {
      for (const auto& old : local->attachments) {
        if (old.id != file.id) continue;
        file.filePath = preservedLocalFilePath(old.filePath, old.storagePath, file.storagePath);
        break;
      }
    }
    task->attachments.push_back(std::move(file));
  }

  task->sortOrder = integer(row, "sort_order", 0);
  readStamps(row, *task);
  task->backgroundColorKey = readNullableInt(member(row, "background_color_key"));
  task->tagIds = readStringList(member(row, "tag_ids"));
  task->projectId = readNullableString(member(row, "project_id"));
  task->syncedAt = marker;
  return task;
}

}  // namespace quorvel
