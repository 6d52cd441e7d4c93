/*
 * Holds the scratchpad pages in view, narrowed to the selected project if there is one, and tracks
 * which page is current. An edit changes a copy of the stored page, writes it through the
 * repository, then reads the list again and notifies listeners with the difference. Reloading also
 * repairs the current page and may create a default page, but not in a project view or while the
 * first sync is still awaited. Sync reaches the same operations through a small adapter at the
 * end.
 */
#include "app/providers/scratchpad/scratchpad_provider.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <utility>

#include "app/common/sync/sync_endpoint.h"
#include "app/common/text/unicode_text.h"
#include "app/common/uuid.h"
#include "app/l10n/localizations_lookup.h"
#include "app/services/preferences/preference_store.h"

namespace quorvel {

namespace {

// Pads to two digits, so 7 gives "07"; longer values pass unchanged.
std::string twoDigits(int value) {
  char text[8];
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  (void)error;
  std::string digits(text, end);
  return digits.size() < 2 ? "0" + digits : digits;
}

std::string trimmedText(std::string_view text) { return std::string(trimUnicode(text)); }

// The position of the page with this id, or -1, which callers test before converting to an
// unsigned index.
std::ptrdiff_t indexOf(const std::vector<ScratchpadPagePtr>& pages, const std::string& id) {
  for (size_t i = 0; i < pages.size(); ++i) {
    if (pages[i]->id == id) return static_cast<std::ptrdiff_t>(i);
  }
  return -1;
}

ScratchpadBlock newBlock(ScratchpadBlockType type) {
  ScratchpadBlock block;
  block.id = newUuidV4();
  block.type = type;
  // One clock reading for both fields, so a new block starts with equal times.
  block.createdAt = block.updatedAt = DateTime::now();
  return block;
}

}  // namespace

ScratchpadProvider::ScratchpadProvider(std::unique_ptr<ScratchpadRepository> repository,
                                       PreferenceStore* preferences,
                                       std::unique_ptr<SyncedFileAccess> files)
    : repository_(std::move(repository)),
      preferences_(preferences),
      files_(files ? std::move(files) : std::make_unique<SyncedFileAccess>()) {}

ScratchpadProvider::~ScratchpadProvider() = default;

PreferenceStore& ScratchpadProvider::preferences() const {
  // Resolved at each use: the store given to the constructor, else the process-wide one.
  return preferences_ != nullptr ? *preferences_ : preferenceStore();
}

// ---- Reads

ScratchpadPagePtr ScratchpadProvider::currentPage() const {
  if (pages_.empty()) return nullptr;
  return pages_[currentPageIndex()];
}

// Falls back to 0 for no id or an id that is not loaded, also when there are no pages. Callers
// therefore check for an empty list before using the index.
size_t ScratchpadProvider::currentPageIndex() const {
  if (!currentPageId_) return 0;
  const std::ptrdiff_t index = indexOf(pages_, *currentPageId_);
  return index < 0 ? 0 : static_cast<size_t>(index);
}

bool ScratchpadProvider::hasNextPage() const {
  return !pages_.empty() && currentPageIndex() + 1 < pages_.size();
}

bool ScratchpadProvider::hasPreviousPage() const {
  return !pages_.empty() && currentPageIndex() >= 1;
}

// Names a page after its local creation minute: 7 March 2024, 9:05 gives the stamp "2024-03-07
// 09:05", which the device language's text then wraps.
std::string ScratchpadProvider::buildDefaultPageName(const DateTime& at) {
  const DateTimeFields local = at.toLocal().fields();
  char year[16];
  auto [end, error] = std::to_chars(year, year + sizeof year, local.year);
  (void)error;
  const std::string stamp = std::string(year, end) + "-" + twoDigits(local.month) + "-" +
                            twoDigits(local.day) + " " + twoDigits(local.hour) + ":" +
                            twoDigits(local.minute);
  return deviceLocalizations().scratchpadDefaultPageName(stamp);
}

std::string ScratchpadProvider::plainTextOfPage(const ScratchpadPage& page,
                                                const AppLocalizations& l10n) {
  std::string text;
  // Drops empty values and puts the line break before a value, so the result has no blank lines
  // from empty blocks and no break at the end.
  auto line = [&](std::string value) {
    if (value.empty()) return;
    if (!text.empty()) text += '\n';
    text += value;
  };
  for (const ScratchpadBlock& block : page.blocks) {
    // Deleted blocks stay in the page with a deletion time and must be passed over here.
    if (block.deletedAt) continue;
    switch (block.type) {
      case ScratchpadBlockType::text:
        line(trimmedText(block.text));
        break;
      case ScratchpadBlockType::handwriting: {
        std::string written = trimmedText(block.text);
        // Handwriting without recognizable text still gets a line, so the reader sees that
        // something was there.
        line(written.empty() ? l10n.scratchpadPlainTextHandwriting() : written);
        break;
      }
      case ScratchpadBlockType::drawing:
        line(l10n.scratchpadPlainTextDrawing());
        break;
      case ScratchpadBlockType::audio:
        // Trimmed because the file name may be empty, which can leave a blank at the edge of the
        // localized text.
        line(trimmedText(l10n.scratchpadPlainTextAudio(block.fileName)));
        break;
      case ScratchpadBlockType::image:
        line(trimmedText(l10n.scratchpadPlainTextImage(block.fileName)));
        break;
      case ScratchpadBlockType::video:
        line(trimmedText(l10n.scratchpadPlainTextVideo(block.fileName)));
        break;
      case ScratchpadBlockType::file:
        line(trimmedText(l10n.scratchpadPlainTextFile(block.fileName)));
        break;
    }
  }
  return text;
}

std::optional<LocalFile> ScratchpadProvider::lookupBlockFile(const ScratchpadBlock& block) {
  return files_->lookup(block.filePath, block.storagePath);
}

// ---- Reload

std::vector<ScratchpadPagePtr> ScratchpadProvider::readPages() const {
  if (auto project = selectedProjectId()) return repository_->getPagesForProject(*project);
  return repository_->getPages();
}

// Reads the list again and settles the current page: the preferred one if loaded, else the one
// already current if still loaded, else the first. Does not notify; the difference returned is for
// the caller's single notification.
RecordChanges ScratchpadProvider::reload(bool mayCreateDefault,
                                         const std::optional<std::string>& preferredId) {
  // The old records are moved aside to be compared at the end.
  std::vector<ScratchpadPagePtr> before = std::move(pages_);
  pages_ = readPages();
  if (!pages_.empty()) {
    if (preferredId && indexOf(pages_, *preferredId) >= 0) {
      currentPageId_ = preferredId;
    } else if (!currentPageId_ || indexOf(pages_, *currentPageId_) < 0) {
      currentPageId_ = pages_.front()->id;
    }
  } else if (!mayCreateDefault || waitingForFirstSync_) {
    currentPageId_.reset();
  } else {
    // Created without a project, which is why callers allow it only outside a project view.
    ScratchpadPagePtr page = repository_->createPage(buildDefaultPageName(DateTime::now()));
    pages_ = {page};
    currentPageId_ = page->id;
  }
  return diffRecords(before, pages_);
}

void ScratchpadProvider::reloadAndNotify(bool mayCreateDefault,
                                         const std::optional<std::string>& preferredId) {
  notifyListeners(reload(mayCreateDefault, preferredId));
}

// ---- Lifecycle and sync

Task<void> ScratchpadProvider::init(bool signedOut) {
  co_await repository_->init();
  // Set before the reload; until then the projects listener does nothing, since the store is not
  // open yet.
  initialized_ = true;
  const std::optional<std::string> stored = preferences().getString(kCurrentPageKey);
  // Signed in with an empty store means pages may still arrive, so no default page is made yet.
  // Asks for all pages, not those in view, so that an empty project is not taken for an empty
  // device.
  waitingForFirstSync_ = !signedOut && repository_->getPages().empty();
  reloadAndNotify(signedOut && !projectViewActive(), stored);
}

void ScratchpadProvider::bindProjectsProvider(ProjectsProvider* projects) {
  // The callback captures this; projects_ is a member and cuts the connection when it is
  // destroyed. A binding made before init only records the holder, and the reload in init then
  // applies its selection.
  const bool changed = projects_.bind(projects, [this] {
    if (initialized_) reloadAndNotify(false);
  });
  if (changed && initialized_) reloadAndNotify(false);
}

Task<DateTime> ScratchpadProvider::synchronize(std::string token, std::optional<DateTime> cursor,
                                               bool fullResync, SyncCancellationTest isCancelled,
                                               std::string tokenType) {
  DateTime next = co_await repository_->synchronize(std::move(token), cursor, fullResync,
                                                    std::move(isCancelled), std::move(tokenType));
  // Only a full resync ends the wait here, and it must do so before the reload, which creates no
  // default page while the flag is up. If the exchange throws, the flag stays as it was.
  if (fullResync) waitingForFirstSync_ = false;
  reloadAndNotify(!projectViewActive());
  co_return next;
}

void ScratchpadProvider::ensureDefaultPage() {
  if (!initialized_) return;
  // Lowered first, because the reload below would otherwise refuse to create the page. With pages
  // in the store there is nothing to do and no notification.
  waitingForFirstSync_ = false;
  if (!repository_->getPages().empty()) return;
  reloadAndNotify(!projectViewActive());
}

void ScratchpadProvider::pruneDeletedData(const DateTime& now) {
  repository_->pruneDeletedData(now);
  reloadAndNotify(!projectViewActive());
}

void ScratchpadProvider::clearProjectReferences(const std::string& projectId) {
  repository_->clearProjectReferences(projectId);
  reloadAndNotify(!projectViewActive());
}

Task<void> ScratchpadProvider::clearLocalData() {
  // Raised before the wait, so a reload that runs during the wipe cannot put a default page into
  // the store being emptied.
  waitingForFirstSync_ = true;
  co_await repository_->clearLocalData();
  std::vector<ScratchpadPagePtr> before = std::move(pages_);
  pages_.clear();
  currentPageId_.reset();
  // Built by hand instead of through reload: the list is known to be empty, and listeners get the
  // removed pages.
  notifyListeners(diffRecords(before, pages_));
}

// ---- Selection

void ScratchpadProvider::makeCurrent(size_t index) {
  // The index must be in range. The reference points into a page held by pages_, so it is not used
  // after the notification, when a listener may have replaced the list.
  const std::string& id = pages_[index]->id;
  if (currentPageId_ == id) return;
  currentPageId_ = id;
  // The preference store writes to disk later, in order; nothing here waits for it.
  preferences().setString(kCurrentPageKey, id);
  notifyListeners();
}

void ScratchpadProvider::selectPage(std::ptrdiff_t index) {
  // Signed so that a caller may pass a position before the first page; anything out of range is
  // ignored.
  if (index < 0 || static_cast<size_t>(index) >= pages_.size()) return;
  makeCurrent(static_cast<size_t>(index));
}

bool ScratchpadProvider::selectPageById(const std::string& id) {
  const std::ptrdiff_t index = indexOf(pages_, id);
  if (index < 0) return false;
  selectPage(index);
  return true;
}

void ScratchpadProvider::goToNextPage() {
  if (hasNextPage()) makeCurrent(currentPageIndex() + 1);
}

void ScratchpadProvider::goToPreviousPage() {
  if (hasPreviousPage()) makeCurrent(currentPageIndex() - 1);
}

// ---- Pages

ScratchpadPagePtr ScratchpadProvider::createNewPage() {
  ScratchpadPagePtr page =
      repository_->createPage(buildDefaultPageName(DateTime::now()), selectedProjectId());
  // Preferring the new id makes the page current. It carries the selected project, so it also
  // belongs to the project view it was created in.
  reloadAndNotify(!projectViewActive(), page->id);
  return page;
}

Task<void> ScratchpadProvider::renameCurrentPage(std::string name) {
  if (ScratchpadPagePtr page = currentPage()) co_await renamePage(page->id, std::move(name));
}

Task<void> ScratchpadProvider::renamePage(std::string pageId, std::string name) {
  const std::string newName = trimmedText(name);
  const std::ptrdiff_t index = indexOf(pages_, pageId);
  // A blank name or a page outside the current view changes nothing.
  if (newName.empty() || index < 0) co_return;
  // The stored page: an exchange may have brought a newer one since the list was read.
  ScratchpadPagePtr stored = repository_->getPage(pageId);
  if (!stored || stored->name == newName) co_return;
  ScratchpadPage renamed = *stored;
  renamed.name = newName;
  // Taken before the wait and preferred afterwards, so renaming a page other than the shown one
  // does not switch to it.
  const std::optional<std::string> current = currentPageId_;
  // A rename asks for a version bump; the block edits below pass false.
  co_await repository_->updatePage(std::move(renamed), true);
  reloadAndNotify(!projectViewActive(), current);
}

void ScratchpadProvider::deletePage(const std::string& pageId) {
  const std::ptrdiff_t index = indexOf(pages_, pageId);
  if (index < 0) return;
  // The successor is chosen while the positions still hold: the next page, else the previous, else
  // none. With A, B, C loaded, deleting current B moves to C, and deleting current C moves to B.
  if (ScratchpadPagePtr current = currentPage(); current && current->id == pageId) {
    const auto at = static_cast<size_t>(index);
    if (at + 1 < pages_.size()) {
      currentPageId_ = pages_[at + 1]->id;
    } else if (at > 0) {
      currentPageId_ = pages_[at - 1]->id;
    } else {
      currentPageId_.reset();
    }
  }
  repository_->deletePage(pageId);
  // When the last page went, this makes a fresh default page, unless a project view is open or the
  // first sync is awaited.
  reloadAndNotify(!projectViewActive());
}

// ---- Blocks

Task<void> ScratchpadProvider::persistPage(ScratchpadPage page, bool bumpVersion) {
  // Copied before the page is moved away; the reload then keeps the edited page current.
  const std::string id = page.id;
  co_await repository_->updatePage(std::move(page), bumpVersion);
  reloadAndNotify(!projectViewActive(), id);
}

// Runs one change on a copy of the current page; the edit answers false to drop the copy without
// storing or notifying. Callers pass lambdas that refer to their own parameters, which stay alive
// because each caller awaits this task.
template <typename Edit>
Task<void> ScratchpadProvider::editCurrentPage(Edit edit) {
  ScratchpadPagePtr current = currentPage();
  if (!current) co_return;
  // Edits start from the stored page, so a page an exchange merged meanwhile is not undone.
  ScratchpadPagePtr stored = repository_->getPage(current->id);
  // Falls back to the loaded record when the store no longer returns the page.
  ScratchpadPage page = stored ? *stored : *current;
  if (!edit(page)) co_return;
  co_await persistPage(std::move(page), false);
}

Task<void> ScratchpadProvider::addTextBlock(std::string text) {
  // Blank text adds no block; other text is stored as given, with its outer blanks.
  if (trimUnicode(text).empty()) co_return;
  co_await editCurrentPage([&](ScratchpadPage& page) {
    ScratchpadBlock block = newBlock(ScratchpadBlockType::text);
    block.text = std::move(text);
    page.blocks.push_back(std::move(block));
    return true;
  });
}

Task<void> ScratchpadProvider::addStrokeBlock(ScratchpadBlockType type,
                                              std::vector<ScratchpadStroke> strokes,
                                              std::string text) {
  // Without strokes there is nothing to add, even when text was passed.
  if (strokes.empty()) co_return;
  co_await editCurrentPage([&](ScratchpadPage& page) {
    ScratchpadBlock block = newBlock(type);
    block.strokes = std::move(strokes);
    block.text = std::move(text);
    page.blocks.push_back(std::move(block));
    return true;
  });
}

Task<void> ScratchpadProvider::addFileBlock(std::string fileName, std::string managedPath,
                                            int64_t fileSize, std::string mimeType,
                                            ScratchpadBlockType type) {
  // Only records the file's details in a new block; the file itself is not touched here.
  co_await editCurrentPage([&](ScratchpadPage& page) {
    ScratchpadBlock block = newBlock(type);
    block.fileName = std::move(fileName);
    block.filePath = std::move(managedPath);
    block.fileSize = fileSize;
    block.mimeType = std::move(mimeType);
    page.blocks.push_back(std::move(block));
    return true;
  });
}

Task<void> ScratchpadProvider::updateTextBlock(std::string blockId, std::string text) {
  co_await editCurrentPage([&](ScratchpadPage& page) {
    for (auto& block : page.blocks) {
      if (block.id != blockId) continue;
      // Moves the text out, so the loop must end with this match. An unknown id falls through to
      // false and stores nothing.
      block = block.copyWith(std::move(text));
      return true;
    }
    return false;
  });
}

// Updates a block on a page that need not be the current one, and so does not go through
// editCurrentPage, which would also make the edited page current.
Task<void> ScratchpadProvider::updateTextBlockOnPage(std::string pageId, std::string blockId,
                                                     std::string text) {
  const bool shown = std::any_of(pages_.begin(), pages_.end(),
                                 [&](const ScratchpadPagePtr& page) { return page->id == pageId; });
  ScratchpadPagePtr stored = repository_->getPage(pageId);
  // The page must be in the current view and still exist in the store without a deletion time.
  if (!shown || !stored || stored->deletedAt) co_return;
  ScratchpadPage page = *stored;
  auto block = std::find_if(page.blocks.begin(), page.blocks.end(),
                            [&](const ScratchpadBlock& b) { return b.id == blockId; });
  // Unchanged text ends here too, which spares a write and a notification.
  if (block == page.blocks.end() || block->deletedAt || block->text == text) co_return;
  *block = block->copyWith(std::move(text));
  co_await repository_->updatePage(std::move(page), false);
  // No preferred id is given, so the page on screen stays current.
  reloadAndNotify(!projectViewActive());
}

Task<void> ScratchpadProvider::updateStrokeBlock(std::string blockId,
                                                 std::vector<ScratchpadStroke> strokes,
                                                 std::string text) {
  co_await editCurrentPage([&](ScratchpadPage& page) {
    for (auto& block : page.blocks) {
      if (block.id != blockId) continue;
      // Text and strokes are replaced together and both moved from, so the return must follow at
      // once.
      block = block.copyWith(std::move(text), std::move(strokes));
      return true;
    }
    return false;
  });
}

Task<void> ScratchpadProvider::deleteBlock(std::string blockId) {
  co_await editCurrentPage([&](ScratchpadPage& page) {
    // The repository answers with the changed page, or with nothing, in which case the page is
    // stored as it was read.
    if (auto marked = repository_->markBlockDeleted(page, blockId)) page = std::move(*marked);
    return true;
  });
}

// ---- Block files

Task<std::optional<LocalFile>> ScratchpadProvider::ensureBlockFileAvailable(
    ScratchpadBlock block, std::optional<std::string> token, DownloadCancellationTest isCancelled,
    DownloadProgress onProgress, std::string pageId, std::string tokenType) {
  // Tries the cheapest way first: a local copy needs no download, and without a storage path there
  // is nothing to fetch.
  if (auto local = lookupBlockFile(block)) co_return local;
  if (block.storagePath.empty()) co_return std::nullopt;
  FetchedFile fetched = co_await files_->fetchReportingMissing(
      token, block.id, scratchpadBlockFileName(block), std::move(isCancelled),
      SyncFileModule::scratchpad, std::move(onProgress), block.storagePath, tokenType);
  // The records change only when the download was stored under a path. The result may hold a file
  // either way, so it is returned as it came.
  if (!fetched.storedPath.empty()) {
    repository_->attachLocalFile(block.id, pageId, fetched.storedPath);
    // Fetching a file must not create a default page, hence false.
    reloadAndNotify(false);
  }
  co_return fetched.file;
}

// ---- ModuleDataHolder

Task<void> ScratchpadProvider::initLocalData(InitOptions options) {
  // createDefaults serves as init's signedOut: true allows a default page at once and awaits no
  // first sync.
  co_await init(options.createDefaults);
}

bool ScratchpadProvider::hasMeaningfulLocalData() const {
  // Empty pages (the default one among them) are nothing a user would miss.
  return std::any_of(pages_.begin(), pages_.end(), [](const ScratchpadPagePtr& page) {
    return std::any_of(page->blocks.begin(), page->blocks.end(),
                       [](const ScratchpadBlock& block) { return !block.deletedAt; });
  });
}

namespace {

// Lets the sync machinery drive the provider through the common module interface; calls are passed
// on and no state is kept. It holds a plain reference, so the provider must outlive it.
class ScratchpadSyncModule final : public SyncModuleHolder {
 public:
  explicit ScratchpadSyncModule(ScratchpadProvider& scratchpad) : scratchpad_(scratchpad) {}

  std::string_view name() const override { return kScratchpadSyncEndpoint.name; }
  Task<DateTime> synchronize(SyncExchangeRequest request) override {
    return scratchpad_.synchronize(std::move(request.token), request.cursor, request.fullResync,
                                   std::move(request.isCancelled), std::move(request.tokenType));
  }
  Task<void> pruneDeletedData(DateTime now) override {
    scratchpad_.pruneDeletedData(now);
    // The pruning above is synchronous; this only makes the method a coroutine, as the interface
    // asks.
    co_return;
  }
  bool awaitingFirstSync() const override { return scratchpad_.waitingForFirstSync(); }
  // Covers a pass that was not a full resync: it ends the wait for the first sync and gives an
  // empty store its default page.
  void afterSuccessfulPass() override { scratchpad_.ensureDefaultPage(); }

 private:
  ScratchpadProvider& scratchpad_;
};

}  // namespace

// Shared ownership covers the adapter only, not the provider behind it.
std::shared_ptr<SyncModuleHolder> scratchpadSyncModule(ScratchpadProvider& scratchpad) {
  return std::make_shared<ScratchpadSyncModule>(scratchpad);
}

}  // namespace quorvel
