/*
 * Binds two record types to the names of their boxes.
 */
#include "app/repositories/module_boxes.h"

#include "app/models/box_descriptor_of.h"
#include "app/models/item_link.h"
#include "app/models/item_template.h"

namespace quorvel::module_boxes {

// Same type and name as ItemLinksRepository::kBox; change both together.
const BoxDescriptor kItemLinks = boxOf<ItemLink>("item_links");
const BoxDescriptor kItemTemplates = boxOf<ItemTemplate>("item_templates");

}  // namespace quorvel::module_boxes
