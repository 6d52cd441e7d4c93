/*
 * Opens a file through the desktop's opener after a worker has checked that it is not one that
 * would run, and turns failures into a snack bar. openLocalFile starts a coroutine in which the
 * check, the hand-over and the opener's answer follow in that order. A slot tied to the screen
 * widget travels along and is tested before the raw widget pointer is used, since the screen may
 * go away during either wait.
 */
#include "app/ui/components/common/open_local_file.h"

#include "app/common/async/spawn.h"
#include "app/common/async/worker.h"
#include "app/common/debug_log.h"
#include "app/common/files/media_types.h"
#include "app/ui/components/common/app_overlay.h"
#include "app/ui/components/common/snack_bar_manager.h"
#include "toolkit/facades/url_opener_facade.h"

namespace quorvel::ui {
namespace {

using FailureKind = UrlOpenerFacade::FailureKind;

// Empty once the screen the file was opened from is destroyed.
using ScreenWatch = sigc::slot<void()>;

void tell(const ScreenWatch& screen, Gtk::Widget* context, const std::string& text) {
  // Must come first: `context` is a raw pointer that dangles once the screen is gone.
  if (screen.empty()) return;
  AppOverlay* overlay = AppOverlay::of(*context);
  if (!overlay) return;
  overlay->snackBars().clear();
  overlay->snackBars().show(SnackBar{.text = text});
}

std::string failureText(const AppLocalizations& l10n, FailureKind kind) {
  switch (kind) {
    case FailureKind::notFound:
      return l10n.documentsExternalOpenMissing();
    case FailureKind::noApplication:
      return l10n.documentsExternalOpenNoApp();
    case FailureKind::failed:
      break;
  }
  return l10n.documentsExternalOpenFailed();
}

Task<void> openChecked(std::string path, ScreenWatch screen, Gtk::Widget* context,
                       const CatalogHolder* catalog, std::shared_ptr<UrlOpenerFacade> opener) {
  // Named before the await: GCC 12 destroys the captures of a lambda that is a temporary inside a
  // co_await expression twice.
  auto check = runOnWorker([path] { return isRunnableFile(path); });
  const bool runnable = co_await check;
  // If the screen went away during the check, the file is not opened either.
  if (screen.empty()) co_return;
  // A missing opener gives the same message as a runnable file, but only the latter is logged.
  if (runnable || !opener) {
    if (runnable) debugLog("a file that would run was not opened");
    tell(screen, context, catalog->l10n().documentsExternalOpenFailed());
    co_return;
  }
  opener->openFile(path,
                   [screen, context, catalog](std::optional<UrlOpenerFacade::Failure> failure) {
                     if (failure)
                       tell(screen, context, failureText(catalog->l10n(), failure->kind));
                   });
}

}  // namespace

void openLocalFile(Gtk::Widget& context, const LocalFile& file, const CatalogHolder& catalog,
                   std::shared_ptr<UrlOpenerFacade> opener) {
  // The slot's body does nothing; track_obj ties it to the widget, whose destruction empties it.
  ScreenWatch screen = sigc::track_obj([] {}, context);
  if (file.path.empty()) {
    tell(screen, &context, catalog.l10n().documentsExternalOpenMissing());
    return;
  }
  spawn(openChecked(file.path, std::move(screen), &context, &catalog, std::move(opener)),
        "opening a file");
}

}  // namespace quorvel::ui
