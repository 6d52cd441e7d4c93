#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/providers/ai/ai_tools_context.h"
#include "app/providers/events/events_provider.h"

namespace quorvel {

// The four tools of the events module's assistant, in the order shown.
enum class EventAiTool { summarizeDay, summarizeWeek, generateEvents, prepTasks };

// How a tool ended: whether the tools dialog closes, and what it shows.
struct EventAiOutcome {
  bool close = true;
  std::optional<std::string> resultText;  // the result dialog
  std::optional<std::string> snackText;

  friend bool operator==(const EventAiOutcome&, const EventAiOutcome&) = default;
};

// Everything a tool works with.
struct EventAiToolsContext : AiToolsContext {
  EventsProvider* events = nullptr;
  // The description of "Generate events": none or blank keeps the dialog open.
  std::function<Task<std::optional<std::string>>()> askPrompt;
  // Which of several events the preparation tasks are for; none when dismissed.
  std::function<Task<std::optional<StoredEvent>>(std::vector<StoredEvent>)> chooseEvent;
  // How a draft becomes an event; when not given, the holder's, in the default target calendar
  // with the selected project, as a new event of the editor.
  std::function<Task<StoredEvent>(NewEvent)> createEvent;
  // Where preparation tasks are written; none, or no `pickTaskList`: the tool stops silently.
  TaskAiTarget* tasks = nullptr;
  // The list that receives preparation tasks, chosen (or created) before the slot is claimed;
  // none when the choice was dismissed.
  std::function<Task<TaskListPtr>()> pickTaskList;
};

// Runs one tool to its end. "Generate events" creates the drafts at once and leaves them on the
// keep-or-undo card; every other way out gives the slot back. A creation that fails stops the
// run: the events made so far stay, on the card. Errors other than backend failures pass on
// (after the slot is given back).
Task<EventAiOutcome> runEventAiTool(EventAiTool tool, EventAiToolsContext context);

}  // namespace quorvel
