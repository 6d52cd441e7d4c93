// What the scratchpad page's add menu offers and runs: text, handwriting and drawings through
// their editors, recordings and picked files staged before they become blocks.

#include "app/common/async/spawn.h"
#include "app/common/debug_log.h"
#include "app/common/files/media_types.h"
#include "app/common/time/date_time.h"
#include "app/providers/scratchpad/scratchpad_files.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/ui/components/common/open_files_awaiter.h"
#include "app/ui/views/scratchpad/scratchpad_action_dialog.h"
#include "app/ui/views/scratchpad/scratchpad_audio_recorder_dialog.h"
#include "app/ui/views/scratchpad/scratchpad_stroke_editor.h"
#include "app/ui/views/scratchpad/scratchpad_text_composer.h"
#include "app/ui/views/scratchpad/scratchpad_view.h"

namespace quorvel::ui {

void ScratchpadView::showAddMenu() {
  // The actions add to the current page, so without one no menu opens.
  if (!services_.scratchpad.currentPage()) return;
  std::vector<ScratchpadActionItem> items = {
      {"notes", &AppLocalizations::scratchpadEnterText,
       static_cast<int>(ScratchpadAddAction::text)},
      {"draw", &AppLocalizations::scratchpadHandwriteText,
       static_cast<int>(ScratchpadAddAction::handwriting)},
      {"brush", &AppLocalizations::scratchpadDraw, static_cast<int>(ScratchpadAddAction::drawing)},
      {"mic", &AppLocalizations::scratchpadRecordAudio,
       static_cast<int>(ScratchpadAddAction::audio)},
      {"attach_file", &AppLocalizations::scratchpadAddFile,
       static_cast<int>(ScratchpadAddAction::file)},
  };
  // The dialog answers a plain int, so the enum values set above are cast back here. The answer
  // may come after the view has gone, or be empty when the dialog is closed without a choice;
  // either way nothing runs.
  showScratchpadActionDialog(*this, services_.catalog, &tabTheme(),
                             &AppLocalizations::scratchpadAddContent, std::move(items),
                             [this, watch = alive_.watch()](std::optional<int> chosen) {
                               if (!watch.alive() || !chosen) return;
                               runAddAction(static_cast<ScratchpadAddAction>(*chosen));
                             });
}

void ScratchpadView::runAddAction(ScratchpadAddAction action) {
  // The coroutine takes what it needs as parameters because those are copied into its frame, while
  // a lambda's captures stay in the closure, which may be gone before the task ends. A failure is
  // logged in either case, but the message is shown only if the view still exists.
  auto guarded = [](ScratchpadView* self, AliveToken::Watch watch,
                    std::function<Task<void>()> run) -> Task<void> {
    try {
      co_await run();
    } catch (const std::exception& error) {
      debugLog(std::string("scratchpad add action failed: ") + error.what());
      if (watch.alive()) self->showMessage(self->services_.catalog.l10n().scratchpadActionFailed());
    }
  };
  switch (action) {
    case ScratchpadAddAction::text:
      addText();
      return;
    case ScratchpadAddAction::file:
      // The file action is wrapped in runBusy here; a recording enters runBusy inside
      // addRecording, which must also remove the recorded file when the work is not done.
      spawn(guarded(this, alive_.watch(), [this] { return runBusy([this] { return addFile(); }); }),
            "scratchpad add file");
      return;
    case ScratchpadAddAction::audio:
      recordAudio([this, guarded](std::string path) {
        spawn(guarded(this, alive_.watch(), [this, path] { return addRecording(path); }),
              "scratchpad add recording");
      });
      return;
    case ScratchpadAddAction::handwriting:
      addSketch(ScratchpadBlockType::handwriting);
      return;
    case ScratchpadAddAction::drawing:
      addSketch(ScratchpadBlockType::drawing);
      return;
  }
}

void ScratchpadView::recordAudio(std::function<void(std::string path)> recorded) {
  ManagedFileService* files = services_.files ? services_.files : &ManagedFileService::instance();
  ScratchpadPagePtr page = services_.scratchpad.currentPage();
  // Without a current page the recording is named after the scratchpad's own title in the shown
  // language.
  std::string base = page ? page->name : services_.catalog.l10n().scratchpad();
  // The staging path of a recording: the page's safe name and the time, in "scratchpad_assets".
  auto buildPath = [files, base]() -> Task<std::string> {
    // Called at once with `files` and `base` as arguments, so that both live in the coroutine's
    // frame and do not depend on how long the recorder keeps buildPath.
    return [](ManagedFileService* files, std::string base) -> Task<std::string> {
      const std::string relative =
          scratchpad_files::stagingPath("m4a", base, DateTime::now().microsecondsSinceEpoch());
      std::string folder =
          co_await files->prepareFolder(std::string(ManagedFileService::kScratchpadAssetsFolder));
      // Only the file name of the staging path is kept, since the folder part comes from
      // prepareFolder. The microseconds in that name tell two recordings from one page apart.
      co_return folder + "/" + scratchpad_files::fileNameFromPath(relative);
    }(files, base);
  };
  ScratchpadAudioRecorderDialog::show(
      *this, {services_.catalog, &tabTheme(), services_.audioRecorder, std::move(buildPath)},
      [files, recorded = std::move(recorded),
       watch = alive_.watch()](std::optional<std::string> path) {
        if (!path) return;
        // A recording that comes back after the page went is not kept.
        if (!watch.alive()) {
          // The recorder's path is turned into its stored form first, the form addRecording also
          // deletes by. `files` was captured on its own, so this works without the view.
          files->deleteFile(files->toStoredPath(*path));
          return;
        }
        recorded(*path);
      });
}

Task<void> ScratchpadView::addRecording(std::string path) {
  ManagedFileService& files = services_.files ? *services_.files : ManagedFileService::instance();
  const std::string relative = files.toStoredPath(path);
  // A recording that does not become a card (no page, a busy page, a failed store) does not stay.
  bool added = false;
  try {
    co_await runBusy([&]() -> Task<void> {
      // Returning here leaves `added` false, which is how a missing file or a page closed
      // meanwhile leads to the cleanup below.
      if (!files.exists(relative) || !services_.scratchpad.currentPage()) co_return;
      co_await revealing(services_.scratchpad.addFileBlock(scratchpad_files::fileNameFromPath(path),
                                                           path, files.sizeOf(relative),
                                                           "audio/mp4", ScratchpadBlockType::audio),
                         this, alive_.watch());
      added = true;
    });
  } catch (...) {
    // Removed before the rethrow, so the error still reaches the caller, which logs it and shows
    // the message.
    files.deleteFile(relative);
    throw;
  }
  if (!added) files.deleteFile(relative);
}

void ScratchpadView::addText() {
  // Stored before the composer closes: a text that cannot be stored stays on screen.
  ScratchpadTextComposer::show(
      *this, services_.catalog, &tabTheme(), [](std::optional<std::string>) {},
      [this, watch = alive_.watch(), &scratchpad = services_.scratchpad](std::string text) {
        // The provider is captured by its own reference, so the text is stored even if the view
        // has gone; `this` is only passed on, and revealing looks at the watch before using it.
        return revealing(scratchpad.addTextBlock(std::move(text)), this, watch);
      });
}

Task<void> ScratchpadView::revealing(Task<void> add, ScratchpadView* view,
                                     AliveToken::Watch watch) {
  co_await std::move(add);
  if (watch.alive()) view->revealLastBlock();
}

void ScratchpadView::revealLastBlock() {
  ScratchpadPagePtr page = services_.scratchpad.currentPage();
  // No page, no block list or a page without active blocks: there is nothing to reveal.
  if (!page || !blocks_) return;
  const auto blocks = page->activeBlocks();
  if (!blocks.empty()) blocks_->revealBlock(blocks.back().id);
}

// Shared by addSketch and editSketch, which differ in the strokes and text they start with and in
// what `store` does with the result. The result callback is empty because `store` has already
// dealt with it.
void ScratchpadView::openStrokeEditor(
    ScratchpadBlockType type, std::vector<ScratchpadStroke> strokes, std::string text,
    std::function<Task<void>(ScratchpadStrokeEditorResult)> store) {
  ScratchpadStrokeEditorInput input{scratchpad_files::blockTitle(type, services_.catalog.l10n()),
                                    type == ScratchpadBlockType::handwriting, std::move(strokes),
                                    std::move(text)};
  // Stored before the editor closes: strokes that cannot be stored stay on screen.
  ScratchpadStrokeEditor::show(
      *this, services_.catalog, &tabTheme(), std::move(input),
      [](std::optional<ScratchpadStrokeEditorResult>) {}, std::move(store));
}

// Opens the editor empty. A result without strokes is answered with a task that does nothing, so
// the editor sees no failure.
void ScratchpadView::addSketch(ScratchpadBlockType type) {
  openStrokeEditor(type, {}, {},
                   [this, watch = alive_.watch(), &scratchpad = services_.scratchpad,
                    type](ScratchpadStrokeEditorResult result) -> Task<void> {
                     // Text without strokes makes no block.
                     if (result.strokes.empty()) return []() -> Task<void> { co_return; }();
                     return revealing(scratchpad.addStrokeBlock(type, std::move(result.strokes),
                                                                std::move(result.text)),
                                      this, watch);
                   });
}

// The id is copied because `block` may be gone by the time the editor stores. Neither the view nor
// a watch is captured: the update goes to the provider alone and nothing is revealed. Unlike in
// addSketch, empty strokes are passed on as they are.
void ScratchpadView::editSketch(const ScratchpadBlock& block) {
  openStrokeEditor(block.type, block.strokes, block.text,
                   [&scratchpad = services_.scratchpad,
                    id = block.id](ScratchpadStrokeEditorResult result) -> Task<void> {
                     return scratchpad.updateStrokeBlock(id, std::move(result.strokes),
                                                         std::move(result.text));
                   });
}

Task<void> ScratchpadView::addFile() {
  if (!services_.fileDialog) co_return;
  // Taken before the picker is awaited, because `this` may not be read afterwards until the watch
  // has been asked.
  AliveToken::Watch watch = alive_.watch();
  OpenFileOptions options;
  options.title = services_.catalog.l10n().scratchpadAddFile();
  OpenFilesAwaiter pick(services_.fileDialog, std::move(options));
  std::vector<std::string> paths = co_await pick;
  // An empty list means nothing was picked. If several files come back, the first is the one
  // stored.
  if (paths.empty() || !watch.alive()) co_return;
  co_await storeExternalFile(scratchpad_files::fileNameFromPath(paths.front()), paths.front());
}

Task<void> ScratchpadView::storeExternalFile(std::string name, std::string sourcePath) {
  // The view may go while the copy runs: nothing of it is touched after the await.
  ManagedFileService& files = services_.files ? *services_.files : ManagedFileService::instance();
  ScratchpadProvider& scratchpad = services_.scratchpad;
  AliveToken::Watch watch = alive_.watch();
  // The extension decides three things below: the staged file's name, the media type and the kind
  // of block.
  const std::string extension = scratchpad_files::extensionFromName(name);
  const std::string relative =
      scratchpad_files::stagingPath(extension, scratchpad_files::nameWithoutExtension(name),
                                    DateTime::now().microsecondsSinceEpoch());
  std::string staged = co_await files.stageFile(relative, std::move(sourcePath));
  // A copy that does not become a block must not stay behind.
  bool added = false;
  try {
    // Asked again after the copy, since the view or its page may have gone while it ran. If either
    // has, `added` stays false and the staged copy is deleted.
    if (watch.alive() && scratchpad.currentPage()) {
      co_await revealing(scratchpad.addFileBlock(
                             name, staged, files.sizeOf(relative), mimeTypeForExtension(extension),
                             scratchpad_files::blockTypeForExtension(extension)),
                         this, watch);
      added = true;
    }
  } catch (...) {
    files.deleteFile(relative);
    throw;
  }
  if (!added) files.deleteFile(relative);
}

}  // namespace quorvel::ui
