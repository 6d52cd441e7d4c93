#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/sync_stamp.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

// Stored as one byte, the position (type id 1).
enum class TaskImportance { none, low, medium, high, critical };
inline constexpr int kTaskImportanceCount = 5;
// Stored as one byte, the position (type id 2).
enum class TaskRepeatInterval { none, daily, weekly, monthly, yearly, custom };
inline constexpr int kTaskRepeatIntervalCount = 6;
// Stored by name in the task.
enum class TaskStatus { todo, doing, done };

std::string_view taskStatusName(TaskStatus status);
std::optional<TaskStatus> taskStatusFromName(std::string_view name);

// A subtask of a task or note; travels with it.
struct TaskSubtask {
  std::string id;
  std::string text;
  bool completed = false;
  int64_t sortOrder = 0;
  DateTime createdAt;
  DateTime updatedAt;
  std::optional<DateTime> deletedAt;

  struct CopyOptions {
    std::optional<bool> completed{};
    std::optional<DateTime> updatedAt{};
  };
  // Stamps nothing: the caller passes the new updatedAt.
  TaskSubtask copyWith(const CopyOptions& options) const;

  friend bool operator==(const TaskSubtask&, const TaskSubtask&) = default;
};

// A file attached to a task.
struct TaskAttachment {
  std::string id;
  std::string fileName;
  // Relative to the managed files; empty when this device has no copy.
  std::string filePath;
  int64_t fileSize = 0;
  std::string mimeType;
  DateTime createdAt;
  // Empty until uploaded.
  std::string storagePath;
  std::optional<std::string> fileHash;

  friend bool operator==(const TaskAttachment&, const TaskAttachment&) = default;
};

struct TaskCopyOptions;

// A task of the box "tasks" (TaskItem: Task is the name of the coroutine type).
struct TaskItem : vurn::VurnObject, SyncStamp {
  std::string id;
  std::string listId;
  std::string text;
  std::string notes;
  // A due date without a time is local midnight of its day.
  std::optional<DateTime> dueDate;
  std::vector<DateTime> notifications;
  TaskImportance importance = TaskImportance::none;
  TaskRepeatInterval repeat = TaskRepeatInterval::none;
  std::vector<TaskSubtask> subtasks;
  std::vector<TaskAttachment> attachments;
  bool completed = false;
  int64_t sortOrder = 0;
  std::optional<int64_t> backgroundColorKey;
  std::vector<std::string> tagIds;
  std::optional<std::string> projectId;
  std::optional<int64_t> repeatEveryDays;
  std::optional<std::string> blockedByTaskId;
  std::optional<int64_t> estimateMinutes;
  std::optional<DateTime> completedAt;
  // Set this with `completed` (done exactly when completed) when building a task by hand.
  TaskStatus status = TaskStatus::todo;
  std::optional<std::string> assigneeEmail;
  // 1 to 31: the day of the month that monthly and yearly repetitions keep.
  std::optional<int64_t> repeatAnchorDay;
  // "YYYY-MM-DD" of a due date without a time of day.
  std::optional<std::string> dueDay;

  // A new task; see TaskCopyOptions. Stamps updatedAt with now and raises version.
  std::shared_ptr<TaskItem> copyWith(const TaskCopyOptions& options) const;
  std::shared_ptr<TaskItem> copyWith() const;

  // Not completed and the deadline of dueDate has passed (now).
  bool isOverdue() const;

  // Hour or minute not zero (seconds are ignored).
  static bool hasTimeOfDay(const DateTime& due);
  // The moment itself when it has a time of day, else the next day's local midnight.
  static DateTime deadlineOf(const DateTime& due);
  static bool isDuePast(const DateTime& due, const DateTime& now);
};

// Every field optional. `status` wins over `completed` when it changes the status; completedAt
// follows completed. Clearing flags set their field to none whatever value is given.
struct TaskCopyOptions {
  std::optional<std::string> text{};
  std::optional<std::string> notes{};
  std::optional<DateTime> dueDate{};
  std::optional<std::vector<DateTime>> notifications{};
  std::optional<TaskImportance> importance{};
  std::optional<TaskRepeatInterval> repeat{};
  std::optional<int64_t> repeatEveryDays{};
  std::optional<int64_t> repeatAnchorDay{};
  std::optional<std::string> blockedByTaskId{};
  std::optional<int64_t> estimateMinutes{};
  std::optional<std::string> assigneeEmail{};
  std::optional<std::vector<TaskSubtask>> subtasks{};
  std::optional<std::vector<TaskAttachment>> attachments{};
  std::optional<bool> completed{};
  std::optional<TaskStatus> status{};
  std::optional<int64_t> sortOrder{};
  std::optional<DateTime> deletedAt{};
  std::optional<int64_t> backgroundColorKey{};
  std::optional<std::vector<std::string>> tagIds{};
  std::optional<std::string> projectId{};
  bool clearDueDate = false;
  bool clearRepeatEveryDays = false;
  bool clearBlockedBy = false;
  bool clearEstimate = false;
  bool clearAssignee = false;
  bool clearBackgroundColor = false;
  bool clearProject = false;
};

}  // namespace quorvel
