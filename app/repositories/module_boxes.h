#pragma once

#include "app/models/box_descriptor.h"

namespace quorvel {

// The boxes of the modules whose repositories are still to come. Each repository takes its
// boxes over when it is written, as ProjectsRepository::kBox.
namespace module_boxes {

extern const BoxDescriptor kItemLinks;
extern const BoxDescriptor kItemTemplates;

}  // namespace module_boxes

}  // namespace quorvel
