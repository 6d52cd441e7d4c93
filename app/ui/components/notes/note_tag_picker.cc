/*
 * Adapts the shared tag picker to notes: a store made from the notes provider is given the green
 * colour set and handed to the dialog along with the tags, the selection and the callback.
 */
#include "app/ui/components/notes/note_tag_picker.h"

#include "app/defines/tab_themes.h"
#include "app/providers/notes/notes_provider.h"

namespace quorvel::ui {

TagPickerStore noteTagPickerStore(NotesProvider& notes) {
  // Apart from the colour set, the store stays as `TagPickerStore::of` made it.
  TagPickerStore store = TagPickerStore::of(notes);
  store.tabTheme = &TabThemes::green;
  return store;
}

std::shared_ptr<DialogHandle<std::vector<std::string>>> showNoteTagPicker(
    Gtk::Widget& context, std::vector<NoteTagPtr> tags, std::vector<std::string> selected,
    NotesProvider& notes, const CatalogHolder& catalog, bool allowTagManagement,
    DialogCallback<std::vector<std::string>> onResult) {
  return TagPickerDialog::show(context, std::move(tags), std::move(selected),
                               noteTagPickerStore(notes), catalog, allowTagManagement,
                               std::move(onResult));
}

}  // namespace quorvel::ui
