#pragma once

#include <memory>
#include <vector>

#include "app/common/time/date_time.h"
#include "app/models/scratchpad.h"

namespace quorvel {

// A reply's page against the page this device holds, once their blocks are merged
// (mergeScratchpadBlocks) and the merged blocks were tested for a file that still waits for
// upload.
struct ScratchpadPageMerge {
  std::shared_ptr<ScratchpadPage> page;
  // The merged page goes back to the server at the next exchange.
  bool pending = false;
};

// The page fields come from the local side when its pending change is of a higher version, or of
// the same version and later at millisecond precision; else from the server. The page stays
// pending when the local side won, the merged blocks differ from the server's or a file waits;
// otherwise it is stamped as stored by the exchange of `marker`.
ScratchpadPageMerge mergeScratchpadPage(const ScratchpadPage& local, const ScratchpadPage& remote,
                                        std::vector<ScratchpadBlock> mergedBlocks,
                                        bool fileWaitsForUpload, const DateTime& marker);

}  // namespace quorvel
