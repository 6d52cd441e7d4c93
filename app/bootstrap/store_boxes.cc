/*
 * Holds the one list of the store's boxes and opens them from it, either directly or with the
 * files read on a worker. Each opener passes over boxes that are already open and those the caller
 * names for later, so start-up can put off the item boxes its first page does not draw and a
 * further call can pick up the rest. On the worker path a box is first marked as being opened,
 * then read away from the store's bookkeeping, and finally adopted or released after the await.
 */
#include "app/bootstrap/store_boxes.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "app/common/async/worker.h"
#include "app/common/debug_log.h"
#include "app/models/adapters/register_vurn_adapters.h"
#include "app/repositories/documents/documents_repository.h"
#include "app/repositories/events/calendar_integrations_repository.h"
#include "app/repositories/events/events_repository.h"
#include "app/repositories/module_boxes.h"
#include "app/repositories/notes/notes_repository.h"
#include "app/repositories/projects_repository.h"
#include "app/repositories/scratchpad/scratchpad_repository.h"
#include "app/repositories/tasks/tasks_repository.h"
#include "app/services/synced_file_cache.h"
#include "app/vurn/vurn_impl.h"
#include "toolkit/process_heap.h"

namespace quorvel {

const std::vector<BoxDescriptor>& storeBoxes() {
  using namespace module_boxes;
  // Built on the first call and shared from then on; the openers go through the boxes in this
  // order.
  static const std::vector<BoxDescriptor> boxes = {
      TasksRepository::kTasksBox,
      TasksRepository::kListsBox,
      TasksRepository::kTagsBox,
      NotesRepository::kNotesBox,
      NotesRepository::kListsBox,
      NotesRepository::kTagsBox,
      DocumentsRepository::kItemsBox,
      DocumentsRepository::kTagsBox,
      DocumentsRepository::kListsBox,
      DocumentsRepository::kFoldersBox,
      EventsRepository::kEventsBox,
      EventsRepository::kTagsBox,
      CalendarIntegrationsRepository::kBox,
      ScratchpadRepository::kPagesBox,
      ProjectsRepository::kBox,
      kItemLinks,
      kItemTemplates,
      SyncedFileCache::kBlobBox,
      SyncedFileCache::kMetadataBox,
  };
  return boxes;
}

void initVurn(vurn::VurnImpl& store, const std::string& folder) {
  if (!folder.empty()) store.init(folder);
  registerVurnAdapters(store);
}

namespace {

bool named(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Gives the item box of each listed module that is missing from `drawn`. For the events page,
// `drawn` is events and tasks, which leaves the notes, documents and scratchpad boxes.
std::vector<std::string> itemBoxesNotDrawn(const std::vector<AppModule>& drawn) {
  const std::pair<AppModule, const BoxDescriptor*> boxes[] = {
      {AppModule::tasks, &TasksRepository::kTasksBox},
      {AppModule::notes, &NotesRepository::kNotesBox},
      {AppModule::documents, &DocumentsRepository::kItemsBox},
      {AppModule::events, &EventsRepository::kEventsBox},
      {AppModule::scratchpad, &ScratchpadRepository::kPagesBox},
  };
  std::vector<std::string> names;
  for (const auto& [module, box] : boxes) {
    if (std::find(drawn.begin(), drawn.end(), module) == drawn.end()) names.emplace_back(box->name);
  }
  return names;
}

}  // namespace

std::vector<AppModule> modulesDrawnWith(AppModule shown) {
  if (shown == AppModule::events) return {AppModule::events, AppModule::tasks};
  return {shown};
}

// Nothing counts as drawn, so no item box is filtered out.
std::vector<std::string> itemBoxes() { return itemBoxesNotDrawn({}); }

std::vector<std::string> itemBoxesBesides(AppModule shown) {
  return itemBoxesNotDrawn(modulesDrawnWith(shown));
}

std::vector<std::string> openStoreBoxes(vurn::VurnImpl& store,
                                        const std::vector<std::string>& later) {
  std::vector<std::string> failed;
  for (const BoxDescriptor& entry : storeBoxes()) {
    if (store.isBoxOpen(entry.name) || named(later, entry.name)) continue;
    try {
      entry.openIn(store);
    } catch (const std::exception& e) {
      debugLog(std::string("box ") + entry.name + " not opened at start: " + e.what());
      failed.emplace_back(entry.name);
    }
  }
  return failed;
}

Task<std::vector<std::string>> openStoreBoxesOnWorker(vurn::VurnImpl& store,
                                                      std::vector<std::string> later) {
  struct Read {
    // A copy: the worker may still run while the process tears its statics down.
    BoxDescriptor entry;
    // Still null after the read means that the box failed; `error` then holds the text for the
    // log.
    std::unique_ptr<vurn::BoxBase> box;
    std::string error;
  };
  std::vector<Read> reads;
  for (const BoxDescriptor& entry : storeBoxes()) {
    // A box that an overlapping call is already reading is passed over too, and does not appear
    // among this call's failures.
    if (store.isBoxOpen(entry.name) || store.isOpening(entry.name) || named(later, entry.name))
      continue;
    // Marked before the job is handed over, so nothing else can begin opening the box while the
    // worker reads it.
    store.beginOpening(entry.name);
    reads.push_back({entry, nullptr, {}});
  }
  // Taken before the await, because afterwards the `store` reference may point to a store that is
  // gone and only this handle can tell.
  const std::weak_ptr<const void> storeAlive = store.liveness();
  // Every failure is caught on the worker, so each box read here ends its opening below. The job
  // is counted as a read from here to its return, so that neither the store nor the process waits
  // only for the box being read.
  auto readAll = [&store, reads = std::move(reads), hold = store.holdReads()]() mutable {
    // Moved into a local so that the hold ends when the job returns; left in the capture, it would
    // last as long as the closure does.
    const vurn::VurnImpl::ReadHold held = std::move(hold);
    growThreadHeap();
    for (Read& read : reads) {
      try {
        read.box = read.entry.read(store, read.entry.name);
      } catch (const std::exception& e) {
        read.error = e.what();
      } catch (...) {
        read.error = "unknown error";
      }
    }
    // `reads` is a capture, not a local, so a plain return would try to copy it, and the
    // unique_ptr in each entry forbids that.
    return std::move(reads);
  };
  std::vector<Read> done = co_await runOnWorker(std::move(readAll));
  std::vector<std::string> failed;
  for (Read& read : done) {
    // A store gone meanwhile opens nothing: the boxes read for it let go of their files here.
    if (storeAlive.expired()) {
      // Neither adoptBox nor endOpening may be called on this path, as both would touch the
      // destroyed store.
      failed.emplace_back(read.entry.name);
      continue;
    }
    if (read.box) {
      store.adoptBox(std::move(read.box));
      continue;
    }
    // Without this the box would stay marked as being opened, and openBox would go on refusing it.
    store.endOpening(read.entry.name);
    debugLog(std::string("box ") + read.entry.name + " not opened at start: " + read.error);
    failed.emplace_back(read.entry.name);
  }
  co_return failed;
}

void ensureStoreBoxesOpen(vurn::VurnImpl& store, const std::vector<std::string>& later) {
  for (const BoxDescriptor& entry : storeBoxes()) {
    // A throw leaves the boxes opened so far open, so a repeated call resumes at the one that
    // failed.
    if (!store.isBoxOpen(entry.name) && !named(later, entry.name)) entry.openIn(store);
  }
}

}  // namespace quorvel
