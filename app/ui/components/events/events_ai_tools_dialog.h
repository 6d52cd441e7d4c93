#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/l10n/catalog_holder.h"
#include "app/providers/ai/event_ai_tools.h"
#include "app/ui/components/ai/ai_tools_panel.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel {
class TasksProvider;
}

namespace quorvel::ui {

// The events module's assistant tools: summarise the day or the week, generate events from a
// description, preparation tasks for an upcoming event. One tool at a time; the dialog closes when
// a tool is done (a result dialog it opened stays) and stays open when the prompt was left empty.
// Preparation tasks go to a list of `taskLists`, chosen or created when the tool runs.
std::shared_ptr<DialogHandle<bool>> showEventsAiToolsDialog(Gtk::Widget& context,
                                                            EventAiToolsContext tools,
                                                            TasksProvider* taskLists = nullptr);

// The description of "Generate events": the trimmed text, or none.
std::shared_ptr<DialogHandle<std::string>> showEventsAiPromptDialog(
    Gtk::Widget& context, const CatalogHolder& catalog, DialogCallback<std::string> onResult);

// The dialog's body (tests drive it).
class EventsAiToolsPanel : public AiToolsPanel<EventAiTool> {
 public:
  EventsAiToolsPanel(EventAiToolsContext tools, TasksProvider* taskLists,
                     std::weak_ptr<DialogHandle<bool>> handle);

  void runTool(EventAiTool tool) override;

 private:
  Task<void> run(EventAiTool tool);

  EventAiToolsContext params_;
  TasksProvider* taskLists_;
};

}  // namespace quorvel::ui
