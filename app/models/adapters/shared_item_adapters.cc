#include "app/models/adapters/shared_item_adapters.h"

namespace quorvel {

std::shared_ptr<ProjectItem> ProjectItemAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "ProjectItem");
  auto project = std::make_shared<ProjectItem>();
  project->id = f.required<std::string>(0);
  project->name = f.required<std::string>(1);
  project->createdAt = f.required<DateTime>(2);
  project->updatedAt = f.required<DateTime>(3);
  return project;
}

void ProjectItemAdapter::write(vurn::BinaryWriter& writer, const ProjectItem& p) const {
  RecordWriter w(writer, 4);
  w.field(0, p.id);
  w.field(1, p.name);
  w.field(2, p.createdAt);
  w.field(3, p.updatedAt);
}

std::shared_ptr<ItemLink> ItemLinkAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "ItemLink");
  auto link = std::make_shared<ItemLink>();
  link->id = f.required<std::string>(0);
  link->fromModule = f.required<std::string>(1);
  link->fromId = f.required<std::string>(2);
  link->toModule = f.required<std::string>(3);
  link->toId = f.required<std::string>(4);
  link->createdAt = f.required<DateTime>(5);
  link->updatedAt = f.required<DateTime>(6);
  link->deletedAt = f.nullable<DateTime>(7);
  link->version = f.required<int64_t>(8);
  link->syncedAt = f.nullable<DateTime>(9);
  return link;
}

void ItemLinkAdapter::write(vurn::BinaryWriter& writer, const ItemLink& l) const {
  RecordWriter w(writer, 10);
  w.field(0, l.id);
  w.field(1, l.fromModule);
  w.field(2, l.fromId);
  w.field(3, l.toModule);
  w.field(4, l.toId);
  w.field(5, l.createdAt);
  w.field(6, l.updatedAt);
  w.field(7, l.deletedAt);
  w.field(8, l.version);
  w.field(9, l.syncedAt);
}

std::shared_ptr<ItemTemplate> ItemTemplateAdapter::read(vurn::BinaryReader& reader) const {
  RecordFields f(reader, "ItemTemplate");
  auto item = std::make_shared<ItemTemplate>();
  item->id = f.required<std::string>(0);
  item->module = f.required<std::string>(1);
  item->name = f.required<std::string>(2);
  item->payload = f.required<std::string>(3);
  item->sortOrder = f.orDefaultWhenNull<int64_t>(4, 0);
  item->createdAt = f.required<DateTime>(5);
  item->updatedAt = f.required<DateTime>(6);
  item->deletedAt = f.nullable<DateTime>(7);
  item->version = f.orDefaultWhenNull<int64_t>(8, 1);
  item->syncedAt = f.nullable<DateTime>(9);
  return item;
}

void ItemTemplateAdapter::write(vurn::BinaryWriter& writer, const ItemTemplate& t) const {
  RecordWriter w(writer, 10);
  w.field(0, t.id);
  w.field(1, t.module);
  w.field(2, t.name);
  w.field(3, t.payload);
  w.field(4, t.sortOrder);
  w.field(5, t.createdAt);
  w.field(6, t.updatedAt);
  w.field(7, t.deletedAt);
  w.field(8, t.version);
  w.field(9, t.syncedAt);
}

}  // namespace quorvel
