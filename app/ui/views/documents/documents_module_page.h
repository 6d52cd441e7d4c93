#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/shell/module_menus.h"
#include "app/ui/views/common/module_page_shell.h"
#include "app/ui/views/documents/documents_view.h"

namespace quorvel {
class DocumentsProvider;
class ProjectsProvider;
}  // namespace quorvel

namespace quorvel::ui {

struct MainViewHolders;
class DocumentsLeftMenu;

// The documents module in the main view: its page, the scope title with the number of documents
// shown, the options menu (layout and sort) and the documents left menu over the holder (the
// stand-in's menu without a projects holder).
class DocumentsModulePage : public ListModulePage<DocumentsProvider>,
                            public DocumentsOptionsTarget {
 public:
  // `view` carries the holder and the texts the page is made over.
  DocumentsModulePage(DocumentsViewContext view, ProjectsProvider* projects,
                      std::unique_ptr<ModuleShellPage> standIn);
  ~DocumentsModulePage() override;
  static std::unique_ptr<DocumentsModulePage> forMainView(const MainViewHolders& holders,
                                                          const CatalogHolder& catalog);

  Gtk::Widget& page() override { return view_; }
  Gtk::Widget& leftMenu() override;
  // The project, the tag view, all documents, or the list with " › " and the open folder.
  std::string title(const AppLocalizations& l10n) const override;
  // The documents shown.
  std::optional<std::size_t> count() const override { return view_.items().size(); }
  std::string optionsTooltip(const AppLocalizations& l10n) const override;
  void showOptions(Gtk::Widget& anchor) override { options_.show(anchor); }
  // The document's sheet; false for an unknown or deleted id.
  bool openItem(std::string_view id) override;

  DocumentsOptionsMenu& options() { return options_; }
  DocumentsView& view() { return view_; }
  DocumentsLeftMenu* menu() const { return menu_.get(); }

  // DocumentsOptionsTarget.
  DocumentsViewOption viewLayout() const override;
  void setViewLayout(DocumentsViewOption layout) override;
  ListSortOption sortOrder() const override;
  void setSortOrder(ListSortOption order) override;

 private:
  std::unique_ptr<ModuleShellPage> standIn_;
  DocumentsView view_;
  DocumentsOptionsMenu options_;
  std::unique_ptr<DocumentsLeftMenu> menu_;
};

}  // namespace quorvel::ui
