/*
 * Fills a module menu's hooks from the shell's holders. Callbacks and pointers are copied, but the
 * auth holder is captured by reference and must outlive the hooks.
 */
#include "app/ui/views/common/main_view_holders.h"

#include "app/providers/ai/task_ai_tools.h"
#include "app/ui/views/common/module_left_menu.h"

namespace quorvel::ui {

void fillModuleMenuHooks(ModuleLeftMenuHooks& hooks, const MainViewHolders& holders,
                         AppModule module) {
  // A missing screen leaves its hook as it was.
  if (holders.showToday) hooks.showToday = [show = holders.showToday] { show(false, {}); };
  if (holders.showSearch) hooks.showSearch = [show = holders.showSearch, module] { show(module); };
  hooks.aiPending = holders.aiPendingChange;
  hooks.aiRequestContext = [&auth = holders.auth, account = holders.account] {
    return readAiRequestContext(auth, account);
  };
  hooks.projectClearers = holders.projectClearers;
}

}  // namespace quorvel::ui
