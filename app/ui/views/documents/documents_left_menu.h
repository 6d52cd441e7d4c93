#pragma once

#include <string_view>

#include "app/providers/documents/documents_provider.h"
#include "app/ui/views/common/module_left_menu.h"

namespace quorvel::ui {

// What the documents menu asks of the shell (see `ModuleLeftMenuHooks`).
struct DocumentsLeftMenuHooks : ModuleLeftMenuHooks {};

// The left menu of the documents module: All Docs and Add folder, the lists, archived lists, Search
// and Today, the project and tag scopes and the documents assistant tools.
class DocumentsLeftMenu : public ModuleLeftMenu {
 public:
  // Keys of the module's own entries (the others are the common menu's).
  static constexpr std::string_view kAllDocs = "__all_docs__";
  static constexpr std::string_view kAddList = "__add_document_list__";

  DocumentsLeftMenu(DocumentsProvider& documents, ProjectsProvider& projects,
                    const CatalogHolder& catalog, DocumentsLeftMenuHooks hooks = {},
                    AccountProvider* account = nullptr);
  ~DocumentsLeftMenu() override;

  void chooseAllDocs() { chooseAll(); }

 protected:
  void openAiTools() override;
  void styleTagFilter(TagPickerStore& store) const override;

 private:
  DocumentsProvider& documents_;
};

}  // namespace quorvel::ui
