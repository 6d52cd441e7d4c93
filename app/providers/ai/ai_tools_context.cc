#include "app/providers/ai/ai_tools_context.h"

#include <utility>

namespace quorvel {

Task<void> offerDraftedTasks(const AiToolsContext& context, AiClaimGuard& claim,
                             TaskAiTarget* tasks, std::vector<AiGeneratedTaskDraft> drafts,
                             TaskListPtr list) {
  std::vector<TaskPtr> created = co_await tasks->createTasksFromAiDrafts(std::move(drafts), list);
  std::vector<std::string> ids;
  for (const TaskPtr& task : created) ids.push_back(task->id);
  if (context.pending->showPendingChange(
          context.catalog->l10n().aiTaskChangesGenerateReady(static_cast<int64_t>(created.size())),
          []() -> Task<void> { co_return; },
          [tasks, ids]() -> Task<void> {
            tasks->deleteTasksBatch(ids);
            co_return;
          }))
    claim.handOver();
}

}  // namespace quorvel
