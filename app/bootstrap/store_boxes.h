#pragma once

#include <string>
#include <vector>

#include "app/common/async/task.h"
#include "app/models/app_module.h"
#include "app/models/box_descriptor.h"

namespace quorvel {

namespace vurn {
class VurnImpl;
}

// The boxes of the store as their owners declare them, in module order, then the downloaded-file
// cache.
const std::vector<BoxDescriptor>& storeBoxes();

// Sets the store's home (when the folder is not empty) and registers the record adapters.
void initVurn(vurn::VurnImpl& store, const std::string& folder);

// The modules whose items the page of `shown` draws: the events page also lists the tasks due on
// its days.
std::vector<AppModule> modulesDrawnWith(AppModule shown);

// The boxes that grow with the items of the modules.
std::vector<std::string> itemBoxes();

// The item boxes of every module the page of `shown` does not draw: start-up reads them once that
// page is drawn.
std::vector<std::string> itemBoxesBesides(AppModule shown);

// Opens every box that is not open yet, but those named in `later`; a box that fails stays closed
// and is only logged here, for its repository to meet the failure again and report it. Returns
// the names that failed.
std::vector<std::string> openStoreBoxes(vurn::VurnImpl& store,
                                        const std::vector<std::string>& later = {});

// openStoreBoxes with the files read on a worker: the main thread goes on meanwhile, and the store
// holds these boxes as being opened (openBox refuses them) until they are in. The store waits for
// the read before it goes; once it has gone, nothing is opened and every box read counts as failed.
Task<std::vector<std::string>> openStoreBoxesOnWorker(vurn::VurnImpl& store,
                                                      std::vector<std::string> later = {});

// Opens the boxes still closed, but those named in `later`; throws the first failure.
void ensureStoreBoxesOpen(vurn::VurnImpl& store, const std::vector<std::string>& later = {});

}  // namespace quorvel
