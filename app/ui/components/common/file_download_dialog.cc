/*
 * Runs a download behind a dialog and hands the fetched file, or none, to the caller. The dialog
 * is built first and leaves its progress widgets in a shared state; a coroutine then runs the
 * download step, moves the bar through that state and closes the dialog with the outcome.
 * Cancelling travels the other way: the dialog sets a flag that the step can poll. A failure
 * closes the dialog and is reported in the window's snack bar.
 */
#include "app/ui/components/common/file_download_dialog.h"

#include "app/common/async/spawn.h"
#include "app/common/common_repository_exception.h"
#include "app/l10n/number_format.h"
#include "app/ui/components/common/app_button.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/snack_bar_manager.h"

namespace quorvel::ui {
namespace {

// What the dialog's widgets and the running download share; the widgets go with the dialog.
struct DownloadState {
  // Set by the cancel button and by any result without a file; read by the step, the progress
  // callback and the end of the download.
  bool cancelled = false;
  // Null before the dialog is built and after it is gone. `status` is set and cleared together
  // with it, so testing one is enough.
  Gtk::ProgressBar* bar = nullptr;
  Gtk::Label* status = nullptr;
};

// The parameters are copied into the coroutine and survive its suspensions, but `overlay` and
// `l10n` are plain pointers whose targets must outlive the download. The weak handle does not keep
// the dialog alive.
Task<void> runDownload(FileDownloadStep step, std::shared_ptr<DownloadState> state,
                       std::weak_ptr<DialogHandle<LocalFile>> weak, AppOverlay* overlay,
                       const AppLocalizations* l10n) {
  std::optional<LocalFile> file;
  std::string failure;
  // The callbacks are named before the await: GCC 12 destroys the captures of lambdas that are
  // temporaries inside a co_await expression twice.
  DownloadCancellationTest cancelled = [state] { return state->cancelled; };
  DownloadProgress progress = [state](int64_t received, std::optional<int64_t> total) {
    if (state->cancelled || !state->bar) return;
    // A missing or zero total gives no fraction and would mean dividing by zero, so the bar just
    // pulses.
    if (total && *total > 0) {
      // 512 of 2048 bytes give 0.25, a quarter of the bar. The cap keeps the bar within its range
      // if more arrives than was announced.
      const double fraction = static_cast<double>(received) / static_cast<double>(*total);
      state->bar->set_fraction(std::min(1.0, fraction));
      state->status->set_text(l10n::formatPercent(fraction));
    } else {
      state->bar->pulse();
    }
  };
  try {
    file = co_await step(cancelled, progress);
  } catch (const CommonRepositoryException& error) {
    // A 404 tells the user that the file is gone from the server; other repository errors share
    // the general message.
    failure = error.statusCode() == 404 ? l10n->fileDownloadMissingOnServer()
                                        : l10n->fileDownloadFailed();
  } catch (...) {
    failure = l10n->fileDownloadFailed();
  }
  // Must precede the close: a close without a file sets this flag too, and testing it later could
  // hide a failure. After a cancel, even a file that still arrived is dropped without a message.
  if (state->cancelled) co_return;
  // A file that is not available counts as none. In that case, and when the step simply returns
  // nothing, `failure` is empty and the dialog closes without a message.
  if (auto handle = weak.lock()) handle->close(file && file->isAvailable() ? file : std::nullopt);
  // The window's overlay outlives its dialogs.
  if (!failure.empty() && overlay) {
    // Earlier messages are removed so that the failure does not have to wait behind them.
    overlay->snackBars().clear();
    overlay->snackBars().show(SnackBar{.text = failure});
  }
}

}  // namespace

std::shared_ptr<DialogHandle<LocalFile>> showFileDownloadDialog(
    Gtk::Widget& context, const std::string& fileName, const TabTheme* tabTheme,
    const CatalogHolder& catalog, FileDownloadStep step, DialogCallback<LocalFile> onResult) {
  const AppLocalizations& l10n = catalog.l10n();
  auto state = std::make_shared<DownloadState>();
  auto handle = showAppDialog<LocalFile>(
      context,
      [&l10n, fileName, tabTheme, state](DialogHandle<LocalFile>& dialogHandle) -> Gtk::Widget* {
        auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
        column->set_name("__file_download__");
        auto* name = Gtk::manage(new Gtk::Label(fileName));
        name->set_xalign(0);
        // Cutting in the middle keeps both the start of a long name and its extension readable.
        name->set_ellipsize(Pango::ELLIPSIZE_MIDDLE);
        column->pack_start(*name, Gtk::PACK_SHRINK);
        auto* bar = Gtk::manage(new Gtk::ProgressBar());
        bar->set_size_request(280, -1);
        column->pack_start(*bar, Gtk::PACK_SHRINK);
        auto* status = Gtk::manage(new Gtk::Label(l10n.fileDownloadStarting()));
        status->set_xalign(0);
        status->get_style_context()->add_class("dim-label");
        column->pack_start(*status, Gtk::PACK_SHRINK);
        state->bar = bar;
        state->status = status;
        // The download may report once more after the dialog has gone.
        column->signal_unrealize().connect([state] {
          state->bar = nullptr;
          state->status = nullptr;
        });
        auto* cancel = Gtk::manage(new AppButton(
            l10n.fileDownloadCancel(),
            [&dialogHandle, state] {
              // The flag is set before the close, so whatever the close triggers already sees the
              // download as cancelled.
              state->cancelled = true;
              dialogHandle.close(std::nullopt);
            },
            AppButtonVariant::text));
        AppButton::moduleTextStyle(*cancel, tabTheme);
        AppDialogParams dialog;
        dialog.title = l10n.fileDownloadTitle();
        dialog.content = column;
        dialog.actions = {cancel};
        dialog.tabTheme = tabTheme;
        return Gtk::manage(new AppDialog(std::move(dialog)));
      },
      [state, onResult = std::move(onResult)](std::optional<LocalFile> file) {
        // Any way out of the dialog stops the download.
        if (!file) state->cancelled = true;
        // Cleared here as well as on unrealize, so a late progress report finds no widget
        // whichever of the two comes first.
        state->bar = nullptr;
        state->status = nullptr;
        if (onResult) onResult(std::move(file));
      },
      false);
  // Started after the dialog is shown, because the coroutine needs its handle. `l10n` is passed by
  // address, so the catalog's texts must stay in place until the download ends.
  spawn(runDownload(std::move(step), state, handle->weak(), AppOverlay::of(context), &l10n),
        "downloading a file");
  return handle;
}

}  // namespace quorvel::ui
