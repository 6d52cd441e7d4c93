/*
 * Runs the task assistant's tools as coroutines that end in a TaskAiOutcome: a snack for a missing
 * precondition, a result dialog for a summary or an error, and nothing when the user left or the
 * answer went onto the pending card. Each tool checks its local input first, then the session; the
 * two that change tasks then claim the shared slot, and only after that is the client called. The
 * claim guard holds the slot across the awaits until a pending change takes it over.
 * refuseTaskAiTool gives the slot's answer ahead of a run, by the same changesTasks rule.
 */
#include "app/providers/ai/task_ai_tools.h"

#include <exception>
#include <utility>

#include "app/common/text/unicode_text.h"
#include "app/providers/account_provider.h"
#include "app/providers/auth_provider.h"
#include "app/repositories/ai/ai_error_message.h"

namespace quorvel {
namespace task_ai {
namespace {

using Kind = TaskAiOutcome::Kind;

TaskAiOutcome snack(std::string text) { return {Kind::snack, std::move(text)}; }
TaskAiOutcome result(std::string text) { return {Kind::resultDialog, std::move(text)}; }

template <typename T>
TaskAiOutcome failureOf(const AiResult<T>& answer, const AppLocalizations& l10n) {
  return result(resolveAiErrorMessage(l10n, aiFailureKey(answer)));
}

// Without a session the request never leaves: the tools need an account, the server is fine.
TaskAiOutcome needsAccount(const AppLocalizations& l10n) {
  return result(l10n.accountSubscriptionSignInRequired());
}

// The context is taken by value so that it lives in the coroutine's own frame; a reference could
// dangle once the caller goes on during the await.
Task<TaskAiOutcome> summarizeDueToday(TaskAiToolsContext context) {
  const AppLocalizations& l10n = context.catalog->l10n();
  std::vector<TaskPtr> due = context.tasks->dueToday();
  // Checked before the session, so an empty day is told without an account and costs no request.
  if (due.empty()) co_return snack(l10n.dueTodayEmpty());
  auto session = context.requestContext();
  if (!session) co_return needsAccount(l10n);
  auto ai = context.client();
  auto answer = co_await ai->summarizeDueToday(session->token, std::move(due), session->tokenType);
  if (!answer.isOk) co_return failureOf(answer, context.catalog->l10n());
  // An ok answer without a value shows an empty text here, whereas the tools that change tasks
  // treat it as a failure.
  co_return result(answer.value.value_or(""));
}

// The selected list and its tasks, or the snack that says what is missing.
struct ListScope {
  TaskListPtr list;
  std::vector<TaskPtr> tasks;
  // Must be tested before the other two fields are used: list is null when no list is selected,
  // and tasks is empty when the list has none.
  std::optional<TaskAiOutcome> missing;
};

ListScope listScope(const TaskAiToolsContext& context) {
  const AppLocalizations& l10n = context.catalog->l10n();
  ListScope scope;
  scope.list = context.tasks->selectedList();
  if (!scope.list) {
    scope.missing = snack(l10n.aiToolsNoListSelected());
    return scope;
  }
  scope.tasks = context.tasks->tasksForList(scope.list->id);
  if (scope.tasks.empty()) scope.missing = snack(l10n.aiNoTasksInList());
  return scope;
}

Task<TaskAiOutcome> summarizeList(TaskAiToolsContext context) {
  ListScope scope = listScope(context);
  if (scope.missing) co_return *scope.missing;
  auto session = context.requestContext();
  if (!session) co_return needsAccount(context.catalog->l10n());
  auto ai = context.client();
  // The tasks can be moved into the request because nothing here reads them afterwards;
  // rewriteList passes a copy, as it still needs them for the undo.
  auto answer = co_await ai->summarizeList(session->token, *scope.list, std::move(scope.tasks),
                                           session->tokenType);
  if (!answer.isOk) co_return failureOf(answer, context.catalog->l10n());
  co_return result(answer.value.value_or(""));
}

Task<TaskAiOutcome> rewriteList(TaskAiToolsContext context) {
  ListScope scope = listScope(context);
  if (scope.missing) co_return *scope.missing;
  auto session = context.requestContext();
  if (!session) co_return needsAccount(context.catalog->l10n());
  AiPendingChangeProvider& pending = *context.pending;
  // The slot is claimed after the checks that can end the tool early. It is tested here again
  // because it may have been taken since refuseTaskAiTool was asked.
  if (!pending.claim()) co_return snack(context.catalog->l10n().aiTaskChangesResolveFirst());
  // From here on a return or an exception gives the slot back through the guard, until handOver is
  // called.
  AiClaimGuard claim(pending);
  auto ai = context.client();
  auto answer =
      co_await ai->rewriteList(session->token, *scope.list, scope.tasks, session->tokenType);
  // If the dialog went away during the request, the answer is dropped before anything is written.
  if (!context.shown()) co_return TaskAiOutcome{};
  if (!answer.isOk || !answer.value) co_return failureOf(answer, context.catalog->l10n());
  // Counted now because the next step moves the answer's entries away.
  const int64_t count = static_cast<int64_t>(answer.value->size());
  // The saved copy: the records as they were, shared and never changed.
  std::vector<TaskPtr> saved = scope.tasks;
  TaskAiTarget* tasks = context.tasks;
  co_await tasks->applyAiRewrite(saved, std::move(*answer.value));
  // The rewrite is already stored, so keeping it has nothing to do and only the undo writes. The
  // undo captures the target and the saved records instead of the context, since this coroutine
  // has ended by the time it runs; the target must therefore outlive the card.
  pending.showPendingChange(
      context.catalog->l10n().aiTaskChangesRewriteReady(count), []() -> Task<void> { co_return; },
      [tasks, saved]() -> Task<void> { co_await tasks->restoreTasksSnapshot(saved); });
  // Comes after showPendingChange: if the write or the card throws, the guard still gives the slot
  // back.
  claim.handOver();
  co_return TaskAiOutcome{};
}

Task<TaskAiOutcome> generateTasks(TaskAiToolsContext context) {
  // A pointer, not a reference, so that the texts can be fetched afresh after the wait for the
  // goal.
  const AppLocalizations* l10n = &context.catalog->l10n();
  // The target stays the list selected now, whatever is selected later.
  TaskListPtr target = context.tasks->selectedList();
  if (!target) co_return snack(l10n->aiToolsNoListSelected());
  std::optional<std::string> goal;
  // Without an askGoal callback the goal stays empty and the tool ends quietly, as if the question
  // had been dismissed.
  if (context.askGoal) goal = co_await context.askGoal();
  if (!goal || trimUnicode(*goal).empty() || !context.shown()) co_return TaskAiOutcome{};
  l10n = &context.catalog->l10n();
  auto session = context.requestContext();
  if (!session) co_return needsAccount(*l10n);
  AiPendingChangeProvider& pending = *context.pending;
  if (!pending.claim()) co_return snack(l10n->aiTaskChangesResolveFirst());
  AiClaimGuard claim(pending);
  auto ai = context.client();
  auto answer = co_await ai->generateTasks(session->token, *target, std::string(trimUnicode(*goal)),
                                           session->tokenType);
  if (!context.shown()) co_return TaskAiOutcome{};
  if (!answer.isOk || !answer.value) co_return failureOf(answer, context.catalog->l10n());
  // The claim goes along by reference, so the hand-over is not made here. A returned text is the
  // message of a failure; none means there is nothing more to show.
  std::optional<std::string> failed =
      co_await offerDraftedTasks(context, claim, context.tasks, std::move(*answer.value), target);
  co_return failed ? snack(std::move(*failed)) : TaskAiOutcome{};
}

}  // namespace
}  // namespace task_ai

std::optional<AiRequestContext> readAiRequestContext(const AuthProvider& auth,
                                                     const AccountProvider* account) {
  std::string token(trimUnicode(auth.accessToken().value_or("")));
  std::string email(trimUnicode(auth.email().value_or("")));
  // The account's address is used only when the session's is blank after trimming; the account
  // pointer may be null.
  if (email.empty() && account) email = std::string(trimUnicode(account->email()));
  if (token.empty() || email.empty()) return std::nullopt;
  return AiRequestContext{std::move(token), auth.tokenTypeOrBearer(), std::move(email)};
}

bool changesTasks(TaskAiTool tool) {
  return tool == TaskAiTool::rewriteList || tool == TaskAiTool::generateTasks;
}

std::optional<TaskAiOutcome> refuseTaskAiTool(TaskAiTool tool,
                                              const AiPendingChangeProvider& pending,
                                              const AppLocalizations& l10n) {
  // The summaries are never refused, because they do not touch the slot.
  if (!changesTasks(tool) || !pending.isTaken()) return std::nullopt;
  return task_ai::snack(l10n.aiTaskChangesResolveFirst());
}

Task<TaskAiOutcome> runTaskAiTool(TaskAiTool tool, TaskAiToolsContext context) {
  switch (tool) {
    case TaskAiTool::summarizeDueToday:
      co_return co_await task_ai::summarizeDueToday(std::move(context));
    case TaskAiTool::rewriteList:
      co_return co_await task_ai::rewriteList(std::move(context));
    case TaskAiTool::summarizeList:
      co_return co_await task_ai::summarizeList(std::move(context));
    case TaskAiTool::generateTasks:
      co_return co_await task_ai::generateTasks(std::move(context));
  }
  // Reached only by a value outside the enumerators, since each of the four cases returns.
  co_return TaskAiOutcome{};
}

}  // namespace quorvel
