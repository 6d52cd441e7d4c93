/*
 * Runs the export of one note as a coroutine: a dialog yields the format, a file chooser the path,
 * a worker builds and writes the document, and a snack bar tells the outcome. `exportNote` copies
 * the localized texts into a struct first, and `exportWith` then carries them, the note's body and
 * its title by value through the waits. The widget may go away during a wait, so a watch is asked
 * after the format dialog and again before the snack bar. Errors caught on the way to the file end
 * in one log line and the failure text.
 */
#include "app/ui/components/notes/note_export_flow.h"

#include <glib.h>

#include <optional>
#include <stdexcept>
#include <utility>

#include "app/common/async/worker.h"
#include "app/common/debug_log.h"
#include "app/common/note_export/note_file_stem.h"
#include "app/common/note_export/note_markdown.h"
#include "app/common/note_export/note_pdf.h"
#include "app/l10n/app_localizations.h"
#include "app/ui/components/common/app_dialog.h"
#include "app/ui/components/common/app_icons.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/open_files_awaiter.h"
#include "app/ui/components/common/sheet_row_parts.h"
#include "app/ui/components/common/snack_bar_manager.h"

namespace quorvel::ui {
namespace {

// Filled by position in `exportNote`, so the order of these fields must match the order of the
// calls there.
struct ExportTexts {
  std::string title;
  std::string markdown;
  std::string pdf;
  std::string untitled;
  std::string exported;
  std::string failed;
};

Gtk::Widget* formatRow(const std::string& icon, const std::string& label,
                       std::function<void()> choose) {
  return choiceRow(*Gtk::manage(new AppIcon(icon, 24)), *Gtk::manage(new Gtk::Label(label)),
                   std::move(choose), 8);
}

std::shared_ptr<DialogHandle<NoteExportFormat>> showFormatDialog(
    Gtk::Widget& context, const ExportTexts& texts, DialogCallback<NoteExportFormat> done) {
  // The builder holds its own copy of the texts, while the rows' callbacks hold a reference to the
  // handle, which therefore has to outlive them.
  return showAppDialog<NoteExportFormat>(
      context,
      [texts](DialogHandle<NoteExportFormat>& handle) -> Gtk::Widget* {
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0));
        column->pack_start(*formatRow("description", texts.markdown,
                                      [&handle] { handle.close(NoteExportFormat::markdown); }),
                           false, false);
        column->pack_start(*formatRow("picture_as_pdf", texts.pdf,
                                      [&handle] { handle.close(NoteExportFormat::pdf); }),
                           false, false);
        AppDialogParams params;
        params.title = texts.title;
        params.content = column;
        return Gtk::manage(new AppDialog(std::move(params)));
      },
      std::move(done));
}

// Replaces the file in one step, so a failed write leaves what was there.
void writeFile(const std::string& path, const std::string& bytes) {
  GError* error = nullptr;
  // The length is passed explicitly, so zero bytes inside a PDF do not end the data early. The
  // mode is what a new file gets before the process's umask is taken off.
  if (!g_file_set_contents_full(path.c_str(), bytes.data(), static_cast<gssize>(bytes.size()),
                                G_FILE_SET_CONTENTS_CONSISTENT, 0666, &error)) {
    // The message is copied before the error is freed, since it belongs to the error.
    std::string message = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    throw std::runtime_error(message);
  }
}

void showSnackBar(Gtk::Widget* context, const std::string& text) {
  // Without an overlay around the widget there is nowhere to show the text, and the outcome stays
  // silent.
  AppOverlay* overlay = AppOverlay::of(*context);
  if (!overlay) return;
  overlay->snackBars().clear();
  overlay->snackBars().show(SnackBar{.text = text, .floating = true});
}

Task<void> exportWith(Gtk::Widget* context, AliveToken::Watch alive,
                      std::shared_ptr<FileDialogFacade> dialog, ExportTexts texts, std::string body,
                      std::string title) {
  // Awaited values are named locals: see app/common/async/task.h.
  auto choosing =
      awaitDialog<NoteExportFormat>([context, &texts](DialogCallback<NoteExportFormat> done) {
        return showFormatDialog(*context, texts, std::move(done));
      });
  // No value means the dialog was closed without a choice. The widget is checked here as well,
  // because it may have been destroyed while the dialog was open.
  std::optional<NoteExportFormat> format = co_await choosing;
  if (!format || !alive.alive()) co_return;

  bool pdf = *format == NoteExportFormat::pdf;
  // The stem is taken from the title now, as the title is moved into the worker's closure further
  // down.
  std::string stem = noteFileStem(title, texts.untitled);
  bool failed = false;
  try {
    // A missing chooser takes the same path as a failed write, so the user still gets the failure
    // text after choosing a format.
    if (!dialog) throw std::runtime_error("no file chooser");
    SaveFileOptions options;
    options.title = texts.title;
    // A stem of "Plan" is offered as "Plan.pdf" or "Plan.md", matching the single filter set
    // below.
    options.suggestedName = stem + (pdf ? ".pdf" : ".md");
    options.filters = {pdf ? FileTypeFilter{texts.pdf, {"*.pdf"}, {"application/pdf"}}
                           : FileTypeFilter{texts.markdown, {"*.md"}, {"text/markdown"}}};
    SaveFileAwaiter saving(std::move(dialog), std::move(options));
    std::optional<std::string> path = co_await saving;
    if (!path) co_return;
    // The closure owns the path, body and title, so the worker shares no data with the widget or
    // with this coroutine's other locals.
    auto write = [pdf, path = std::move(*path), body = std::move(body), title = std::move(title)] {
      writeFile(path, pdf ? NotePdf::build(body, title) : markdownFromNoteContentJson(body, title));
    };
    co_await runOnWorker(std::move(write));
  } catch (const std::exception& error) {
    debugLog(std::string("Note export failed: ") + error.what());
    failed = true;
  }
  // A widget that went away during the save does not stop the writing; just the snack bar is left
  // out.
  if (alive.alive()) showSnackBar(context, failed ? texts.failed : texts.exported);
}

}  // namespace

Task<void> exportNote(Gtk::Widget& context, const AliveToken& alive,
                      std::shared_ptr<FileDialogFacade> dialog, const AppLocalizations& l10n,
                      std::string body, std::string title) {
  return exportWith(&context, alive.watch(), std::move(dialog),
                    ExportTexts{l10n.noteExport(), l10n.noteExportMarkdown(), l10n.noteExportPdf(),
                                l10n.trashUntitled(), l10n.noteExported(), l10n.noteExportFailed()},
                    std::move(body), std::move(title));
}

}  // namespace quorvel::ui
