#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <string>

#include "app/ui/shell/module_menus.h"
#include "app/ui/views/common/module_page_shell.h"
#include "app/ui/views/notes/notes_view.h"

namespace quorvel {
class ProjectsProvider;
}

namespace quorvel::ui {

struct MainViewHolders;
class NotesLeftMenu;

// What the notes page needs besides the holder. The editor hooks are where the note editor joins
// the page; unset, taps and the add button open nothing.
struct NotesModuleServices {
  NotesProvider& notes;
  const CatalogHolder& catalog;
  ProjectsProvider* projects = nullptr;
  // Opens the editor on the note with this id.
  std::function<void(const std::string& noteId)> openNote = {};
  // Opens the editor on a new note in this list.
  std::function<void(const std::string& listId)> newNote = {};
  std::function<void()> quickCapture = {};
  // The Markdown import's file chooser; none: the import picks nothing.
  std::function<std::shared_ptr<FileDialogFacade>()> fileDialog = {};
};

// The notes module in the main view: its page, its left menu, the scope title with the number of
// notes shown, the options menu over the holder and the editor hooks.
class NotesModulePage : public ListModulePage<NotesProvider>, public NoteOptionsTarget {
 public:
  explicit NotesModulePage(NotesModuleServices services);
  ~NotesModulePage() override;
  // The page of the main view, with its left menu over what the main view's holders offer.
  static std::unique_ptr<NotesModulePage> forMainView(const MainViewHolders& holders,
                                                      const CatalogHolder& catalog);

  Gtk::Widget& page() override { return view_; }
  // The project, the tag view, the list, or all notes.
  std::string title(const AppLocalizations& l10n) const override;
  // The notes shown.
  std::optional<std::size_t> count() const override { return view_.items().size(); }
  void showOptions(Gtk::Widget& anchor) override { options_.show(anchor); }
  bool openItem(std::string_view id) override;

  NotesView& view() { return view_; }
  NotesModuleServices& services() { return services_; }
  NotesLeftMenu* menu() const { return ownedMenu_.get(); }

  // NoteOptionsTarget.
  NoteViewOption viewLayout() const override;
  void setViewLayout(NoteViewOption layout) override;
  ListSortOption sortOrder() const override;
  void setSortOrder(ListSortOption order) override;
  std::optional<std::string> importListId() const override;
  Task<std::optional<std::string>> createImportedNote(MarkdownNote note,
                                                      std::string listId) override;
  void openNote(const std::string& id) override;
  std::shared_ptr<FileDialogFacade> fileDialog() override;

 private:
  NotesModuleServices services_;
  NotesView view_;
  std::unique_ptr<NotesLeftMenu> ownedMenu_;
  NoteOptionsMenu options_;
};

}  // namespace quorvel::ui
