/*
 * Sets up the common tag picker for documents in two ways: as a dialog for the tags of one
 * document, and as a style for the menu's tag filter. The dialog's store reads and creates tags
 * through the documents provider, while the style changes only texts, theme and width.
 */
#include "app/ui/views/documents/documents_tag_picker_dialog.h"

#include "app/providers/documents/documents_provider.h"
#include "app/ui/components/sheets/tag_picker_dialog.h"
#include "app/ui/views/documents/document_parts.h"

namespace quorvel::ui {

std::shared_ptr<DialogHandle<std::vector<std::string>>> DocumentsTagPickerDialog::show(
    Gtk::Widget& context, std::vector<std::string> selected, DocumentsProvider& documents,
    const CatalogHolder& catalog, DialogCallback<std::vector<std::string>> onResult) {
  TagPickerStore store;
  // Both callbacks hold the provider by reference, so it has to outlive the dialog. This one reads
  // the tags anew at each call.
  store.tags = [&documents] { return documents.tags(); };
  store.create = [&documents](int64_t color, const std::string& name) {
    return documents.createTag(color, name);
  };
  store.tabTheme = &documentsTabTheme();
  store.promptedNewTagColor = DocumentsProvider::kDefaultTagColor;
  store.width = kWidth;
  return TagPickerDialog::show(context, documents.tags(), std::move(selected), std::move(store),
                               catalog, false, std::move(onResult));
}

void DocumentsTagsSheet::style(TagPickerStore& store) {
  store.title = &AppLocalizations::documentsAllTags;
  store.emptyText = &AppLocalizations::documentsTagsEmpty;
  store.tabTheme = &documentsTabTheme();
  store.width = kMaxWidth;
  store.widthIsMaximum = true;
}

}  // namespace quorvel::ui
