/*
 * Runs a Markdown import as one coroutine: it awaits the file chooser, sends the chosen path to a
 * worker that reads and converts the file, then resumes with a note or a reason for failure. The
 * worker's function touches no widget and hands failures back as values, so that the coroutine
 * alone decides what the user is told. The context may go away during either wait, so the alive
 * watch is asked before a snack bar is shown.
 */
#include "app/ui/components/notes/markdown_import_picker.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "app/common/async/worker.h"
#include "app/common/debug_log.h"
#include "app/l10n/app_localizations.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/open_files_awaiter.h"
#include "app/ui/components/common/snack_bar_manager.h"

namespace quorvel::ui {
namespace {

// Files this large cannot hold a body the notes sync could send; refused before reading them.
constexpr uintmax_t kLargestMarkdownFile = 4 * static_cast<uintmax_t>(kNoteBodySyncLimitBytes);

// Owned copies of the texts, made before the coroutine is entered, so that it needs no
// localizations object after a wait.
struct ImportTexts {
  std::string title;
  std::string fileTypes;
  std::string failed;
  std::string tooLarge;
};

enum class ReadFailure { unreadable, tooLarge, empty };
using ReadOutcome = std::variant<MarkdownNote, ReadFailure>;

// Checks the size before loading any bytes; a file of exactly the limit is still read. A file of
// zero bytes counts as empty, and converter errors other than tooLarge are reported as unreadable.
ReadOutcome readMarkdownFile(const std::string& path) {
  std::error_code error;
  uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return ReadFailure::unreadable;
  if (size > kLargestMarkdownFile) return ReadFailure::tooLarge;
  std::ifstream in(path, std::ios::binary);
  if (!in) return ReadFailure::unreadable;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return ReadFailure::unreadable;
  if (bytes.empty()) return ReadFailure::empty;
  auto note = markdownNoteFromFile(bytes, std::filesystem::path(path).filename().string());
  if (auto* error = std::get_if<MarkdownImportError>(&note)) {
    return *error == MarkdownImportError::tooLarge ? ReadFailure::tooLarge
                                                   : ReadFailure::unreadable;
  }
  return std::get<MarkdownNote>(std::move(note));
}

void showFailure(Gtk::Widget* context, const std::string& text) {
  AppOverlay* overlay = AppOverlay::of(*context);
  if (!overlay) return;
  overlay->snackBars().clear();
  overlay->snackBars().show(SnackBar{.text = text, .persist = false});
}

// Takes its arguments by value because they have to stay valid in the coroutine frame after the
// caller has returned.
Task<std::optional<MarkdownNote>> pickWith(Gtk::Widget* context, AliveToken::Watch alive,
                                           std::shared_ptr<FileDialogFacade> dialog,
                                           ImportTexts texts) {
  if (!dialog) {
    debugLog("no file chooser for the Markdown import");
    if (alive.alive()) showFailure(context, texts.failed);
    co_return std::nullopt;
  }
  OpenFileOptions options;
  options.title = texts.title;
  options.filters = {FileTypeFilter{texts.fileTypes, {"*.md", "*.markdown", "*.txt"}, {}}};
  OpenFilesAwaiter picking(std::move(dialog), std::move(options));
  std::vector<std::string> paths = co_await picking;
  // No path means the chooser was left without a choice; any count but one ends without a message.
  if (paths.size() != 1) co_return std::nullopt;

  // The path is copied into the job, so the worker shares no data with the coroutine.
  auto read = [path = paths.front()] { return readMarkdownFile(path); };
  ReadOutcome outcome = co_await runOnWorker(std::move(read));
  if (auto* note = std::get_if<MarkdownNote>(&outcome)) co_return std::move(*note);
  ReadFailure failure = std::get<ReadFailure>(outcome);
  if (failure != ReadFailure::empty && alive.alive()) {
    showFailure(context, failure == ReadFailure::tooLarge ? texts.tooLarge : texts.failed);
  }
  co_return std::nullopt;
}

}  // namespace

Task<std::optional<MarkdownNote>> pickMarkdownNote(Gtk::Widget& context, const AliveToken& alive,
                                                   std::shared_ptr<FileDialogFacade> dialog,
                                                   const AppLocalizations& l10n) {
  return pickWith(&context, alive.watch(), std::move(dialog),
                  ImportTexts{l10n.noteImport(), l10n.noteImportFileTypes(),
                              l10n.noteImportFailed(), l10n.noteImportTooLarge()});
}

}  // namespace quorvel::ui
