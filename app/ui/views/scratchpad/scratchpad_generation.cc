/*
 * Turns a scratchpad page into tasks, a note or documents, then offers to delete the page if the
 * whole of it was carried over. Once a kind and a target list are picked, the generator has absent
 * files downloaded, then walks a list of steps, staging each drawn or file block and handing it to
 * the documents. Its answer is true for a whole page, false when something was left out, and
 * nullopt when nothing was made or the view went away. The view may be destroyed while a coroutine
 * waits, so those that use it afterwards check a watch first.
 */
#include "app/ui/views/scratchpad/scratchpad_generation.h"

#include <algorithm>

#include "app/common/async/spawn.h"
#include "app/common/debug_log.h"
#include "app/common/files/media_types.h"
#include "app/common/note_body/note_plain_text.h"
#include "app/common/time/date_time.h"
#include "app/models/app_module.h"
#include "app/providers/documents/documents_provider.h"
#include "app/providers/documents/new_document_file.h"
#include "app/providers/notes/notes_provider.h"
#include "app/providers/scratchpad/scratchpad_files.h"
#include "app/providers/scratchpad/scratchpad_provider.h"
#include "app/providers/scratchpad/scratchpad_strokes.h"
#include "app/providers/tasks/tasks_provider.h"
#include "app/services/managed_files/managed_file_service.h"
#include "app/ui/components/common/confirm_dialog.h"
#include "app/ui/components/common/ui_theme.h"
#include "app/ui/components/sheets/file_download_dialog.h"
#include "app/ui/views/scratchpad/scratchpad_action_dialog.h"
#include "app/ui/views/scratchpad/scratchpad_view.h"

namespace quorvel::ui {
namespace {

// A name of nothing but blanks counts as no name: "  Ideas " gives "Ideas", while "   " gives the
// localized word for the scratchpad.
std::string pageTitle(const ScratchpadPage& page, const AppLocalizations& l10n) {
  std::string_view name = trimUnicode(page.name);
  return name.empty() ? l10n.scratchpad() : std::string(name);
}

// The documents' list when none was chosen: the selected one, else the first, else a new one.
std::string ensureDocumentsListId(DocumentsProvider& documents, const AppLocalizations& l10n) {
  // Reached when tasks or a note are generated, since the list picked there belongs to the other
  // module. Generating documents passes its own list and skips this.
  if (const auto& selected = documents.selectedListId()) return *selected;
  if (!documents.lists().empty()) return documents.lists().front()->id;
  return documents.createList(l10n.scratchpadImportsList())->id;
}

// Every missing block in turn, going on past one that fails; progress over their summed sizes.
// Answers how many came.
Task<std::optional<int64_t>> fetchBlockFiles(ScratchpadProvider& scratchpad,
                                             std::vector<ScratchpadBlock> blocks,
                                             std::pair<std::string, std::string> session,
                                             std::string pageId,
                                             DownloadCancellationTest isCancelled,
                                             DownloadProgress onProgress) {
  // Blocks with an unknown size (zero or less) add nothing. If no block has a size, the total
  // stays nullopt and progress is reported without an end.
  int64_t sum = 0;
  for (const ScratchpadBlock& block : blocks) sum += std::max<int64_t>(block.fileSize, 0);
  const std::optional<int64_t> total = sum >= 1 ? std::optional<int64_t>(sum) : std::nullopt;
  int64_t handled = 0;
  int64_t downloaded = 0;
  for (const ScratchpadBlock& block : blocks) {
    // Cancelling ends the loop but keeps what was already fetched in the answer; the same test is
    // handed to the provider for use within a file.
    if (isCancelled()) break;
    // Takes the value of handled as it is when this block starts, so one file's bytes continue
    // from the files before it. With sizes 100 and 300, 50 bytes into the second file reports 150
    // of 400.
    DownloadProgress progress = [onProgress, handled, total](int64_t received,
                                                             std::optional<int64_t>) {
      onProgress(handled + received, total);
    };
    // The try sits inside the loop so that a failure costs one file; outside it, the first error
    // would give up the rest.
    try {
      std::optional<LocalFile> file = co_await scratchpad.ensureBlockFileAvailable(
          block, session.first, isCancelled, progress, pageId, session.second);
      if (file && file->isAvailable()) ++downloaded;
    } catch (const std::exception& error) {
      debugLog(std::string("a scratchpad file could not be fetched: ") + error.what());
    }
    // Added for a failed block too, so that progress still reaches the total after the last one.
    // Success is counted apart, in downloaded.
    handled += std::max<int64_t>(block.fileSize, 0);
    onProgress(handled, total);
  }
  co_return downloaded;
}

// Hands the staged file to the documents, which move it into the document's own path; a staged
// file nobody took does not stay.
Task<void> addStagedDocument(DocumentsProvider& documents, ManagedFileService& files,
                             std::string relative, NewDocumentFile file) {
  // The caller keeps the relative path as well, because file is moved from below and could not
  // name the staged copy for the cleanup.
  file.takeSource = true;
  try {
    co_await documents.addFile(std::move(file));
  } catch (...) {
    // The error goes on to the caller after the cleanup, and ends in generate, which shows the
    // failure message.
    files.deleteFile(relative);
    throw;
  }
}

// The pictures of the steps' drawn blocks in the steps' order, begun on workers at once; none
// when there are no documents to hold them.
ScratchpadStrokePictures drawnPictures(const std::vector<ScratchpadBlock>& blocks,
                                       const std::vector<ScratchpadGenerationStep>& steps,
                                       bool documents) {
  // The strokes are copied out of the blocks, so the painting does not lean on the caller's
  // vector. The steps decide the order, not the page: a drawn block without a step gets no
  // picture, and one with two steps would get two.
  std::vector<std::vector<ScratchpadStroke>> drawings;
  if (documents)
    for (const ScratchpadGenerationStep& step : steps)
      if (step.block && isScratchpadDrawnBlock(blocks[*step.block]))
        drawings.push_back(blocks[*step.block].strokes);
  return ScratchpadStrokePictures(UiTheme::instance().theme().colorScheme.surface,
                                  std::move(drawings));
}

}  // namespace

// Offers an action for each provider that is present. That is what lets the later steps
// dereference the tasks, notes or documents provider of the chosen action without a check of their
// own.
void ScratchpadView::showGenerateMenu() {
  // This page is held by the callback below, so the generation works on the page the menu was
  // opened for, even if another becomes current meanwhile.
  ScratchpadPagePtr page = services_.scratchpad.currentPage();
  if (!page || page->activeBlocks().empty()) {
    showMessage(services_.catalog.l10n().scratchpadEmptyForGeneration());
    return;
  }
  std::vector<ScratchpadActionItem> items;
  if (services_.tasks)
    items.push_back({"checklist", &AppLocalizations::scratchpadGenerateTasks,
                     static_cast<int>(ScratchpadGenerateAction::tasks)});
  if (services_.notes)
    items.push_back({"note", &AppLocalizations::scratchpadGenerateNote,
                     static_cast<int>(ScratchpadGenerateAction::note)});
  if (services_.documents)
    items.push_back({"description", &AppLocalizations::scratchpadGenerateDocument,
                     static_cast<int>(ScratchpadGenerateAction::documents)});
  showScratchpadActionDialog(
      *this, services_.catalog, &tabTheme(), &AppLocalizations::scratchpadGenerateTitle,
      std::move(items), [this, watch = alive_.watch(), page](std::optional<int> chosen) {
        // No choice means the dialog was dismissed. The watch comes first, as generate is a call
        // on the view itself. The number chosen is the action's value stored in the items above,
        // hence the plain cast back.
        if (!watch.alive() || !chosen) return;
        spawn(generate(static_cast<ScratchpadGenerateAction>(*chosen), page),
              "scratchpad generate");
      });
}

// Runs one generation from the list choice to the offer to delete the page. Errors thrown on the
// way are caught here, so the generators need to handle just those they can go on from.
Task<void> ScratchpadView::generate(ScratchpadGenerateAction action, PagePtr page) {
  AliveToken::Watch watch = alive_.watch();
  const AppLocalizations& l10n = services_.catalog.l10n();
  // Whether every block of the page was carried over: only then may the page be deleted.
  std::optional<bool> complete;
  try {
    // Asked before the busy state begins, since it may wait for the user. With no list to pick
    // from, or a dismissed dialog, the generation ends without a message.
    std::optional<std::string> listId = co_await pickTargetListId(action);
    if (!listId || !watch.alive()) co_return;
    // The closure refers to this coroutine's own locals. Both it and they outlive the wait,
    // because the closure is a temporary of the awaited expression.
    co_await runBusy([&]() -> Task<void> {
      if (action == ScratchpadGenerateAction::note)
        complete = co_await generateNote(page, *listId);
      else if (action == ScratchpadGenerateAction::tasks)
        complete = co_await generateTasks(page, *listId);
      else
        complete = co_await generateDocuments(page, *listId);
    });
  } catch (const std::exception& error) {
    // Logged even when the view is gone; the message needs the view. What was created before the
    // error stays, and the page is not offered for deletion.
    debugLog(std::string("scratchpad generation failed: ") + error.what());
    if (watch.alive()) showMessage(l10n.scratchpadActionFailed());
    co_return;
  }
  // Neither nullopt nor false goes further: deleting the page then could lose blocks that exist
  // nowhere else.
  if (!watch.alive() || !complete || !*complete) co_return;
  showConfirmDialog(*this,
                    ConfirmDialogParams{.title = l10n.scratchpadDeleteAfterGenerateTitle(),
                                        .message = l10n.scratchpadDeleteAfterGenerateMessage(),
                                        .cancelLabel = l10n.scratchpadKeepScratchpad(),
                                        .confirmLabel = l10n.scratchpadDeleteScratchpad(),
                                        .tabTheme = &tabTheme()},
                    [this, watch, pageId = page->id](std::optional<bool> yes) {
                      // Closing the dialog without an answer keeps the page, like the cancel
                      // button.
                      if (!watch.alive() || !yes || !*yes) return;
                      services_.scratchpad.deletePage(pageId);
                    });
}

// Answers the id of the list to fill, or nullopt when there is none or the user backs out. A lone
// list is taken without asking.
Task<std::optional<std::string>> ScratchpadView::pickTargetListId(ScratchpadGenerateAction action) {
  AppModule module = AppModule::documents;
  std::vector<std::pair<std::string, std::string>> choices;
  if (action == ScratchpadGenerateAction::tasks) {
    module = AppModule::tasks;
    choices = targetListChoices(*services_.tasks);
  } else if (action == ScratchpadGenerateAction::note) {
    module = AppModule::notes;
    choices = targetListChoices(*services_.notes);
  } else {
    choices = targetListChoices(*services_.documents);
  }
  if (choices.size() <= 1)
    co_return choices.empty() ? std::nullopt : std::optional<std::string>(choices.front().first);
  std::vector<ScratchpadActionItem> items;
  // Each item carries its position in choices as its value and the list's own name as its text, in
  // place of a localized label. Picking value 1 of three lists answers choices[1].first, so
  // choices must not be reordered in between.
  for (size_t i = 0; i < choices.size(); ++i)
    items.push_back({"list", nullptr, static_cast<int>(i), choices[i].second});
  // The dialog wears the colours of the module that receives the content, not those of the
  // scratchpad.
  const TabTheme& moduleTheme = TabThemes::resolve(
      UiTheme::instance().colorStyle(), appModuleIndex(module), UiTheme::instance().brightness());
  std::optional<int> chosen = co_await awaitDialog<int>([&](DialogCallback<int> done) {
    return showScratchpadActionDialog(*this, services_.catalog, &moduleTheme,
                                      &AppLocalizations::scratchpadChooseTargetList,
                                      std::move(items), std::move(done));
  });
  if (!chosen || *chosen < 0 || static_cast<size_t>(*chosen) >= choices.size())
    co_return std::nullopt;
  co_return choices[static_cast<size_t>(*chosen)].first;
}

// Answers how many files are still missing and the page to go on with. Callers must read blocks
// from that returned page, not from the one they passed in, or they may miss what the download
// recorded.
Task<std::pair<int64_t, ScratchpadView::PagePtr>> ScratchpadView::ensureBlockFilesAvailable(
    PagePtr page) {
  ScratchpadProvider& scratchpad = services_.scratchpad;
  AliveToken::Watch watch = alive_.watch();
  // Counts just file blocks that have a storage path but no local file. One with neither is not
  // counted here; it fails later in createDocumentForBlock, which is why callers combine this
  // count with each block's own result.
  std::vector<ScratchpadBlock> missing;
  for (const ScratchpadBlock& block : page->activeBlocks())
    if (isScratchpadFileBlock(block) && !block.storagePath.empty() &&
        !scratchpad.lookupBlockFile(block))
      missing.push_back(block);
  if (missing.empty()) co_return std::pair{int64_t{0}, page};
  const auto count = static_cast<int64_t>(missing.size());
  auto session = services_.session ? services_.session() : std::nullopt;
  // Nothing can be fetched without a signed-in session, so all of them are reported missing and
  // the generation goes on with the rest.
  if (!session || session->first.empty()) co_return std::pair{count, page};
  std::optional<int64_t> downloaded =
      co_await awaitDialog<int64_t>([&](DialogCallback<int64_t> done) {
        // The closure copies the block list, session and page id, and fetchBlockFiles takes them
        // by value again, so the download does not depend on this coroutine's locals.
        return showFilesDownloadDialog(
            *this, services_.catalog.l10n().scratchpadPreparingFiles(count), &redTheme(),
            services_.catalog,
            [&scratchpad, missing, session = *session, pageId = page->id](
                DownloadCancellationTest isCancelled, DownloadProgress onProgress) {
              return fetchBlockFiles(scratchpad, missing, session, pageId, std::move(isCancelled),
                                     std::move(onProgress));
            },
            std::move(done));
      });
  if (!watch.alive()) co_return std::pair{count, page};
  // The fetched files are recorded on the stored page.
  for (const ScratchpadPagePtr& stored : scratchpad.pages())
    if (stored->id == page->id) page = stored;
  // With 5 missing and 3 downloaded, 2 remain. A dialog that ends without a count means 0
  // downloaded, so all 5 remain; the clamp keeps the result between 0 and count.
  co_return std::pair{count - std::clamp<int64_t>(downloaded.value_or(0), 0, count), page};
}

// Makes one document from a drawn or file block, by staging a copy and handing it over. False
// means this block yielded nothing and the caller may go on; an error while staging a picture or
// adding the document is thrown and ends the whole generation.
Task<bool> ScratchpadView::createDocumentForBlock(std::string name, ScratchpadBlock block,
                                                  int number, std::optional<std::string> projectId,
                                                  std::optional<std::string> listId,
                                                  ScratchpadStrokePictures* pictures) {
  // Leaves before asking for a picture, which fits drawnPictures: without documents it prepares
  // none.
  if (!services_.documents) co_return false;
  // The view may go while a picture is painted or a file copied: nothing of it is touched after.
  DocumentsProvider& documents = *services_.documents;
  ScratchpadProvider& scratchpad = services_.scratchpad;
  ManagedFileService& files = services_.files ? *services_.files : ManagedFileService::instance();
  const int64_t micros = DateTime::now().microsecondsSinceEpoch();
  NewDocumentFile file;
  file.listId = listId ? *listId : ensureDocumentsListId(documents, services_.catalog.l10n());
  file.projectId = std::move(projectId);
  const std::string documentName = scratchpadDocumentName(name, number);
  // Kept outside the branches because the size lookup and the cleanup after a failed hand-over
  // both need it.
  std::string relative;
  if (isScratchpadDrawnBlock(block)) {
    // Pictures come in step order with nothing to say whose they are. Exactly one must be taken
    // for each drawn block; skipping one or taking one too many would give later blocks the wrong
    // drawing.
    std::optional<std::vector<uint8_t>> png = co_await pictures->next();
    if (!png) co_return false;
    relative = scratchpad_files::stagingPath("png", documentName, micros);
    file.sourcePath = co_await files.stageBytes(relative, std::string(png->begin(), png->end()));
    file.extension = "png";
    file.fileType = DocumentFileType::image;
    file.mimeType = "image/png";
  } else if (isScratchpadFileBlock(block)) {
    std::optional<LocalFile> source = scratchpad.lookupBlockFile(block);
    if (!source || source->path.empty()) co_return false;
    // The block's own file name wins over the name on disk, as the extension, and through it the
    // document's type, is read from it.
    const std::string fileName =
        block.fileName.empty() ? scratchpad_files::fileNameFromPath(source->path) : block.fileName;
    file.extension = scratchpad_files::extensionFromName(fileName);
    relative = scratchpad_files::stagingPath(file.extension, documentName, micros);
    try {
      file.sourcePath = co_await files.stageFile(relative, source->path);
    } catch (const std::exception& error) {
      // Gone since it was looked up: only this block is skipped.
      debugLog(std::string("a scratchpad file could not be copied: ") + error.what());
      co_return false;
    }
    file.fileType = documentFileTypeForExtension(file.extension);
    file.mimeType = mimeTypeForCopy(block.mimeType, fileName);
  } else {
    co_return false;
  }
  file.fileName = scratchpadDocumentFileName(name, number, file.extension);
  // A recorded size is trusted for file blocks. A drawn block, or a file block with size 0, is
  // measured from the staged file, so this has to come after staging.
  file.byteSize = block.fileSize >= 1 && !isScratchpadDrawnBlock(block) ? block.fileSize
                                                                        : files.sizeOf(relative);
  co_await addStagedDocument(documents, files, relative, std::move(file));
  co_return true;
}

// Answers how many documents were made and whether each step made one: three steps with the second
// failing give 2 and false. Nullopt means the view went away; documents already made stay.
Task<std::optional<std::pair<int64_t, bool>>> ScratchpadView::createBlockDocuments(
    PagePtr page, std::string title, std::optional<std::string> listId) {
  AliveToken::Watch watch = alive_.watch();
  // A copy that lives through the waits below. The steps hold indexes into it, so steps, pictures
  // and blocks must all come from this same vector.
  const std::vector<ScratchpadBlock> blocks = page->activeBlocks();
  int64_t documents = 0;
  bool whole = true;
  const std::vector<ScratchpadGenerationStep> steps = scratchpadDocumentSteps(blocks, title);
  ScratchpadStrokePictures pictures = drawnPictures(blocks, steps, services_.documents != nullptr);
  for (const ScratchpadGenerationStep& step : steps) {
    const bool made = co_await createDocumentForBlock(step.title, blocks[*step.block], step.number,
                                                      page->projectId, listId, &pictures);
    // Has to stand before the next round, which would call a method on the view again.
    if (!watch.alive()) co_return std::nullopt;
    documents += made ? 1 : 0;
    whole = whole && made;
  }
  co_return std::pair{documents, whole};
}

// Tasks from the text sources' paragraphs in page order, the other blocks as documents named
// after the task before them.
Task<std::optional<bool>> ScratchpadView::generateTasks(PagePtr page, std::string listId) {
  // The files are fetched first and the blocks read afterwards, from the page that comes back.
  AliveToken::Watch watch = alive_.watch();
  TasksProvider& tasks = *services_.tasks;
  std::pair<int64_t, PagePtr> fetched = co_await ensureBlockFilesAvailable(page);
  const int64_t missing = fetched.first;
  const PagePtr current = fetched.second;
  if (!watch.alive()) co_return std::nullopt;
  const std::vector<ScratchpadBlock> blocks = current->activeBlocks();
  int64_t created = 0;
  int64_t documents = 0;
  // Starts false if a file could not be fetched, and one failed block also turns it false for
  // good.
  bool whole = missing == 0;
  const std::vector<ScratchpadGenerationStep> steps =
      scratchpadTaskSteps(blocks, pageTitle(*current, services_.catalog.l10n()));
  ScratchpadStrokePictures pictures = drawnPictures(blocks, steps, services_.documents != nullptr);
  for (const ScratchpadGenerationStep& step : steps) {
    // A step without a block is a piece of text and becomes a task at once, with no wait. The
    // others go through the documents, without a list id because listId names a tasks list.
    if (!step.block) {
      tasks.createTask(listId, step.title, NewTaskFields{.projectId = current->projectId});
      ++created;
      continue;
    }
    const bool made = co_await createDocumentForBlock(step.title, blocks[*step.block], step.number,
                                                      current->projectId, std::nullopt, &pictures);
    if (!watch.alive()) co_return std::nullopt;
    documents += made ? 1 : 0;
    whole = whole && made;
  }
  const AppLocalizations& l10n = services_.catalog.l10n();
  // Possible even for a page with blocks, such as one whose single file could not be fetched.
  // Nullopt keeps the page from being offered for deletion.
  if (created == 0 && documents == 0) {
    showMessage(l10n.scratchpadEmptyForGeneration());
    co_return std::nullopt;
  }
  // Files left out take precedence over the success messages: 5 tasks created with 2 files missing
  // reports just the 2 files.
  showMessage(missing >= 1    ? l10n.scratchpadFilesLeftOut(missing)
              : documents > 0 ? l10n.scratchpadCreatedTasksWithDocuments(created, documents)
                              : l10n.scratchpadCreatedTasks(created));
  co_return whole;
}

// The page's plain text as one note, each drawn and file block as a document.
Task<std::optional<bool>> ScratchpadView::generateNote(PagePtr page, std::string listId) {
  // The note is created before the documents, so it stays even if a later document fails.
  AliveToken::Watch watch = alive_.watch();
  NotesProvider& notes = *services_.notes;
  const AppLocalizations& l10n = services_.catalog.l10n();
  const std::string content = ScratchpadProvider::plainTextOfPage(*page, l10n);
  const std::string title = pageTitle(*page, l10n);
  // Checked before the download, so that an empty page does not open the download dialog first. A
  // page with no text but with a drawing or file goes on.
  if (trimUnicode(content).empty() &&
      scratchpadDocumentSteps(page->activeBlocks(), title).empty()) {
    showMessage(l10n.scratchpadEmptyForGeneration());
    co_return std::nullopt;
  }
  std::pair<int64_t, PagePtr> fetched = co_await ensureBlockFilesAvailable(page);
  const int64_t missing = fetched.first;
  const PagePtr current = fetched.second;
  if (!watch.alive()) co_return std::nullopt;
  // Remembered because a page without text gets no note, yet its documents alone are still a valid
  // result.
  const bool noted = !trimUnicode(content).empty();
  if (noted)
    notes.createNote(noteContentJsonFromPlainText(content), listId, title,
                     NewNoteFields{.projectId = current->projectId});
  const std::optional<std::pair<int64_t, bool>> made =
      co_await createBlockDocuments(current, title, std::nullopt);
  if (!made) co_return std::nullopt;
  const int64_t documents = made->first;
  const bool whole = missing == 0 && made->second;
  // Gets here when there was no text and not one block could be turned into a document, which the
  // check at the start could not foresee.
  if (!noted && documents == 0) {
    showMessage(l10n.scratchpadEmptyForGeneration());
    co_return std::nullopt;
  }
  showMessage(missing >= 1    ? l10n.scratchpadFilesLeftOut(missing)
              : documents > 0 ? l10n.scratchpadCreatedNoteWithDocuments(documents)
                              : l10n.scratchpadCreatedNote());
  co_return whole;
}

// Every drawn and file block as a document, and the page's plain text as one text document.
Task<std::optional<bool>> ScratchpadView::generateDocuments(PagePtr page, std::string listId) {
  // The one generator whose chosen list is passed on to the documents, for the blocks and the text
  // alike.
  AliveToken::Watch watch = alive_.watch();
  DocumentsProvider& holder = *services_.documents;
  ManagedFileService& files = services_.files ? *services_.files : ManagedFileService::instance();
  std::pair<int64_t, PagePtr> fetched = co_await ensureBlockFilesAvailable(page);
  const int64_t missing = fetched.first;
  const PagePtr current = fetched.second;
  if (!watch.alive()) co_return std::nullopt;
  const AppLocalizations& l10n = services_.catalog.l10n();
  const std::string title = pageTitle(*current, l10n);
  const std::optional<std::pair<int64_t, bool>> made =
      co_await createBlockDocuments(current, title, listId);
  if (!made) co_return std::nullopt;
  int64_t documents = made->first;
  // The text document needs no part in this: if it cannot be staged or added, the error leaves
  // this method and no result is given.
  const bool whole = missing == 0 && made->second;
  std::string text = ScratchpadProvider::plainTextOfPage(*current, l10n);
  if (!trimUnicode(text).empty()) {
    NewDocumentFile file;
    file.extension = "txt";
    file.fileName = scratchpadDocumentFileName(title, 1, "txt");
    // Must be read before text is moved into stageBytes below. It is the length in bytes, not in
    // characters.
    file.byteSize = static_cast<int64_t>(text.size());
    file.fileType = DocumentFileType::document;
    file.listId = listId;
    file.mimeType = "text/plain";
    file.projectId = current->projectId;
    const std::string relative = scratchpad_files::stagingPath(
        "txt", scratchpadDocumentName(title, 1), DateTime::now().microsecondsSinceEpoch());
    file.sourcePath = co_await files.stageBytes(relative, std::move(text));
    co_await addStagedDocument(holder, files, relative, std::move(file));
    if (!watch.alive()) co_return std::nullopt;
    // The text counts as one more: three block documents and the text report 4.
    ++documents;
  }
  if (documents == 0) {
    showMessage(l10n.scratchpadEmptyForGeneration());
    co_return std::nullopt;
  }
  showMessage(missing >= 1 ? l10n.scratchpadFilesLeftOut(missing)
                           : l10n.scratchpadCreatedDocuments(documents));
  co_return whole;
}

}  // namespace quorvel::ui
