#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>

#include "app/common/async/task.h"
#include "app/common/note_body/markdown_import.h"
#include "app/ui/components/common/alive_token.h"
#include "toolkit/facades/file_dialog_facade.h"

namespace quorvel {
class AppLocalizations;
}

namespace quorvel::ui {

// Lets the user pick one Markdown or text file and reads it as a new note (its title and body).
// Nothing when the user cancels or picks an empty file; nothing and a snack bar on `context`'s
// overlay when the file cannot be read or is too large to ever sync. Reading and converting run
// on a worker; `context` is touched only while `alive` says it is still shown.
Task<std::optional<MarkdownNote>> pickMarkdownNote(Gtk::Widget& context, const AliveToken& alive,
                                                   std::shared_ptr<FileDialogFacade> dialog,
                                                   const AppLocalizations& l10n);

}  // namespace quorvel::ui
