#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/repositories/notes/notes_repository.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel {
class CatalogHolder;
class NotesProvider;
}  // namespace quorvel

namespace quorvel::ui {

// Offers the note lists of `notes` (the note's own list disabled) and moves the note to the list
// tapped, while `alive` says the note's row is still shown. Any other way out moves nothing.
std::shared_ptr<DialogHandle<std::string>> showMoveToListDialog(Gtk::Widget& context,
                                                                AliveToken::Watch alive,
                                                                NotePtr note, NotesProvider& notes,
                                                                const CatalogHolder& catalog);

}  // namespace quorvel::ui
