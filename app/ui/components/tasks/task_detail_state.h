#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/color/color_utils.h"
#include "app/common/natural_date/natural_date.h"
#include "app/models/task.h"
#include "app/providers/templates/template_payload.h"
#include "app/repositories/tasks/tasks_repository.h"

namespace quorvel {
class AppLocalizations;
class TasksProvider;
}  // namespace quorvel

namespace quorvel::ui {

class AppActions;
struct MenuEntry;


// What the task sheet edits, apart from its widgets: the values it opened with and the user's
// edits. Text inputs are kept as typed; the parsed values come from the helpers below.
struct TaskDetailFields {
  std::string title;
  std::string notes;
  std::string subtaskInput;
  std::optional<DateTime> dueDate;
  TaskImportance importance = TaskImportance::none;
  TaskRepeatInterval repeat = TaskRepeatInterval::none;
  std::string repeatEveryDaysInput;
  std::string estimateInput;
  std::optional<std::string> blockedByTaskId;
  std::optional<int64_t> backgroundColorKey;
  std::optional<std::string> projectId;
  std::optional<std::string> assigneeEmail;
  std::vector<std::string> tagIds;
  std::vector<TaskSubtask> subtasks;
  std::vector<TaskAttachment> attachments;
  std::vector<DateTime> notifications;

  // An existing task's values; a new task opens with the selected project (if any).
  static TaskDetailFields forTask(const TaskItem& task,
                                  const std::optional<std::string>& selectedProjectId);
  static TaskDetailFields forNewTask(const std::optional<std::string>& selectedProjectId);

  // The sixteen values compared to tell unsaved changes.
  std::vector<std::string> snapshot() const;
  // A whole number above 0 while the repeat is custom.
  std::optional<int64_t> repeatEveryDays() const;
  // A whole number of at least 1.
  std::optional<int64_t> estimateMinutes() const;
  // Appends the trimmed subtask input as an open subtask; false (and nothing added) when blank.
  bool addSubtaskFromInput(const DateTime& now);
  // Moves a subtask to `newIndex` among the shown ones (those without a deletion time); the
  // hidden ones keep their places and every sort order stays as it was.
  void moveSubtask(const std::string& id, size_t newIndex);

  // The form as a template: trimmed texts, the shown non-blank subtasks, the numbers only when
  // they are valid.
  TaskTemplatePayload templatePayload() const;
  // Fills the form from a template. The title changes only to a non-empty text, the project only
  // to a named one; the notes, importance, colour, tags, repeat, numbers and subtasks are replaced.
  void applyTemplate(const TaskTemplatePayload& payload, const DateTime& now);
};

// A whole decimal number (optional sign), or none for anything else.
std::optional<int64_t> parseWholeNumber(const std::string& text);

// The typed date offered under the title of a new task: the parse when it found a date, the title
// keeps some text, no due date is set and the suggestion was not dismissed.
std::optional<ParsedDate> suggestedDate(bool isNew, bool dismissed,
                                        const std::optional<DateTime>& dueDate,
                                        const std::optional<ParsedDate>& lastParse);

// Everything a save stores, taken when the user saves: the rest of the save runs from this alone,
// also after the sheet has gone.
struct TaskSavePlan {
  // Empty for a new task.
  TaskPtr existing;
  std::string listId;
  std::string text;
  std::optional<DateTime> dueDate;
  TaskDetailFields fields;
};

TaskSavePlan planTaskSave(const TaskPtr& existing, const std::string& listId,
                          const TaskDetailFields& fields,
                          const std::optional<ParsedDate>& suggestion);

// Stores the plan: a new task is created, then completed with the fields creation does not take
// (subtasks, attachments, colour, repeat days, blocking task, estimate, assignee, and an explicit
// choice of no project while one is selected); an existing task is updated in one write.
// Failures propagate.
Task<TaskPtr> runTaskSave(TasksProvider& tasks, TaskSavePlan plan);

// The colour of an importance (a row's left border, a flag); none for no importance.
std::optional<color::Argb> importanceAccent(TaskImportance importance);
// A flag's colour: the importance's, grey for none.
color::Argb importanceFlagColor(TaskImportance importance);
// The level's catalog text ("None" ... "Critical").
std::string importanceLabel(const AppLocalizations& l10n, TaskImportance importance);
// The five levels as menu entries that run the actions "<prefix>.importance0" to
// "<prefix>.importance4", the current one marked.
std::vector<MenuEntry> importanceMenuEntries(const AppActions& actions,
                                             const AppLocalizations& l10n, TaskImportance current);

}  // namespace quorvel::ui
