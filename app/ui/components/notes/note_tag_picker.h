#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>
#include <vector>

#include "app/l10n/catalog_holder.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/sheets/tag_picker_dialog.h"

namespace quorvel {
class NotesProvider;
}

namespace quorvel::ui {

// The note tags behind the shared tag picker: the notes holder, the notes colour set.
TagPickerStore noteTagPickerStore(NotesProvider& notes);

// Chooses note tags. With management on (the note sheet) tags are also created, edited and
// deleted through the notes holder, each change stored at once; off (the notes menu's tag filter)
// they are chips to tick. Answers the ticked ids in ticking order on OK, none otherwise.
std::shared_ptr<DialogHandle<std::vector<std::string>>> showNoteTagPicker(
    Gtk::Widget& context, std::vector<NoteTagPtr> tags, std::vector<std::string> selected,
    NotesProvider& notes, const CatalogHolder& catalog, bool allowTagManagement,
    DialogCallback<std::vector<std::string>> onResult);

}  // namespace quorvel::ui
