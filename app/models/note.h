#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/sync_stamp.h"
#include "app/models/task.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

struct NoteCopyOptions;

// A note of the box "notes"; the body is JSON text of rich-text operations.
struct Note : vurn::VurnObject, SyncStamp {
  std::string id;
  std::string listId;
  std::string title;
  std::string contentJson;
  std::optional<DateTime> dueDate;
  std::vector<DateTime> notifications;
  TaskImportance importance = TaskImportance::none;
  TaskRepeatInterval repeat = TaskRepeatInterval::none;
  std::vector<TaskSubtask> subtasks;
  bool completed = false;
  int64_t sortOrder = 0;
  std::optional<int64_t> backgroundColorKey;
  std::vector<std::string> tagIds;
  std::optional<std::string> projectId;
  // "YYYY-MM-DD" of a due date without a time of day.
  std::optional<std::string> dueDay;

  // A new note; stamps updatedAt with now and raises version.
  std::shared_ptr<Note> copyWith(const NoteCopyOptions& options) const;

  // The plain text of the body (text runs joined, line feeds as blanks, trimmed); empty for a body
  // that is not a JSON list. Cached against the contentJson it was computed from.
  const std::string& previewText() const;

 private:
  mutable std::optional<std::string> previewSource_;
  mutable std::string preview_;
};

struct NoteCopyOptions {
  std::optional<std::string> title{};
  std::optional<std::string> contentJson{};
  std::optional<TaskImportance> importance{};
  std::optional<int64_t> sortOrder{};
  std::optional<std::vector<std::string>> tagIds{};
  std::optional<std::string> projectId{};
  std::optional<int64_t> backgroundColorKey{};
  bool clearProject = false;
  bool clearBackgroundColor = false;
};

}  // namespace quorvel
