#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/common/json.h"
#include "app/common/json_reader.h"
#include "app/common/sync/sync_cancelled_exception.h"
#include "app/common/time/date_time.h"
#include "app/models/box_descriptor.h"
#include "app/models/scratchpad.h"
#include "app/repositories/file_module_repository.h"
#include "app/repositories/module_store.h"
#include "app/repositories/sync_files_repository.h"
#include "app/vurn/vurn_fwd.h"

namespace quorvel {

using ScratchpadPagePtr = std::shared_ptr<const ScratchpadPage>;

// The name a block's file goes by in managed storage and on upload: its file name, else its id.
std::string scratchpadBlockFileName(const ScratchpadBlock& block);

// The scratchpad's store: its pages (blocks, strokes and points inside them) in one box, the
// block files in managed storage, and the module's sync exchange. Pages come out read-only: every
// change puts a new page. Everything throws std::logic_error before init(). UI thread only.
class ScratchpadRepository : public FileModuleRepository {
 public:
  static const BoxDescriptor kPagesBox;
  static constexpr const char* kSyncPath = "api/sync/scratchpad";
  // The managed folder of block files.
  static constexpr const char* kFileFolder = "scratchpad";

  explicit ScratchpadRepository(vurn::VurnImpl& store = vurn::globalVurn(),
                                ManagedFileService& files = ManagedFileService::instance());
  // Tests hand in clients on the fake backend.
  ScratchpadRepository(std::unique_ptr<BackendApiService> api,
                       std::unique_ptr<SyncFilesRepository> syncFiles, vurn::VurnImpl& store,
                       ManagedFileService& files);

  // Opens "scratchpad_pages" (or takes the open box) and brings block paths to stored form;
  // only pages whose paths changed are written back.
  Task<void> init();
  bool isInitialized() const { return pages_.isOpen(); }

  ScratchpadPagePtr createPage(const std::string& name,
                               std::optional<std::string> projectId = std::nullopt);
  // Live pages, oldest first, without strokes that have no point (nothing is written).
  std::vector<ScratchpadPagePtr> getPages() const;
  std::vector<ScratchpadPagePtr> getPagesForProject(const std::string& projectId) const;
  // The page as stored, tombstones included.
  ScratchpadPagePtr getPage(const std::string& id) const;
  // Stores the page as the caller changed it: strokes without a point dropped, block paths in
  // stored form, updatedAt now, the version raised only when asked. Answers the stored page.
  Task<ScratchpadPagePtr> updatePage(ScratchpadPage page, bool bumpVersion);
  // Tombstones the page and deletes every block's file; nothing for an unknown id.
  void deletePage(const std::string& pageId);
  // The page with the block tombstoned and its file deleted, not yet stored (the caller stores it
  // with updatePage); none when the page holds no such live block.
  std::shared_ptr<ScratchpadPage> markBlockDeleted(const ScratchpadPage& page,
                                                   const std::string& blockId);
  // Records where this device keeps a block's file; times and version stay (a download does not
  // make the page pending).
  void attachLocalFile(const std::string& blockId, const std::string& pageId,
                       const std::string& managedPath);
  void clearProjectReferences(const std::string& projectId);
  // Drops block tombstones and removes synced page tombstones past retention, with their files.
  void pruneDeletedData(const DateTime& now);
  // The sign-out wipe: every block file, then the pages; the box stays open.
  Task<void> clearLocalData();

  // The records of this module that wait for the upload (a sign-out would lose them).
  size_t pendingUploadCount() const;
  // One exchange with "api/sync/scratchpad"; answers the reply's cursor.
  Task<DateTime> synchronize(std::string token, std::optional<DateTime> cursor, bool fullResync,
                             SyncCancellationTest isCancelled, std::string tokenType = "Bearer");

 private:
  void putPage(const ScratchpadPagePtr& page) const;
  void deleteFilesOf(const ScratchpadPage& page);
  Task<std::vector<ScratchpadBlock>> normalizedBlockPaths(std::vector<ScratchpadBlock> blocks);

  Task<void> uploadPendingFiles(std::string token, std::string tokenType, ExchangeBounds bounds);
  // Answers the ids of the reply's pages; none when the reply had no list of pages.
  Task<std::optional<std::set<std::string>>> applyRemotePages(const JsonArrayText* rows,
                                                              DateTime marker,
                                                              SyncCancellationTest isCancelled);
  // Whether one of these block files is on this device: a file the server never got.
  Task<bool> hasRestorableBlock(std::vector<std::string> storedPaths);
  void reconcileFullSnapshot(const std::set<std::string>& serverIds,
                             const SyncCancellationTest& isCancelled);

  RecordBox<ScratchpadPage> pages_;
};

}  // namespace quorvel
