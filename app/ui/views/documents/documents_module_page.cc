/*
 * Connects the documents view to the main window: its title, options, left menu and the opening of
 * single documents. forMainView turns the holders into services for the view and for the detail
 * sheet, builds the page, then adds the open callback and, when there are projects, the menu.
 * Layout and sort are read from and written to the documents holder, so the page keeps no copy
 * that could differ.
 */
#include "app/ui/views/documents/documents_module_page.h"

#include <utility>

#include "app/providers/documents/documents_provider.h"
#include "app/providers/navigation_provider.h"
#include "app/providers/projects_provider.h"
#include "app/ui/components/common/desktop_facades.h"
#include "app/ui/views/common/main_view_holders.h"
#include "app/ui/views/documents/document_detail_sheet.h"
#include "app/ui/views/documents/documents_left_menu.h"

namespace quorvel::ui {

// The options menu's layouts and the holder's are listed in the same order.
static_assert(static_cast<int>(DocumentsViewOption::gridLayout) ==
              static_cast<int>(DocumentsViewLayout::grid));
// viewLayout and setViewLayout cast straight between the two enums, so a layout inserted before
// these in only one of them has to stop the build.
static_assert(static_cast<int>(DocumentsViewOption::filesLayout) ==
              static_cast<int>(DocumentsViewLayout::files));

// The order of construction matters: the base reads view.documents before `view` is moved into
// view_, and options_ takes its catalog from view_, which must therefore be declared before it.
DocumentsModulePage::DocumentsModulePage(DocumentsViewContext view, ProjectsProvider* projects,
                                         std::unique_ptr<ModuleShellPage> standIn)
    : ListModulePage(view.documents, projects, nullptr),
      standIn_(std::move(standIn)),
      view_(std::move(view)),
      options_(*this, view_.actions().context().catalog) {
  options_.actions().attach(view_);
  // Comes last, when the view and the options menu that a change may concern are both in place.
  followChanges();
}

DocumentsModulePage::~DocumentsModulePage() = default;

std::unique_ptr<DocumentsModulePage> DocumentsModulePage::forMainView(
    const MainViewHolders& holders, const CatalogHolder& catalog) {
  std::optional<ProjectPickerServices> picker;
  if (holders.projects != nullptr) {
    picker.emplace(ProjectPickerServices{*holders.projects, catalog, holders.projectClearers});
  }
  DocumentsViewContext view{*holders.documents, catalog};
  view.quickCapture = [&navigation = holders.navigation] { navigation.openCapture(); };
  view.fileDialog = [] { return desktopFileDialog(); };
  view.opener = desktopUrlOpener();
  view.audioRecorder = desktopAudioRecorder();
  view.session = sessionTokenOf(holders.auth);
  view.sync = holders.sync;
  DocumentDetailServices sheet{*holders.documents, catalog, holders.projects};
  sheet.projectClearers = holders.projectClearers;
  // Opener and session are copied from `view` here because it is moved into the page further down.
  sheet.opener = view.opener;
  sheet.audio = desktopAudioPlayer();
  sheet.session = view.session;
  auto page = std::make_unique<DocumentsModulePage>(
      std::move(view), holders.projects,
      makeEmptyModulePage(AppModule::documents, catalog, picker ? &*picker : nullptr,
                          holders.chrome));
  // The view is a member of the page on the heap, so this reference stays valid when the
  // unique_ptr is returned.
  Gtk::Widget& context = page->view();
  // Can only be set once the page exists, since the sheet opens over the page's own view. `sheet`
  // is a local and is captured by value.
  page->view().actions().context().openDocument = [&context, sheet](const DocumentPtr& document) {
    DocumentDetailSheet::show(context, sheet, document);
  };
  if (holders.projects == nullptr) return page;
  DocumentsLeftMenuHooks hooks;
  fillModuleMenuHooks(hooks, holders, AppModule::documents);
  page->menu_ = std::make_unique<DocumentsLeftMenu>(*holders.documents, *holders.projects, catalog,
                                                    std::move(hooks), holders.account);
  return page;
}

Gtk::Widget& DocumentsModulePage::leftMenu() {
  if (menu_) return *menu_;
  return standIn_->leftMenu();
}

bool DocumentsModulePage::openItem(std::string_view id) {
  // Asks the repository and not the items shown, so the id need not belong to the list on screen.
  DocumentPtr document = holder_.repository().getItem(std::string(id));
  if (!document || document->deletedAt) return false;
  if (!view_.actions().context().openDocument) return false;
  view_.actions().context().openDocument(document);
  return true;
}

std::string DocumentsModulePage::title(const AppLocalizations& l10n) const {
  return scopeTitle(l10n, [&] {
    auto list = holder_.selectedList();
    if (!list) return l10n.allDocuments();
    // With folder "Taxes" open in list "Home" the title is "Home › Taxes".
    if (auto folder = holder_.selectedFolder()) return list->name + " › " + folder->name;
    return list->name;
  });
}

std::string DocumentsModulePage::optionsTooltip(const AppLocalizations& l10n) const {
  return l10n.documentsOptions();
}

DocumentsViewOption DocumentsModulePage::viewLayout() const {
  return static_cast<DocumentsViewOption>(holder_.viewLayout());
}

void DocumentsModulePage::setViewLayout(DocumentsViewOption layout) {
  holder_.setViewLayout(static_cast<DocumentsViewLayout>(layout));
}

ListSortOption DocumentsModulePage::sortOrder() const {
  return sortOptionOf(holder_.sortOrder());
}

void DocumentsModulePage::setSortOrder(ListSortOption order) {
  // An option with no counterpart in kDocumentsSortOrders leaves the order as it was.
  if (auto chosen = sortOrderOf(order, kDocumentsSortOrders)) holder_.setSortOrder(*chosen);
}

}  // namespace quorvel::ui
