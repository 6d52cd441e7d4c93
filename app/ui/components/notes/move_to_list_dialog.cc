#include "app/ui/components/notes/move_to_list_dialog.h"

#include "app/defines/tab_themes.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/catalog_holder.h"
#include "app/providers/notes/notes_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/app_icons.h"

namespace quorvel::ui {

namespace {

Gtk::Widget* listRow(const TaskList& list, bool current, std::function<void()> chosen) {
  auto* button = Gtk::manage(new Gtk::Button());
  button->set_relief(Gtk::RELIEF_NONE);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 16));
  row->set_margin_start(8);
  row->set_margin_end(8);
  row->set_margin_top(6);
  row->set_margin_bottom(6);
  row->pack_start(*Gtk::manage(new AppIcon("note", 24)), Gtk::PACK_SHRINK);
  auto* name = Gtk::manage(new Gtk::Label(list.name));
  name->set_xalign(0);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  row->pack_start(*name, Gtk::PACK_EXPAND_WIDGET);
  button->add(*row);
  setAccessible(*button, ATK_ROLE_PUSH_BUTTON, list.name);
  // The note's own list cannot be chosen.
  button->set_sensitive(!current);
  button->signal_clicked().connect(std::move(chosen));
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
        for (const auto& list : notes.lists()) {
          column->pack_start(*listRow(*list, list->id == note->listId,
                                      [weak = handle.weak(), id = list->id] {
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
