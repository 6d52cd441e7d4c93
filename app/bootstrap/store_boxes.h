#pragma once

#include <string>
#include <vector>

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

// Opens every box that is not open yet; a box that fails stays closed and is only logged here,
// for its repository to meet the failure again and report it. Returns the names that failed.
std::vector<std::string> openStoreBoxes(vurn::VurnImpl& store);

// Opens the boxes still closed; throws the first failure.
void ensureStoreBoxesOpen(vurn::VurnImpl& store);

}  // namespace quorvel
