#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/async/task.h"
#include "app/providers/ai/ai_tools_context.h"

namespace quorvel {

class AuthProvider;
class AccountProvider;

// None without a trimmed token or account address (the session's, else the account's).
std::optional<AiRequestContext> readAiRequestContext(const AuthProvider& auth,
                                                     const AccountProvider* account);

// The four tools of the tasks module's assistant, in the order shown.
enum class TaskAiTool { summarizeDueToday, rewriteList, summarizeList, generateTasks };

bool changesTasks(TaskAiTool tool);

// What the tools dialog shows when a tool ends.
struct TaskAiOutcome {
  enum class Kind { nothing, snack, resultDialog };
  Kind kind = Kind::nothing;
  std::string text;

  friend bool operator==(const TaskAiOutcome&, const TaskAiOutcome&) = default;
};

// Everything a tool works with.
struct TaskAiToolsContext : AiToolsContext {
  TaskAiTarget* tasks = nullptr;
  // The goal of "Generate tasks"; none or blank stops quietly. Set by the tools dialog.
  std::function<Task<std::optional<std::string>>()> askGoal;
};

// A change-making tool while the assistant slot is taken: the resolve-first snack, before the
// tool starts. None when the tool may run.
std::optional<TaskAiOutcome> refuseTaskAiTool(TaskAiTool tool,
                                              const AiPendingChangeProvider& pending,
                                              const AppLocalizations& l10n);

// Runs one tool to its end. The two tools that change tasks apply their answer at once and leave
// it on the keep-or-undo card; every other way out gives the slot back. Errors other than
// backend failures pass on (after the slot is given back).
Task<TaskAiOutcome> runTaskAiTool(TaskAiTool tool, TaskAiToolsContext context);

}  // namespace quorvel
