#pragma once

#include <gtkmm.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "app/l10n/catalog_holder.h"
#include "app/providers/ai/event_ai_tools.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel::ui {

// The events module's assistant tools: summarise the day or the week, generate events from a
// description, preparation tasks for an upcoming event. One tool at a time; the dialog closes when
// a tool is done (a result dialog it opened stays) and stays open when the prompt was left empty.
std::shared_ptr<DialogHandle<bool>> showEventsAiToolsDialog(Gtk::Widget& context,
                                                            EventAiToolsContext tools);

// The description of "Generate events": the trimmed text, or none.
std::shared_ptr<DialogHandle<std::string>> showEventsAiPromptDialog(
    Gtk::Widget& context, const CatalogHolder& catalog, DialogCallback<std::string> onResult);

// The dialog's body (tests drive it).
class EventsAiToolsPanel : public Gtk::Box {
 public:
  EventsAiToolsPanel(EventAiToolsContext tools, std::weak_ptr<DialogHandle<bool>> handle);

  void runTool(EventAiTool tool);
  bool isBusy() const { return busy_; }
  Gtk::Button& closeButton() { return close_; }
  Gtk::Button& toolButton(EventAiTool tool) { return *toolButtons_[static_cast<int>(tool)]; }

 private:
  Task<void> run(EventAiTool tool);
  void setBusy(bool busy);
  bool stillShown() const;

  EventAiToolsContext params_;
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
