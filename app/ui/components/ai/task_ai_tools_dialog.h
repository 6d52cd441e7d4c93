#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/l10n/catalog_holder.h"
#include "app/providers/ai/task_ai_tools.h"
#include "app/ui/components/common/alive_token.h"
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
class TaskAiToolsPanel : public Gtk::Box {
 public:
  TaskAiToolsPanel(TaskAiToolsContext tools, std::weak_ptr<DialogHandle<bool>> handle);

  void runTool(TaskAiTool tool);
  bool isBusy() const { return busy_; }
  Gtk::Button& closeButton() { return close_; }
  Gtk::Button& toolButton(TaskAiTool tool) { return *toolButtons_[static_cast<int>(tool)]; }

 private:
  Task<void> run(TaskAiTool tool);
  void setBusy(bool busy);
  bool stillShown() const;
  void showOutcome(const TaskAiOutcome& outcome);

  TaskAiToolsContext params_;
  std::weak_ptr<DialogHandle<bool>> handle_;
  bool busy_ = false;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL, 12};
  Gtk::Label title_;
  Gtk::Button close_;
  Gtk::Stack body_;
  Gtk::Box tools_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box working_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Spinner spinner_;
  Gtk::Label workingLabel_;
  std::array<Gtk::Button*, 4> toolButtons_{};
  AliveToken alive_;
};

}  // namespace quorvel::ui
