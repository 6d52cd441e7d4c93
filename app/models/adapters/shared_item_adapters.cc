#include "app/models/adapters/shared_item_adapters.h"

#include "app/models/adapters/record_table.h"

namespace quorvel {

namespace {

using L = ItemLink;
using T = ItemTemplate;

const auto& projectTable() {
  static const auto table = recordTable<ProjectItem>(
      "ProjectItem", field::required(0, &ProjectItem::id), field::required(1, &ProjectItem::name),
      field::required(2, &ProjectItem::createdAt), field::required(3, &ProjectItem::updatedAt));
  return table;
}

const auto& linkTable() {
  static const auto table =
      recordTable<L>("ItemLink", field::required(0, &L::id), field::required(1, &L::fromModule),
                     field::required(2, &L::fromId), field::required(3, &L::toModule),
                     field::required(4, &L::toId), field::required(5, &L::createdAt),
                     field::required(6, &L::updatedAt), field::nullable(7, &L::deletedAt),
                     field::required(8, &L::version), field::nullable(9, &L::syncedAt));
  return table;
}

const auto& templateTable() {
  static const auto table = recordTable<T>(
      "ItemTemplate", field::required(0, &T::id), field::required(1, &T::module),
      field::required(2, &T::name), field::required(3, &T::payload),
      field::orDefaultWhenNull(4, &T::sortOrder, int64_t{0}), field::required(5, &T::createdAt),
      field::required(6, &T::updatedAt), field::nullable(7, &T::deletedAt),
      field::orDefaultWhenNull(8, &T::version, int64_t{1}), field::nullable(9, &T::syncedAt));
  return table;
}

}  // namespace

std::shared_ptr<ProjectItem> ProjectItemAdapter::read(vurn::BinaryReader& reader) const {
  return projectTable().read(reader);
}
void ProjectItemAdapter::write(vurn::BinaryWriter& writer, const ProjectItem& project) const {
  projectTable().write(writer, project);
}

std::shared_ptr<ItemLink> ItemLinkAdapter::read(vurn::BinaryReader& reader) const {
  return linkTable().read(reader);
}
void ItemLinkAdapter::write(vurn::BinaryWriter& writer, const ItemLink& link) const {
  linkTable().write(writer, link);
}

std::shared_ptr<ItemTemplate> ItemTemplateAdapter::read(vurn::BinaryReader& reader) const {
  return templateTable().read(reader);
}
void ItemTemplateAdapter::write(vurn::BinaryWriter& writer, const ItemTemplate& item) const {
  templateTable().write(writer, item);
}

}  // namespace quorvel
