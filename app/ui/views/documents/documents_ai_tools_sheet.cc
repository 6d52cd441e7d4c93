/*
 * Runs the documents assistant tool and puts its questions to the user. runTool starts a coroutine
 * that gives the tool two callbacks, each of which opens a dialog and waits for its answer, and
 * then waits for the tool itself. The outcome is shown as a text dialog, a snack or both before
 * the panel closes. The choice view filters its candidates by the query and answers by closing its
 * dialog with the chosen document.
 */
#include "app/ui/views/documents/documents_ai_tools_sheet.h"

#include <optional>
#include <utility>

#include "app/ui/components/ai/ai_result_dialog.h"
#include "app/ui/views/documents/document_parts.h"

namespace quorvel::ui {
namespace {

// In the order of DocumentAiTool.
const std::vector<AiToolEntry> kDocumentTools = {
    {"auto_awesome", &AppLocalizations::documentsGenerateDescription,
     &AppLocalizations::documentsGenerateDescriptionDesc},
};

std::shared_ptr<DialogHandle<DocumentPtr>> showDocumentChoiceDialog(
    Gtk::Widget& context, std::string title, std::vector<DocumentPtr> candidates,
    const CatalogHolder& catalog, DialogCallback<DocumentPtr> onResult) {
  return showAiChoiceDialog<DocumentChoiceView>(context, std::move(title), std::move(candidates),
                                                catalog, &documentsTabTheme(),
                                                std::move(onResult));
}

}  // namespace

// ---- The document choice

DocumentChoiceView::DocumentChoiceView(std::vector<DocumentPtr> candidates,
                                       const AppLocalizations& l10n,
                                       std::weak_ptr<DialogHandle<DocumentPtr>> handle)
    : AiChoiceView(l10n.documentsSearchHint(), l10n.documentsSearchNoResults(), kWidth - 48),
      candidates_(std::move(candidates)),
      handle_(std::move(handle)) {
  // The first rows can only be made here: rowsFor reads candidates_, which is set after the base
  // constructor has run.
  refresh();
}

std::vector<AiChoiceView::Row> DocumentChoiceView::rowsFor(const std::string& query) {
  shown_ = filterDocumentsForQuery(candidates_, query);
  std::vector<Row> rows;
  for (const DocumentPtr& document : shown_) {
    const std::string& name = document->title.empty() ? document->fileName : document->title;
    std::string text = name;
    // The file name is added only when it says something more: title "Lease" with file "lease.pdf"
    // gives "Lease — lease.pdf", while a document without a title shows "lease.pdf" once.
    if (!document->fileName.empty() && document->fileName != name) {
      text += " — " + document->fileName;
    }
    rows.push_back({document->id, std::move(text), name,
                    [this, document] {
                      // The handle is weak, so a row chosen after the dialog has gone does
                      // nothing.
                      if (auto h = handle_.lock()) h->close(document);
                    },
                    documentIconName(document->fileType), documentsTabTheme().accent});
  }
  return rows;
}

// ---- The sheet

DocumentsAIToolsSheet::DocumentsAIToolsSheet(DocumentAiToolsContext tools,
                                             std::weak_ptr<DialogHandle<bool>> handle)
    : AiToolsPanel(*tools.catalog, 24, kDocumentTools, std::move(handle), nullptr,
                   documentsTabTheme().accent),
      params_(std::move(tools)) {
  set_name("__documents_ai_tools__");
}

void DocumentsAIToolsSheet::runTool(DocumentAiTool tool) {
  // One run at a time: a tool chosen while another works is ignored, not queued.
  if (isBusy()) return;
  startRun(run(tool), "The documents AI tool");
}

Task<void> DocumentsAIToolsSheet::run(DocumentAiTool tool) {
  // Taken before the first wait, so that it covers the whole run, including the dialogs opened in
  // the middle of it.
  const AliveToken::Watch watch = alive_.watch();
  DocumentAiToolsContext context = runContext(params_, watch);
  const CatalogHolder* catalog = params_.catalog;
  context.pickDocument = [this, watch, catalog](
                             std::string title,
                             std::vector<DocumentPtr> candidates) -> Task<DocumentPtr> {
    auto ask = asker<DocumentPtr>(
        watch, [this, catalog, title = std::move(title),
                candidates = std::move(candidates)](DialogCallback<DocumentPtr> done) {
          return showDocumentChoiceDialog(*this, title, candidates, *catalog, std::move(done));
        });
    std::optional<DocumentPtr> document = co_await ask();
    // A dialog closed without a choice has no value, and the tool receives a null document for it.
    co_return document.value_or(nullptr);
  };
  context.confirmDescription = [this, watch, catalog](std::string description) -> Task<bool> {
    auto ask = asker<bool>(
        watch, [this, catalog, description = std::move(description)](DialogCallback<bool> done) {
          const AppLocalizations& l10n = catalog->l10n();
          return showAiTextDialog(
              *this, documentsTabTheme(), l10n.aiToolsResult(), description,
              {{l10n.dialogCancel(), false}, {l10n.documentsGenerateDescriptionApply(), true}},
              std::move(done));
        });
    std::optional<bool> apply = co_await ask();
    // Cancel answers false and a dismissal answers nothing; both count as a refusal, so only the
    // apply button returns true.
    co_return apply.value_or(false);
  };
  auto outcome = co_await finish(watch, runDocumentAiTool(tool, std::move(context)));
  // Without an outcome there is nothing to show, and the coroutine ends before it uses the panel
  // again.
  if (!outcome) co_return;
  if (outcome->messageText) {
    const AppLocalizations& l10n = catalog->l10n();
    // The message has a single button and its answer changes nothing, hence the empty callback;
    // the run goes on without waiting for it.
    showAiTextDialog(*this, documentsTabTheme(), l10n.documentsGenerateDescription(),
                     *outcome->messageText, {{l10n.close(), true}}, [](std::optional<bool>) {});
  }
  if (outcome->snackText) showSnack(*outcome->snackText);
  closeDone();
}

std::shared_ptr<DialogHandle<bool>> DocumentsAIToolsSheet::show(Gtk::Widget& context,
                                                                DocumentAiToolsContext tools) {
  return showAiToolsPanel(
      context,
      [tools = std::move(tools)](std::weak_ptr<DialogHandle<bool>> handle) {
        // The lambda keeps its own context and the sheet gets a copy. Gtk::manage leaves deleting
        // the sheet to the container that takes it.
        return Gtk::manage(new DocumentsAIToolsSheet(tools, std::move(handle)));
      },
      kMaxWidth, &documentsTabTheme(), AppDialogStyle::Insets{24, 40, 24, 40});
}

}  // namespace quorvel::ui
