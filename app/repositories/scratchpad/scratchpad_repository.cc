/*
 * Stores scratchpad pages in one box and keeps their block files in step with them. A change never
 * edits a stored record: it copies the page, alters the copy and puts it through putPage. User
 * changes such as updatePage and deletePage move the page's timestamps, while housekeeping in
 * init, attachLocalFile and pruneDeletedData leaves them, so that it creates no upload. Where a
 * page and its files both go, the files are deleted first, because the page's blocks are what
 * names them.
 */
#include "app/repositories/scratchpad/scratchpad_repository.h"

#include <algorithm>
#include <string>
#include <utility>

#include "app/common/debug_log.h"
#include "app/common/retention.h"
#include "app/repositories/scratchpad/scratchpad_merge.h"
#include "app/repositories/scratchpad/scratchpad_repair.h"
#include "app/common/uuid.h"
#include "app/models/box_descriptor_of.h"
#include "app/models/copy_rules.h"
#include "app/repositories/module_store_impl.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

const BoxDescriptor ScratchpadRepository::kPagesBox = boxOf<ScratchpadPage>("scratchpad_pages");

namespace {

constexpr const char* kScratchpadOwner = "ScratchpadRepository";

bool hasEmptyStroke(const ScratchpadPage& page) {
  return std::any_of(page.blocks.begin(), page.blocks.end(), [](const ScratchpadBlock& block) {
    return std::any_of(block.strokes.begin(), block.strokes.end(),
                       [](const ScratchpadStroke& stroke) { return stroke.points.empty(); });
  });
}

// The live pages `keep` accepts, oldest first, each without its empty strokes: a copy for the
// pages that have some, the stored page for the others.
template <typename Keep>
std::vector<ScratchpadPagePtr> livePagesOldestFirst(std::vector<ScratchpadPagePtr> pages,
                                                    Keep&& keep) {
  std::erase_if(pages, [&](const auto& page) { return page->deletedAt || !keep(*page); });
  // Stable, so pages created at the same moment keep the order in which the box gave them.
  std::stable_sort(pages.begin(), pages.end(), [](const auto& a, const auto& b) {
    return a->createdAt.isBefore(b->createdAt);
  });
  for (auto& page : pages) {
    if (!hasEmptyStroke(*page)) continue;
    page = editedCopy(*page, [](ScratchpadPage& copy) { pruneEmptyStrokes(copy.blocks); });
  }
  return pages;
}

// Only an absolute path is ever changed by the normalising.
bool hasAbsoluteBlockPath(const ScratchpadPage& page) {
  return std::any_of(page.blocks.begin(), page.blocks.end(), [](const ScratchpadBlock& block) {
    return !block.filePath.empty() && block.filePath.front() == '/';
  });
}

}  // namespace

std::string scratchpadBlockFileName(const ScratchpadBlock& block) {
  return block.fileName.empty() ? block.id : block.fileName;
}

ScratchpadRepository::ScratchpadRepository(vurn::VurnImpl& store, ManagedFileService& files)
    : FileModuleRepository(store, files), pages_(kScratchpadOwner) {}

ScratchpadRepository::ScratchpadRepository(std::unique_ptr<BackendApiService> api,
                                           std::unique_ptr<SyncFilesRepository> syncFiles,
                                           vurn::VurnImpl& store, ManagedFileService& files)
    : FileModuleRepository(std::move(api), std::move(syncFiles), store, files),
      pages_(kScratchpadOwner) {}

Task<void> ScratchpadRepository::init() {
  files_.init();
  pages_.open(store_, kPagesBox);
  // Older builds kept absolute paths. Nothing here is a user's change: the stamps stay, and a
  // page whose paths are in stored form already is not written again.
  for (const auto& page : pages_.all()) {
    // Spares pages with only relative paths the copy of their blocks and the wait for each file.
    if (!hasAbsoluteBlockPath(*page)) continue;
    auto blocks = co_await normalizedBlockPaths(page->blocks);
    if (blocks == page->blocks) continue;
    putPage(editedCopy(*page, [&](ScratchpadPage& copy) { copy.blocks = std::move(blocks); }));
  }
}

void ScratchpadRepository::putPage(const ScratchpadPagePtr& page) const { pages_.put(page); }

ScratchpadPagePtr ScratchpadRepository::getPage(const std::string& id) const {
  return pages_.get(id);
}

// Passes on the path of every block, tombstoned ones included, whose path markBlockDeleted has
// already cleared.
void ScratchpadRepository::deleteFilesOf(const ScratchpadPage& page) {
  for (const auto& block : page.blocks) files_.deleteFile(block.filePath);
}

Task<std::vector<ScratchpadBlock>> ScratchpadRepository::normalizedBlockPaths(
    std::vector<ScratchpadBlock> blocks) {
  for (auto& block : blocks) {
    if (block.filePath.empty()) continue;
    // The arguments are copies, since the block keeps its id, name and folder-independent fields
    // and is returned with only filePath replaced.
    std::string id = block.id;
    std::string folder = kFileFolder;
    std::string name = scratchpadBlockFileName(block);
    std::string path = block.filePath;
    block.filePath = co_await files_.normalizeStoredPath(std::move(id), std::move(folder),
                                                         std::move(name), std::move(path));
  }
  co_return blocks;
}

// ---- Reads

std::vector<ScratchpadPagePtr> ScratchpadRepository::getPages() const {
  return livePagesOldestFirst(pages_.all(), [](const ScratchpadPage&) { return true; });
}

std::vector<ScratchpadPagePtr> ScratchpadRepository::getPagesForProject(
    const std::string& projectId) const {
  // projectId is optional, and an empty optional never equals a string, so pages without a project
  // are left out.
  return livePagesOldestFirst(
      pages_.all(), [&](const ScratchpadPage& page) { return page.projectId == projectId; });
}

// ---- Writes

ScratchpadPagePtr ScratchpadRepository::createPage(const std::string& name,
                                                   std::optional<std::string> projectId) {
  // One reading of the clock serves both stamps, so a new page has exactly equal createdAt and
  // updatedAt.
  const DateTime now = DateTime::now();
  auto page = std::make_shared<ScratchpadPage>();
  page->id = newUuidV4();
  page->name = name;
  page->projectId = std::move(projectId);
  page->createdAt = now;
  page->updatedAt = now;
  putPage(page);
  return page;
}

Task<ScratchpadPagePtr> ScratchpadRepository::updatePage(ScratchpadPage page, bool bumpVersion) {
  if (size_t dropped = pruneEmptyStrokes(page.blocks); dropped > 0) {
    debugLog("dropped " + std::to_string(dropped) + " empty stroke(s) from scratchpad " + page.id);
  }
  page.blocks = co_await normalizedBlockPaths(std::move(page.blocks));
  // Stamped after the wait, so updatedAt tells when the page was stored, not when the call began.
  page.updatedAt = DateTime::now();
  // The page merge compares versions before times. A page left at version 4 can beat the server's
  // 4 only by a later updatedAt, and loses to a 5 however recent it is.
  if (bumpVersion) page.version = SyncStamp::nextVersion(page.version);
  // `page` is moved from here on; the caller receives the same object that was put, hence the
  // const.
  auto stored = std::make_shared<const ScratchpadPage>(std::move(page));
  putPage(stored);
  co_return stored;
}

void ScratchpadRepository::deletePage(const std::string& pageId) {
  auto page = getPage(pageId);
  if (!page) return;
  deleteFilesOf(*page);
  const DateTime now = DateTime::now();
  // The record stays as a tombstone so that the deletion can reach the server; pruneDeletedData
  // removes it later. As a user's change it goes through touchedCopy, with the same `now` as
  // deletedAt, where editedCopy would leave the stamps alone.
  putPage(touchedCopy(
      *page, [&](ScratchpadPage& copy) { copy.deletedAt = now; }, now));
}

std::shared_ptr<ScratchpadPage> ScratchpadRepository::markBlockDeleted(const ScratchpadPage& page,
                                                                       const std::string& blockId) {
  auto block = std::find_if(page.blocks.begin(), page.blocks.end(),
                            [&](const ScratchpadBlock& each) { return each.id == blockId; });
  // A block that is already tombstoned gives none as well, so its first deletedAt is kept.
  if (block == page.blocks.end() || block->deletedAt) return nullptr;
  // The file goes at once, but the tombstone exists only in the returned copy. The caller has to
  // store that copy, as the stored page names the deleted file until then.
  files_.deleteFile(block->filePath);
  const DateTime now = DateTime::now();
  // The iterator points into the original page's blocks; the copy has its own vector, so the
  // position is carried over as an index.
  const auto index = block - page.blocks.begin();
  return editedCopy(page, [&](ScratchpadPage& copy) {
    ScratchpadBlock& edited = copy.blocks[index];
    edited.filePath.clear();
    edited.deletedAt = now;
    // Blocks merge by updatedAt, so the tombstone needs a fresh one to win over the live version
    // on the server.
    edited.updatedAt = now;
  });
}

void ScratchpadRepository::attachLocalFile(const std::string& blockId, const std::string& pageId,
                                           const std::string& managedPath) {
  auto page = getPage(pageId);
  if (!page) return;
  // A plain copy with only filePath changed: neither the page's nor the block's updatedAt moves,
  // so the merge sees no edit. An unknown block id writes nothing.
  auto copy = std::make_shared<ScratchpadPage>(*page);
  for (auto& block : copy->blocks) {
    if (block.id != blockId) continue;
    block.filePath = managedPath;
    putPage(copy);
    return;
  }
}

void ScratchpadRepository::clearProjectReferences(const std::string& projectId) {
  clearProjectReferencesIn(pages_, projectId);
}

void ScratchpadRepository::pruneDeletedData(const DateTime& now) {
  const DateTime cutoff = deletedDataRetentionCutoff(now);
  for (const auto& page : pages_.all()) {
    // This test covers whole pages and takes `now`; `cutoff` serves the block tombstones inside
    // live pages.
    if (module_store_detail::isRemovableTombstone(*page, now)) {
      deleteFilesOf(*page);
      pages_.remove(page->id);
      continue;
    }
    // A tombstoned page that cannot go yet keeps its block tombstones and is later removed in one
    // piece.
    if (page->deletedAt) continue;
    // Pruning works in place, so it gets a copy of the list; when nothing was dropped, the copy is
    // discarded and the page is not written.
    auto blocks = page->blocks;
    if (pruneScratchpadBlockTombstones(blocks, cutoff) == 0) continue;
    putPage(editedCopy(*page, [&](ScratchpadPage& copy) { copy.blocks = std::move(blocks); }));
  }
}

Task<void> ScratchpadRepository::clearLocalData() {
  // Opens the box if needed, so the wipe also works when the module was not used in this session.
  co_await init();
  // Tombstoned pages are included, and the files go before clear() because the paths are read from
  // the pages.
  for (const auto& page : pages_.all()) deleteFilesOf(*page);
  pages_.clear();
}

}  // namespace quorvel
