#include "app/repositories/module_boxes.h"

#include "app/models/box_descriptor_of.h"
#include "app/models/document_folder.h"
#include "app/models/document_item.h"
#include "app/models/item_link.h"
#include "app/models/item_template.h"
#include "app/models/task_list.h"
#include "app/models/task_tag.h"

namespace quorvel::module_boxes {

const BoxDescriptor kDocuments = boxOf<DocumentItem>("media_items");
const BoxDescriptor kDocumentTags = boxOf<TaskTag>("media_tags");
const BoxDescriptor kDocumentLists = boxOf<TaskList>("media_lists");
const BoxDescriptor kDocumentFolders = boxOf<DocumentFolder>("media_folders");
const BoxDescriptor kItemLinks = boxOf<ItemLink>("item_links");
const BoxDescriptor kItemTemplates = boxOf<ItemTemplate>("item_templates");

}  // namespace quorvel::module_boxes
