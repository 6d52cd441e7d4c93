#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/state/record_changes.h"
#include "app/providers/module_data_holder.h"
#include "app/providers/project_scope.h"
#include "app/providers/sync_collaborators.h"
#include "app/repositories/scratchpad/scratchpad_repository.h"
#include "app/repositories/synced_file_access.h"

namespace quorvel {

class AppLocalizations;
class PreferenceStore;
class ProjectsProvider;

// The scratchpad's state: the pages the screens show (every live page, or the selected project's,
// oldest first), the current page, and every page and block operation. A mutation stores a new
// page through the repository, reloads and notifies once (with the pages added, changed or
// removed). Invalid indexes, unknown ids, blank names and empty blocks are ignored without a
// notification; repository and exchange failures propagate and leave the loaded pages as they
// were. UI thread only.
class ScratchpadProvider : public RecordChangeNotifier, public ModuleDataHolder {
 public:
  static constexpr std::string_view kCurrentPageKey = "scratchpad_current_page_id";

  // Without a preference store: the process-wide one. Without a file access: one on the
  // process-wide managed files.
  explicit ScratchpadProvider(std::unique_ptr<ScratchpadRepository> repository,
                              PreferenceStore* preferences = nullptr,
                              std::unique_ptr<SyncedFileAccess> files = nullptr);
  ~ScratchpadProvider() override;

  ScratchpadRepository& repository() const { return *repository_; }
  bool isInitialized() const { return initialized_; }
  // Signed in with an empty store, or wiped: no default page until the server had its say, and
  // every pass is a full resync.
  bool waitingForFirstSync() const { return waitingForFirstSync_; }
  std::optional<std::string> selectedProjectId() const { return projects_.selectedProjectId(); }
  bool projectViewActive() const { return selectedProjectId().has_value(); }

  // ---- Reads
  const std::vector<ScratchpadPagePtr>& pages() const { return pages_; }
  // None without pages; the first page when the current id names none of them.
  ScratchpadPagePtr currentPage() const;
  // The current page's place among the pages (0 without one).
  size_t currentPageIndex() const;
  bool hasNextPage() const;
  bool hasPreviousPage() const;
  // "Scratchpad 2024-05-01 09:07" in the device's language, local time.
  static std::string buildDefaultPageName(const DateTime& at);
  // The live blocks as lines: texts trimmed (empty ones left out), placeholders for pen and file
  // blocks.
  static std::string plainTextOfPage(const ScratchpadPage& page, const AppLocalizations& l10n);
  std::optional<LocalFile> lookupBlockFile(const ScratchpadBlock& block);

  // ---- Lifecycle and sync
  Task<void> init(bool signedOut);
  void bindProjectsProvider(ProjectsProvider* projects);
  void dispose() { projects_.unbind(); }
  Task<DateTime> synchronize(std::string token, std::optional<DateTime> cursor, bool fullResync,
                             SyncCancellationTest isCancelled, std::string tokenType = "Bearer");
  // After a successful pass, or a start without an account: the wait is over, and an empty store
  // gets its default page.
  void ensureDefaultPage();
  void pruneDeletedData(const DateTime& now);
  void clearProjectReferences(const std::string& projectId);

  // ---- Selection (the choice is kept across starts)
  void selectPage(std::ptrdiff_t index);
  bool selectPageById(const std::string& id);
  void goToNextPage();
  void goToPreviousPage();

  // ---- Pages
  // A default-named page in the selected project, made current.
  ScratchpadPagePtr createNewPage();
  Task<void> renameCurrentPage(std::string name);
  // Trimmed; a blank or unchanged name, or a page not shown, changes nothing.
  Task<void> renamePage(std::string pageId, std::string name);
  // The next page becomes current, else the one before, else none.
  void deletePage(const std::string& pageId);

  // ---- Blocks of the current page (nothing without one; the page becomes pending)
  Task<void> addTextBlock(std::string text);
  // `type` is handwriting or drawing.
  Task<void> addStrokeBlock(ScratchpadBlockType type, std::vector<ScratchpadStroke> strokes,
                            std::string text);
  // `type` is audio, image, video or file; `managedPath` the file's place in managed storage.
  Task<void> addFileBlock(std::string fileName, std::string managedPath, int64_t fileSize,
                          std::string mimeType, ScratchpadBlockType type);
  Task<void> updateTextBlock(std::string blockId, std::string text);
  // The same on a page that need not be current (typing that lands after its page was left); the
  // current page stays. A deleted block or an unknown page or block changes nothing.
  Task<void> updateTextBlockOnPage(std::string pageId, std::string blockId, std::string text);
  Task<void> updateStrokeBlock(std::string blockId, std::vector<ScratchpadStroke> strokes,
                               std::string text);
  // Tombstones the block and deletes its file; the page is stored even for an unknown id.
  Task<void> deleteBlock(std::string blockId);

  // ---- Block files
  // The local copy, fetched when this device has none (its path is then kept without making the
  // page pending); none when the file was never uploaded. A file the server no longer has is
  // reported missing and the failure raised again.
  Task<std::optional<LocalFile>> ensureBlockFileAvailable(
      ScratchpadBlock block, std::optional<std::string> token, DownloadCancellationTest isCancelled,
      DownloadProgress onProgress, std::string pageId, std::string tokenType = "Bearer");
  void releaseFileUrl(std::string_view url) { files_->releaseUrl(url); }

  // ---- ModuleDataHolder
  Task<void> initLocalData(InitOptions options) override;
  Task<void> clearLocalData() override;
  bool hasMeaningfulLocalData() const override;
  void guestSessionStarted() override { ensureDefaultPage(); }

 private:
  PreferenceStore& preferences() const;
  std::vector<ScratchpadPagePtr> readPages() const;
  // Reads the pages again and settles the current page (the preferred id, else the current one,
  // else the first); an empty list gets a default page when allowed and not waiting. Does not
  // notify and never writes the preference.
  RecordChanges reload(bool mayCreateDefault, const std::optional<std::string>& preferredId);
  void reloadAndNotify(bool mayCreateDefault,
                       const std::optional<std::string>& preferredId = std::nullopt);
  // Stores the page, then reloads preferring it and notifies.
  Task<void> persistPage(ScratchpadPage page, bool bumpVersion);
  // The stored current page changed by `edit` (false: nothing to store), then persisted.
  template <typename Edit>
  Task<void> editCurrentPage(Edit edit);
  void makeCurrent(size_t index);

  std::unique_ptr<ScratchpadRepository> repository_;
  PreferenceStore* preferences_;
  std::unique_ptr<SyncedFileAccess> files_;
  ProjectScope projects_;
  std::vector<ScratchpadPagePtr> pages_;
  std::optional<std::string> currentPageId_;
  bool initialized_ = false;
  bool waitingForFirstSync_ = false;
};

// The pages' exchange as the sync engine runs it ("scratchpad"): the holder's wait makes every
// pass a full resync, and a successful pass ends it.
std::shared_ptr<SyncModuleHolder> scratchpadSyncModule(ScratchpadProvider& scratchpad);

}  // namespace quorvel
