#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/l10n/catalog_holder.h"
#include "app/providers/ai/task_ai_tools.h"
#include "app/ui/components/ai/ai_tools_panel.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel::ui {

// The tasks module's assistant tools: summarise today, rewrite the list, summarise the list,
// generate tasks from a goal. The dialog supplies the context's goal prompt and shown test. After a
// tool ran the dialog closes itself; a result dialog it opened stays. Not awaited by the caller.
std::shared_ptr<DialogHandle<bool>> showTaskAiToolsDialog(Gtk::Widget& context,
                                                          TaskAiToolsContext tools);

// The goal prompt of "Generate tasks": the trimmed goal, or none.
std::shared_ptr<DialogHandle<std::string>> showAiGeneratePromptDialog(
    Gtk::Widget& context, const CatalogHolder& catalog, DialogCallback<std::string> onResult);

// The dialog's body (tests drive it).
class TaskAiToolsPanel : public AiToolsPanel<TaskAiTool> {
 public:
  TaskAiToolsPanel(TaskAiToolsContext tools, std::weak_ptr<DialogHandle<bool>> handle);

  void runTool(TaskAiTool tool) override;

 private:
  Task<void> run(TaskAiTool tool);
  void showOutcome(const TaskAiOutcome& outcome);

  TaskAiToolsContext params_;
};

}  // namespace quorvel::ui
