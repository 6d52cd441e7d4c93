/*
 * Fits the common module menu to documents. The constructor hands the base a table of keys, icons
 * and texts together with a list adapter over the documents provider, then has the entries
 * finished; the two overrides open the assistant tools and style the tag filter.
 */
#include "app/ui/views/documents/documents_left_menu.h"

#include <utility>

#include "app/ui/views/documents/documents_ai_tools_sheet.h"
#include "app/ui/views/documents/documents_tag_picker_dialog.h"

namespace quorvel::ui {
namespace {

// Texts are pointers to AppLocalizations members rather than strings, so one table serves every
// language.
const ModuleLeftMenuLook kDocumentsLook{
    .module = AppModule::documents,
    .name = "documents-left-menu",
    .allKey = DocumentsLeftMenu::kAllDocs,
    .addKey = DocumentsLeftMenu::kAddList,
    .listIcon = "folder",
    .listIconFallback = nullptr,
    .backgroundLook = ListBackgroundPickerLook::notes,
    .allText = &AppLocalizations::allDocsShort,
    .searchText = &AppLocalizations::documentsSearch,
    .listTexts = {.add = &AppLocalizations::documentsAddList,
                  .create = &AppLocalizations::documentsListNew,
                  .nameHint = &AppLocalizations::documentsListNameHint,
                  .rename = &AppLocalizations::documentsListRename,
                  .remove = &AppLocalizations::documentsListDelete,
                  .removeConfirm = &AppLocalizations::documentsListDeleteConfirm,
                  .options = &AppLocalizations::documentsListOptions},
    .tagViewText = &AppLocalizations::documentsTagView,
    .searchLeads = true,
    .addFilled = true,
    .listDialogsInModuleColours = true,
};

}  // namespace

DocumentsLeftMenu::DocumentsLeftMenu(DocumentsProvider& documents, ProjectsProvider& projects,
                                     const CatalogHolder& catalog, DocumentsLeftMenuHooks hooks,
                                     AccountProvider* account)
    : ModuleLeftMenu(kDocumentsLook,
                     std::make_shared<LeftMenuListsOf<DocumentsProvider>>(documents), projects,
                     catalog, hooks, account),
      documents_(documents) {
  // Called from this body and not left to the base constructor: only now is documents_ bound, and
  // only now do virtual calls reach the overrides of this class.
  finishEntries();
}

DocumentsLeftMenu::~DocumentsLeftMenu() = default;

void DocumentsLeftMenu::openAiTools() {
  auto tools = aiToolsContext<DocumentAiToolsContext>();
  // The context holds a plain pointer, so the provider has to outlive the sheet, which this method
  // does not wait for.
  tools.documents = &documents_;
  DocumentsAIToolsSheet::show(*this, std::move(tools));
}

void DocumentsLeftMenu::styleTagFilter(TagPickerStore& store) const {
  DocumentsTagsSheet::style(store);
}

}  // namespace quorvel::ui
