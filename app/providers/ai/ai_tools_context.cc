/*
 * Turns an assistant's answer into tasks that the user can keep or undo. The flow asks for a list,
 * claims the shared change slot, sends the request, writes the drafts and then offers the written
 * tasks as one pending change. A guard in the flow's frame gives the claim back on an early return
 * or exception, unless the offer succeeded.
 */
#include "app/providers/ai/ai_tools_context.h"

#include <exception>
#include <utility>

#include "app/common/debug_log.h"
#include "app/repositories/ai/ai_error_message.h"

namespace quorvel {
namespace {

// Accepting has nothing to do because the tasks are already written; undoing deletes by the ids
// copied here.
bool offerCreated(const AiToolsContext& context, TaskAiTarget* tasks,
                  const std::vector<TaskPtr>& created) {
  std::vector<std::string> ids;
  for (const TaskPtr& task : created) ids.push_back(task->id);
  return context.pending->showPendingChange(
      context.catalog->l10n().aiTaskChangesGenerateReady(static_cast<int64_t>(created.size())),
      []() -> Task<void> { co_return; },
      [tasks, ids]() -> Task<void> {
        tasks->deleteTasksBatch(ids);
        co_return;
      });
}

}  // namespace

Task<std::optional<std::string>> offerDraftedTasks(const AiToolsContext& context,
                                                   AiClaimGuard& claim, TaskAiTarget* tasks,
                                                   std::vector<AiGeneratedTaskDraft> drafts,
                                                   TaskListPtr list) {
  std::vector<TaskPtr> created;
  bool failed = false;
  try {
    created = co_await tasks->createTasksFromAiDrafts(std::move(drafts), list);
  } catch (const PartialTaskWrite& error) {
    debugLog(std::string("could not add every AI task: ") + error.what());
    // With 5 drafts and 3 tasks in the error, the card counts 3, its undo deletes those 3, and the
    // caller still gets the failure text.
    created = error.created;
    failed = true;
  } catch (const std::exception& error) {
    debugLog(std::string("could not add AI tasks: ") + error.what());
    failed = true;
  }
  // Tasks made before a failure can still be taken back.
  if (!created.empty() && offerCreated(context, tasks, created)) claim.handOver();
  if (failed) co_return context.catalog->l10n().requestFailed();
  co_return std::nullopt;
}

Task<std::optional<std::string>> runTaskExtraction(AiToolsContext context, TaskAiTarget* tasks,
                                                   AiRequestContext session,
                                                   TaskExtraction steps) {
  const CatalogHolder* catalog = context.catalog;
  // The list is chosen before the slot is claimed: no claim is held while the user chooses.
  TaskListPtr list;
  if (steps.pickList) list = co_await steps.pickList();
  if (!list || !tasks || !context.shown()) co_return std::nullopt;
  AiPendingChangeProvider& pending = *context.pending;
  if (!pending.claim()) co_return catalog->l10n().aiTaskChangesResolveFirst();
  AiClaimGuard claim(pending);
  auto ai = context.client();
  AiDraftedTasks answer = co_await steps.request(*ai, session, *list);
  // This is the last check of the dialog: once the drafts start being written, the card is offered
  // even if the dialog closes.
  if (!context.shown()) co_return std::nullopt;
  // An answer marked ok but without a value is treated as a failure too; an empty list means no
  // tasks were found.
  if (!answer.isOk || !answer.value) {
    co_return resolveAiErrorMessage(catalog->l10n(), aiFailureKey(answer));
  }
  if (answer.value->empty()) co_return std::move(steps.noneText);
  co_return co_await offerDraftedTasks(context, claim, tasks, std::move(*answer.value), list);
}

}  // namespace quorvel
