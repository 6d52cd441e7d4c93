/*
 * Declares the adapters for projects, item links and templates. Each layout function is a template
 * argument of its adapter, so it has to be declared just before it.
 */
#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/item_link.h"
#include "app/models/item_template.h"
#include "app/models/project_item.h"

namespace quorvel {

const RecordLayout<ProjectItem>& projectItemLayout();
class ProjectItemAdapter : public RecordLayoutAdapter<ProjectItem, 18, projectItemLayout> {};

const RecordLayout<ItemLink>& itemLinkLayout();
class ItemLinkAdapter : public RecordLayoutAdapter<ItemLink, 20, itemLinkLayout> {};

const RecordLayout<ItemTemplate>& itemTemplateLayout();
class ItemTemplateAdapter : public RecordLayoutAdapter<ItemTemplate, 21, itemTemplateLayout> {};

}  // namespace quorvel
