/*
 * Shows one row for each note list and moves the note after the dialog has answered. A tapped row
 * only closes the dialog with its list's id; the result callback makes the move, so a dismissal,
 * which brings no id, changes nothing. The provider and the catalog are captured by reference and
 * must outlive the dialog, while the note is held by both callbacks.
 */
#include "app/ui/components/notes/move_to_list_dialog.h"

#include "app/defines/tab_themes.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/catalog_holder.h"
#include "app/providers/notes/notes_provider.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/sheet_row_parts.h"

namespace quorvel::ui {

namespace {

Gtk::Widget* listRow(const TaskList& list, bool current, std::function<void()> chosen) {
  auto* name = Gtk::manage(new Gtk::Label(list.name));
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  Gtk::Button* button =
      choiceRow(*Gtk::manage(new AppIcon("note", 24)), *name, std::move(chosen), 6, 8);
  // The note's own list cannot be chosen.
  button->set_sensitive(!current);
  return button;
}

}  // namespace

std::shared_ptr<DialogHandle<std::string>> showMoveToListDialog(Gtk::Widget& context,
                                                                AliveToken::Watch alive,
                                                                NotePtr note, NotesProvider& notes,
                                                                const CatalogHolder& catalog) {
  return showAppDialog<std::string>(
      context,
      [&notes, &catalog, note](DialogHandle<std::string>& handle) -> Gtk::Widget* {
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        // The rows are built once from the lists as they stand now; the dialog does not follow
        // later changes to them.
        for (const auto& list : notes.lists()) {
          column->pack_start(*listRow(*list, list->id == note->listId,
                                      [weak = handle.weak(), id = list->id] {
                                        // The row holds the handle weakly and so does not keep the
                                        // dialog alive. A second tap after the first has closed it
                                        // finds the handle gone or not open, and does nothing.
                                        if (auto open = weak.lock(); open && open->isOpen())
                                          open->close(id);
                                      }),
                             Gtk::PACK_SHRINK);
        }
        AppDialogParams dialog;
        dialog.title = catalog.l10n().moveToList();
        dialog.content = column;
        dialog.tabTheme = &TabThemes::green;
        dialog.scrollable = false;
        dialog.contentPadding = AppDialogStyle::Insets{8, 8, 8, 8};
        auto* widget = Gtk::manage(new AppDialog(std::move(dialog)));
        widget->show_all();
        return widget;
      },
      [alive, note, &notes](std::optional<std::string> listId) {
        if (!listId || !alive) return;
        notes.moveNoteToList(note, *listId);
      });
}

}  // namespace quorvel::ui
