#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/l10n/catalog_holder.h"
#include "app/providers/ai/ai_pending_change_provider.h"
#include "app/providers/ai/task_ai_target.h"
#include "app/repositories/ai/ai_repository.h"

namespace quorvel {

// The session an assistant request is made with.
struct AiRequestContext {
  std::string token;
  std::string tokenType;
  std::string email;
};

// What the tools of every module work with; each module's context adds its holders and askers.
// The holders live for the whole process.
struct AiToolsContext {
  AiPendingChangeProvider* pending = nullptr;
  const CatalogHolder* catalog = nullptr;
  std::function<std::optional<AiRequestContext>()> requestContext;
  // A fresh client per request; tests point it at their backend.
  std::function<std::unique_ptr<AiRepository>()> makeRepository;
  // False once the dialog is gone: answers that arrive then are dropped, nothing applied.
  std::function<bool()> isShown;

  std::unique_ptr<AiRepository> client() const {
    return makeRepository ? makeRepository() : std::make_unique<AiRepository>();
  }
  bool shown() const { return !isShown || isShown(); }
};

// What resolveAiErrorMessage takes for a failed answer: its message key, else its message.
template <typename T>
std::string aiFailureKey(const AiResult<T>& answer) {
  return answer.messageKey.value_or(answer.message.value_or(""));
}

// The drafts become tasks of `list` and go on the keep-or-undo card ("n tasks"), whose Undo
// deletes exactly those tasks; the claim goes with the card. A write failing part way still
// offers the card for the tasks made before it. None when every draft became a task, else the
// failure text.
Task<std::optional<std::string>> offerDraftedTasks(const AiToolsContext& context,
                                                   AiClaimGuard& claim, TaskAiTarget* tasks,
                                                   std::vector<AiGeneratedTaskDraft> drafts,
                                                   TaskListPtr list);

using AiDraftedTasks = AiResult<std::vector<AiGeneratedTaskDraft>>;

// What a tool that turns its note or event into tasks brings to the shared flow.
struct TaskExtraction {
  // The list the tasks go to; none when the choice was dismissed.
  std::function<Task<TaskListPtr>()> pickList;
  std::function<Task<AiDraftedTasks>(AiRepository&, const AiRequestContext&, const TaskList&)>
      request;
  // Shown when the answer holds no tasks.
  std::string noneText;
};

// Choose the list, claim the change slot, ask, then offer the tasks made on the card. The text
// to show when it ends otherwise (none: nothing to say). The claim is released on every outcome
// but the card; a list created while choosing stays.
Task<std::optional<std::string>> runTaskExtraction(AiToolsContext context, TaskAiTarget* tasks,
                                                   AiRequestContext session,
                                                   TaskExtraction steps);

}  // namespace quorvel
