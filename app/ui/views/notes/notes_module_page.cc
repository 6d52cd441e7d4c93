/*
 * Joins the notes holder, the notes view, the options menu and the note editor into the module's
 * page. Taps and add requests travel from the view through lambdas into services_, whose hooks
 * open the editor; the options menu reaches the holder through the page's NoteOptionsTarget
 * methods. forMainView builds the page first and sets the editor hooks and the left menu
 * afterwards, because the hooks need the finished view as the place to open over.
 */
#include "app/ui/views/notes/notes_module_page.h"

#include "app/providers/navigation_provider.h"
#include "app/providers/projects_provider.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/ui/components/common/desktop_facades.h"
#include "app/ui/components/notes/note_detail_sheet.h"
#include "app/ui/views/common/main_view_holders.h"
#include "app/ui/views/notes/notes_left_menu.h"

namespace quorvel::ui {

// The options menu's choices and the holder's values are listed in the same order.
static_assert(static_cast<int>(NoteViewOption::gridLayout) ==
              static_cast<int>(NoteViewLayout::grid));
static_assert(static_cast<int>(NoteViewOption::listLayout) ==
              static_cast<int>(NoteViewLayout::list));

// The base reads services before it is moved into services_, and view_ and options_ are built from
// services_, so the member order matters. The view's lambdas look up openNote and newNote at each
// call, which lets those hooks be set after construction.
NotesModulePage::NotesModulePage(NotesModuleServices services)
    : ListModulePage(services.notes, services.projects, "notes-left-menu"),
      services_(std::move(services)),
      view_(NotesViewContext{services_.notes, services_.catalog,
                             [this](const NotePtr& note) {
                               if (note && services_.openNote) services_.openNote(note->id);
                             },
                             [this](const std::string& listId) {
                               if (services_.newNote) services_.newNote(listId);
                             },
                             services_.quickCapture}),
      options_(*this, services_.catalog) {
  options_.actions().attach(view_);
  followChanges();
}

NotesModulePage::~NotesModulePage() = default;

std::unique_ptr<NotesModulePage> NotesModulePage::forMainView(const MainViewHolders& holders,
                                                              const CatalogHolder& catalog) {
  NotesModuleServices services{*holders.notes, catalog, holders.projects};
  services.fileDialog = [] { return desktopFileDialog(); };
  // Set before the page exists, since the constructor passes it straight on to the view.
  services.quickCapture = [&navigation = holders.navigation] { navigation.openCapture(); };
  auto page = std::make_unique<NotesModulePage>(std::move(services));
  // The note editor opens over the page, with what the main view's holders offer.
  NoteDetailServices editor{*holders.notes, catalog, holders.projects};
  editor.projectClearers = holders.projectClearers;
  editor.fileDialog = desktopFileDialog();
  editor.files = &ManagedFileService::instance();
  editor.links = holders.links;
  editor.navigation = &holders.navigation;
  editor.templates = holders.templates;
  Gtk::Widget& context = page->view();
  // Holds the editor services by value, as that local is gone when forMainView returns, while the
  // view and the notes holder are held by reference and must outlive the hook.
  page->services_.openNote = [&context, editor, &notes = *holders.notes](const std::string& id) {
    if (auto note = notes.storedNote(id)) NoteDetailSheet::show(context, editor, std::move(note));
  };
  page->services_.newNote = [&context, editor](const std::string& listId) {
    NoteDetailSheet::showNew(context, editor, listId);
  };
  // Without projects the page is returned with no left menu, and menu() gives null.
  if (holders.projects == nullptr) return page;
  NotesLeftMenuHooks hooks;
  fillModuleMenuHooks(hooks, holders, AppModule::notes);
  hooks.tasks = holders.tasks;
  page->ownedMenu_ = std::make_unique<NotesLeftMenu>(*holders.notes, *holders.projects, catalog,
                                                     std::move(hooks), holders.account);
  page->setLeftMenu(*page->ownedMenu_);
  return page;
}

std::string NotesModulePage::title(const AppLocalizations& l10n) const {
  return scopeTitle(l10n, [&] {
    auto list = services_.notes.selectedList();
    return list ? list->name : l10n.allNotes();
  });
}

bool NotesModulePage::openItem(std::string_view id) {
  NotePtr note = services_.notes.storedNote(std::string(id));
  // Deleted notes are refused like unknown ones; true means the note was found, whether or not an
  // editor hook is set.
  if (!note || note->deletedAt) return false;
  if (services_.openNote) services_.openNote(note->id);
  return true;
}

NoteViewOption NotesModulePage::viewLayout() const {
  return static_cast<NoteViewOption>(services_.notes.viewLayout());
}

void NotesModulePage::setViewLayout(NoteViewOption layout) {
  services_.notes.setViewLayout(static_cast<NoteViewLayout>(layout));
}

ListSortOption NotesModulePage::sortOrder() const {
  return sortOptionOf(services_.notes.sortOrder());
}

void NotesModulePage::setSortOrder(ListSortOption order) {
  // An order with no counterpart in kNoteSortOrders leaves the holder's order as it is.
  if (auto chosen = sortOrderOf(order, kNoteSortOrders)) services_.notes.setSortOrder(*chosen);
}

// The selected list wins, then the first list; with no lists there is nowhere to import to.
std::optional<std::string> NotesModulePage::importListId() const {
  const NotesProvider& notes = services_.notes;
  if (auto list = notes.selectedList()) return list->id;
  if (!notes.lists().empty()) return notes.lists().front()->id;
  return std::nullopt;
}

Task<std::optional<std::string>> NotesModulePage::createImportedNote(MarkdownNote note,
                                                                     std::string listId) {
  NotePtr created = services_.notes.createNote(note.contentJson, listId, note.title);
  // A null note from the holder becomes an empty result.
  co_return created ? std::optional(created->id) : std::nullopt;
}

void NotesModulePage::openNote(const std::string& id) {
  if (services_.openNote) services_.openNote(id);
}

std::shared_ptr<FileDialogFacade> NotesModulePage::fileDialog() {
  return services_.fileDialog ? services_.fileDialog() : nullptr;
}

}  // namespace quorvel::ui
