#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/json.h"
#include "app/models/task.h"

namespace quorvel {

enum class TemplateModule { task, note };

// "task" or "note", as the template records store it.
std::string_view templateModuleKey(TemplateModule module);

// The filling of a new-task form kept in a template. Reading never fails: what cannot be read
// takes its default.
struct TaskTemplatePayload {
  std::string text;
  std::string notes;
  TaskImportance importance = TaskImportance::none;
  std::optional<int64_t> colorKey;
  std::optional<std::string> projectId;
  std::vector<std::string> tagIds;
  std::vector<std::string> subtasks;
  TaskRepeatInterval repeat = TaskRepeatInterval::none;
  std::optional<int64_t> repeatEveryDays;
  std::optional<int64_t> estimateMinutes;

  OrderedJson toJson() const;
  std::string encode() const;
  static TaskTemplatePayload decode(std::string_view text);
  // Nothing worth keeping (the project and the repeat interval do not count).
  bool isEmpty() const;

  bool operator==(const TaskTemplatePayload&) const = default;
};

// The filling of a new-note form; the body is delta JSON without embeds.
struct NoteTemplatePayload {
  std::string title;
  std::string contentJson;
  TaskImportance importance = TaskImportance::none;
  std::optional<int64_t> colorKey;
  std::optional<std::string> projectId;
  std::vector<std::string> tagIds;

  OrderedJson toJson() const;
  std::string encode() const;
  static NoteTemplatePayload decode(std::string_view text);
  bool isEmpty() const;

  bool operator==(const NoteTemplatePayload&) const = default;
};

// A delta body with every embed and every operation without a text insert dropped, ending with a
// line break; "" when nothing readable is left.
std::string stripNoteEmbeds(std::string_view contentJson);

}  // namespace quorvel
