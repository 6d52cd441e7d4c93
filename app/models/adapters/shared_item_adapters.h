#pragma once

#include "app/models/adapters/record_fields.h"
#include "app/models/item_link.h"
#include "app/models/item_template.h"
#include "app/models/project_item.h"

namespace quorvel {

class ProjectItemAdapter : public vurn::TypeAdapter<ProjectItem> {
 public:
  int typeId() const override { return 18; }
  std::shared_ptr<ProjectItem> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const ProjectItem& project) const override;
};

class ItemLinkAdapter : public vurn::TypeAdapter<ItemLink> {
 public:
  int typeId() const override { return 20; }
  std::shared_ptr<ItemLink> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const ItemLink& link) const override;
};

class ItemTemplateAdapter : public vurn::TypeAdapter<ItemTemplate> {
 public:
  int typeId() const override { return 21; }
  std::shared_ptr<ItemTemplate> read(vurn::BinaryReader& reader) const override;
  void write(vurn::BinaryWriter& writer, const ItemTemplate& itemTemplate) const override;
};

}  // namespace quorvel
