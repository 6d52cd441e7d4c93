#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/providers/ai/document_ai_tools.h"
#include "app/ui/components/ai/ai_choice_view.h"
#include "app/ui/components/ai/ai_tools_panel.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel::ui {

// The documents module's assistant tools ("Generate Description"), the body of its dialog. The
// dialogs a tool opens sit above it while it works; it closes after every run, and the message
// dialog of a failure stays.
class DocumentsAIToolsSheet : public AiToolsPanel<DocumentAiTool> {
 public:
  static constexpr int kMaxWidth = 480;

  // Not awaited by the caller.
  static std::shared_ptr<DialogHandle<bool>> show(Gtk::Widget& context,
                                                  DocumentAiToolsContext tools);

  DocumentsAIToolsSheet(DocumentAiToolsContext tools, std::weak_ptr<DialogHandle<bool>> handle);

  void runTool(DocumentAiTool tool) override;

 private:
  Task<void> run(DocumentAiTool tool);

  DocumentAiToolsContext params_;
};

// The document choice: a search field over the candidates; answers the document tapped, none on
// Close or a click outside.
class DocumentChoiceView : public AiChoiceView {
 public:
  static constexpr int kWidth = 520;

  DocumentChoiceView(std::vector<DocumentPtr> candidates, const AppLocalizations& l10n,
                     std::weak_ptr<DialogHandle<DocumentPtr>> handle);
  // The documents shown for the current query.
  const std::vector<DocumentPtr>& shown() const { return shown_; }

 protected:
  std::vector<Row> rowsFor(const std::string& query) override;

 private:
  std::vector<DocumentPtr> candidates_;
  std::vector<DocumentPtr> shown_;
  std::weak_ptr<DialogHandle<DocumentPtr>> handle_;
};

}  // namespace quorvel::ui
