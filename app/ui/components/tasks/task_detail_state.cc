/*
 * Holds the task form's logic apart from its widgets, from opening a task to storing it. The
 * fields are filled from a task, a selected project or a template, then edited in place, with
 * numbers kept as typed text and parsed on demand. Comparing two snapshots tells whether something
 * changed. A save goes in two steps: planTaskSave copies what is to be stored, and runTaskSave
 * works from that copy, so later edits to the form do not reach it. The last functions turn
 * importance levels into colours, labels and menu entries.
 */
#include "app/ui/components/tasks/task_detail_state.h"

#include <algorithm>
#include <charconv>

#include "app/common/text/unicode_text.h"
#include "app/common/uuid.h"
#include "app/l10n/app_localizations.h"
#include "app/ui/components/common/app_actions.h"
#include "app/ui/components/common/app_menu.h"

#include "app/providers/tasks/tasks_provider.h"

namespace quorvel::ui {
namespace {

// Strips ASCII whitespace from both ends; text of nothing else comes back empty. For " ab " the
// first kept character is at 1 and the last at 2, so 2 - 1 + 1 = 2 characters are taken.
std::string trimmedField(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

std::string isoOrEmpty(const std::optional<DateTime>& value) {
  return value ? value->toIso8601String() : std::string();
}

// An edited copy takes the value, or clears the field when there is none.
template <typename Field, typename Value>
void setOrClear(Field& field, bool& clear, const Value& value) {
  // An empty optional in the copy options cannot by itself say that a field should be emptied, so
  // the separate flag does. With a value present the flag is left as it was.
  if (value)
    field = value;
  else
    clear = true;
}

// The separator depends on a flag, not on `out` being empty, because the first part may itself be
// empty: "" and "a" give "|a", not "a".
template <typename Items, typename Part>
std::string joined(const Items& items, Part part) {
  std::string out;
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += '|';
    first = false;
    out += part(item);
  }
  return out;
}

}  // namespace

std::optional<int64_t> parseWholeNumber(const std::string& text) {
  const std::string value = trimmedField(text);
  if (value.empty()) return std::nullopt;
  const char* begin = value.data();
  const char* end = value.data() + value.size();
  // from_chars accepts a leading minus but not a plus, so the plus is stepped over.
  if (*begin == '+') ++begin;
  int64_t number = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, number);
  // Reaching the end is required, so "12 h" gives none instead of 12. A lone "+" leaves no digits
  // and a number beyond 64 bits is out of range; both set `ec`.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return number;
}

TaskDetailFields TaskDetailFields::forTask(const TaskItem& task,
                                           const std::optional<std::string>& selectedProjectId) {
  TaskDetailFields f;
  f.title = task.text;
  f.notes = task.notes;
  f.dueDate = task.dueDate;
  f.importance = task.importance;
  f.repeat = task.repeat;
  // A missing number leaves its input empty, which parses back to none, so an untouched field
  // saves as it was.
  if (task.repeatEveryDays) f.repeatEveryDaysInput = std::to_string(*task.repeatEveryDays);
  if (task.estimateMinutes) f.estimateInput = std::to_string(*task.estimateMinutes);
  f.blockedByTaskId = task.blockedByTaskId;
  f.backgroundColorKey = task.backgroundColorKey;
  f.projectId = task.projectId ? task.projectId : selectedProjectId;
  f.assigneeEmail = task.assigneeEmail;
  f.tagIds = task.tagIds;
  f.subtasks = task.subtasks;
  f.attachments = task.attachments;
  f.notifications = task.notifications;
  return f;
}

TaskDetailFields TaskDetailFields::forNewTask(const std::optional<std::string>& selectedProjectId) {
  TaskDetailFields f;
  f.projectId = selectedProjectId;
  return f;
}

// Texts are trimmed, so adding a space at the end is not a change. The values have fixed places,
// so two snapshots can be compared directly. Subtask text typed but not yet added counts as a
// change too.
std::vector<std::string> TaskDetailFields::snapshot() const {
  return {
      trimmedField(title),
      trimmedField(notes),
      trimmedField(subtaskInput),
      isoOrEmpty(dueDate),
      std::to_string(static_cast<int>(importance)),
      std::to_string(static_cast<int>(repeat)),
      trimmedField(repeatEveryDaysInput),
      trimmedField(estimateInput),
      blockedByTaskId.value_or(""),
      backgroundColorKey ? std::to_string(*backgroundColorKey) : std::string(),
      projectId.value_or(""),
      assigneeEmail.value_or(""),
      joined(tagIds, [](const std::string& id) { return id; }),
      joined(subtasks,
             [](const TaskSubtask& s) {
               // The update time is left out, so ticking a subtask and unticking it gives the same
               // snapshot again. A move does show, although it keeps the sort orders, because the
               // subtasks are joined in list order.
               return s.id + ":" + s.text + ":" + (s.completed ? "1" : "0") + ":" +
                      std::to_string(s.sortOrder) + ":" + isoOrEmpty(s.deletedAt);
             }),
      joined(attachments, [](const TaskAttachment& a) { return a.id; }),
      joined(notifications, [](const DateTime& d) { return d.toIso8601String(); }),
  };
}

// The interval is checked first, so a number left over from an earlier custom repeat is not saved
// with, say, a weekly one. Typed "0", "-3" or "two" give none.
std::optional<int64_t> TaskDetailFields::repeatEveryDays() const {
  if (repeat != TaskRepeatInterval::custom) return std::nullopt;
  auto days = parseWholeNumber(repeatEveryDaysInput);
  if (!days || *days <= 0) return std::nullopt;
  return days;
}

std::optional<int64_t> TaskDetailFields::estimateMinutes() const {
  auto minutes = parseWholeNumber(estimateInput);
  if (!minutes || *minutes < 1) return std::nullopt;
  return minutes;
}

bool TaskDetailFields::addSubtaskFromInput(const DateTime& now) {
  std::string text = trimmedField(subtaskInput);
  if (text.empty()) return false;
  TaskSubtask subtask;
  subtask.id = newUuidV4();
  subtask.text = std::move(text);
  // Hidden subtasks count as well: with two shown and one deleted, the new one gets 3.
  subtask.sortOrder = static_cast<int64_t>(subtasks.size());
  subtask.createdAt = now;
  subtask.updatedAt = now;
  subtasks.push_back(std::move(subtask));
  // Cleared once the subtask is in the list; otherwise the snapshot would still see the text as
  // pending input.
  subtaskInput.clear();
  return true;
}

// Takes the subtask out first, so `newIndex` counts positions among the remaining shown ones. An
// unknown id changes nothing.
void TaskDetailFields::moveSubtask(const std::string& id, size_t newIndex) {
  auto found = std::find_if(subtasks.begin(), subtasks.end(),
                            [&](const TaskSubtask& s) { return s.id == id; });
  if (found == subtasks.end()) return;
  TaskSubtask moved = std::move(*found);
  subtasks.erase(found);
  std::vector<size_t> shown;
  for (size_t i = 0; i < subtasks.size(); ++i)
    if (!subtasks[i].deletedAt) shown.push_back(i);
  // Maps the shown position to one in the full list. With A, X (deleted), B, C, moving C to 1
  // leaves A, X, B with shown places 0 and 2, so C goes in at 2: A, X, C, B. An index past the end
  // lands right after the last shown subtask, or at the end of the list when none is shown.
  const size_t at = newIndex < shown.size() ? shown[newIndex]
                    : shown.empty()         ? subtasks.size()
                                            : shown.back() + 1;
  subtasks.insert(subtasks.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
}

std::optional<ParsedDate> suggestedDate(bool isNew, bool dismissed,
                                        const std::optional<DateTime>& dueDate,
                                        const std::optional<ParsedDate>& lastParse) {
  // `lastParse` is tested before it is dereferenced, so the order of these conditions matters. A
  // returned parse thus has both a date and some text, which refreshChip and planTaskSave build
  // on.
  if (!isNew || dismissed || dueDate || !lastParse || !lastParse->date || lastParse->text.empty())
    return std::nullopt;
  return lastParse;
}

TaskSavePlan planTaskSave(const TaskPtr& existing, const std::string& listId,
                          const TaskDetailFields& fields,
                          const std::optional<ParsedDate>& suggestion) {
  TaskSavePlan plan;
  plan.existing = existing;
  plan.listId = existing ? existing->listId : listId;
  // An offered suggestion that the user did not dismiss is accepted by saving: the title becomes
  // the parse's text and the due date its date. Otherwise the form's own title and date are used.
  if (suggestion) {
    plan.text = suggestion->text;
    plan.dueDate = suggestion->date;
  } else {
    plan.text = trimmedField(fields.title);
    plan.dueDate = fields.dueDate;
  }
  plan.fields = fields;
  // The fields are copied with the title and due date as they stand in the form; runTaskSave takes
  // those two from plan.text and plan.dueDate instead.
  plan.fields.notes = trimmedField(fields.notes);
  return plan;
}

// The plan is taken by value so that it lives in the coroutine and survives each co_await; `f`
// refers into that copy. The provider is held by reference and must outlive the save.
Task<TaskPtr> runTaskSave(TasksProvider& tasks, TaskSavePlan plan) {
  const TaskDetailFields& f = plan.fields;
  const auto repeatDays = f.repeatEveryDays();
  const auto estimate = f.estimateMinutes();
  if (plan.existing) {
    TaskCopyOptions o;
    o.text = plan.text;
    o.notes = f.notes;
    // Optional fields go through setOrClear, so one the user emptied is cleared in the stored task
    // and does not keep its old value.
    setOrClear(o.dueDate, o.clearDueDate, plan.dueDate);
    o.notifications = f.notifications;
    o.importance = f.importance;
    o.repeat = f.repeat;
    setOrClear(o.repeatEveryDays, o.clearRepeatEveryDays, repeatDays);
    setOrClear(o.blockedByTaskId, o.clearBlockedBy, f.blockedByTaskId);
    setOrClear(o.estimateMinutes, o.clearEstimate, estimate);
    setOrClear(o.assigneeEmail, o.clearAssignee, f.assigneeEmail);
    o.subtasks = f.subtasks;
    o.attachments = f.attachments;
    setOrClear(o.backgroundColorKey, o.clearBackgroundColor, f.backgroundColorKey);
    o.tagIds = f.tagIds;
    setOrClear(o.projectId, o.clearProject, f.projectId);
    TaskPtr updated = plan.existing->copyWith(o);
    co_await tasks.updateTask(updated);
    co_return updated;
  }

  NewTaskFields created;
  created.notes = f.notes;
  created.dueDate = plan.dueDate;
  created.notifications = f.notifications;
  created.importance = f.importance;
  created.repeat = f.repeat;
  created.tagIds = f.tagIds;
  created.projectId = f.projectId;
  TaskPtr task = tasks.createTask(plan.listId, plan.text, created);
  // Creation fills a missing project with the selected one; "No project" chosen here stays none.
  const bool projectToClear = !f.projectId && task->projectId;
  // The second write is skipped when creation already covered the form, as for a task with just a
  // title, notes and tags.
  if (!f.subtasks.empty() || !f.attachments.empty() || f.backgroundColorKey || repeatDays ||
      f.blockedByTaskId || estimate || f.assigneeEmail || projectToClear) {
    TaskCopyOptions o;
    o.subtasks = f.subtasks;
    o.attachments = f.attachments;
    // These optionals are assigned as they are, since a task just created has no earlier blocker,
    // estimate or colour to clear. The project is the exception and needs its flag.
    o.backgroundColorKey = f.backgroundColorKey;
    o.repeatEveryDays = repeatDays;
    o.blockedByTaskId = f.blockedByTaskId;
    o.estimateMinutes = estimate;
    o.assigneeEmail = f.assigneeEmail;
    o.clearProject = projectToClear;
    task = task->copyWith(o);
    co_await tasks.updateTask(task);
  }
  co_return task;
}

// Trims with trimUnicode, which also handles spaces beyond ASCII, unlike the trimming of a save.
// Due date, reminders, attachments, assignee and blocking task are not carried over.
TaskTemplatePayload TaskDetailFields::templatePayload() const {
  TaskTemplatePayload payload;
  payload.text = std::string(trimUnicode(title));
  payload.notes = std::string(trimUnicode(notes));
  payload.importance = importance;
  payload.colorKey = backgroundColorKey;
  payload.projectId = projectId;
  payload.tagIds = tagIds;
  for (const auto& subtask : subtasks) {
    if (subtask.deletedAt) continue;
    std::string text(trimUnicode(subtask.text));
    if (!text.empty()) payload.subtasks.push_back(std::move(text));
  }
  payload.repeat = repeat;
  payload.repeatEveryDays = repeatEveryDays();
  payload.estimateMinutes = estimateMinutes();
  return payload;
}

// Values a template does not carry, such as the due date, reminders and attachments, keep what the
// form had.
void TaskDetailFields::applyTemplate(const TaskTemplatePayload& payload, const DateTime& now) {
  if (!payload.text.empty()) title = payload.text;
  notes = payload.notes;
  importance = payload.importance;
  backgroundColorKey = payload.colorKey;
  if (payload.projectId) projectId = payload.projectId;
  tagIds = payload.tagIds;
  repeat = payload.repeat;
  // Written back as text because the form keeps numbers as typed; a template without a number
  // empties the input, so an earlier one does not linger.
  repeatEveryDaysInput = payload.repeatEveryDays ? std::to_string(*payload.repeatEveryDays) : "";
  estimateInput = payload.estimateMinutes ? std::to_string(*payload.estimateMinutes) : "";
  subtasks.clear();
  for (size_t i = 0; i < payload.subtasks.size(); ++i) {
    TaskSubtask subtask;
    // Template subtasks are bare texts, so they get new ids here, and applying one template to two
    // tasks does not make them share ids. Sort orders start at 0 because the list was just
    // cleared.
    subtask.id = newUuidV4();
    subtask.text = payload.subtasks[i];
    subtask.sortOrder = static_cast<int64_t>(i);
    subtask.createdAt = now;
    subtask.updatedAt = now;
    subtasks.push_back(std::move(subtask));
  }
}

// The colours are opaque ARGB values. No importance gives no colour, so a caller can leave the
// accent out, while importanceFlagColor puts its own in place.
std::optional<color::Argb> importanceAccent(TaskImportance importance) {
  switch (importance) {
    case TaskImportance::low:
      return 0xFF2196F3;
    case TaskImportance::medium:
      return 0xFFFF9800;
    case TaskImportance::high:
      return 0xFFFF5722;
    case TaskImportance::critical:
      return 0xFFF44336;
    case TaskImportance::none:
      break;
  }
  return std::nullopt;
}

color::Argb importanceFlagColor(TaskImportance importance) {
  return importanceAccent(importance).value_or(0xFF9E9E9E);
}

std::string importanceLabel(const AppLocalizations& l10n, TaskImportance importance) {
  switch (importance) {
    case TaskImportance::none:
      return l10n.taskImportanceNone();
    case TaskImportance::low:
      return l10n.taskImportanceLow();
    case TaskImportance::medium:
      return l10n.taskImportanceMedium();
    case TaskImportance::high:
      return l10n.taskImportanceHigh();
    case TaskImportance::critical:
      return l10n.taskImportanceCritical();
  }
  // Reached just for a number cast to the enum that matches none of the levels.
  return {};
}

std::vector<MenuEntry> importanceMenuEntries(const AppActions& actions,
                                             const AppLocalizations& l10n, TaskImportance current) {
  std::vector<MenuEntry> entries;
  // The loop number serves as the enum value, the action's suffix and the test for the current
  // level, so the levels must be numbered from 0 without gaps, and the actions must use the same
  // numbers.
  for (int i = 0; i < kTaskImportanceCount; ++i)
    entries.push_back(MenuEntry{.action = actions.detailed("importance" + std::to_string(i)),
                                .label = importanceLabel(l10n, static_cast<TaskImportance>(i)),
                                .icon = "flag",
                                .iconColor = importanceFlagColor(static_cast<TaskImportance>(i)),
                                .height = 48,
                                .selected = static_cast<int>(current) == i});
  return entries;
}

}  // namespace quorvel::ui
