#pragma once

#include <gtkmm.h>

#include <memory>
#include <string>

#include "app/common/async/task.h"
#include "app/ui/components/common/alive_token.h"
#include "toolkit/facades/file_dialog_facade.h"

namespace quorvel {
class AppLocalizations;
}

namespace quorvel::ui {

enum class NoteExportFormat { markdown, pdf };

// Asks for a format, then for the file to save the note as (a ".md" file, or the PDF document),
// and writes it. "Exported" or the failure shows in a snack bar; dismissing either dialog ends the
// flow without a word. The document is built and written on a worker; `context` is touched only
// while `alive` says it is still shown. The note itself is never touched.
Task<void> exportNote(Gtk::Widget& context, const AliveToken& alive,
                      std::shared_ptr<FileDialogFacade> dialog, const AppLocalizations& l10n,
                      std::string body, std::string title);

}  // namespace quorvel::ui
