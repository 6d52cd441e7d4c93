#include "app/models/adapters/shared_item_adapters.h"

#include "app/models/adapters/record_table.h"

namespace quorvel {

namespace {

using L = ItemLink;
using T = ItemTemplate;

}  // namespace

const RecordLayout<ProjectItem>& projectItemLayout() {
  // clang-format off
  static const auto table = recordTable<ProjectItem>(
      "ProjectItem",
      field::required(0, &ProjectItem::id),
      field::required(1, &ProjectItem::name),
      field::required(2, &ProjectItem::createdAt),
      field::required(3, &ProjectItem::updatedAt));
  // clang-format on
  return table;
}

const RecordLayout<ItemLink>& itemLinkLayout() {
  // clang-format off
  static const auto table = recordTable<L>(
      "ItemLink",
      field::required(0, &L::id),
      field::required(1, &L::fromModule),
      field::required(2, &L::fromId),
      field::required(3, &L::toModule),
      field::required(4, &L::toId),
      field::required(5, &L::createdAt),
      field::required(6, &L::updatedAt),
      field::nullable(7, &L::deletedAt),
      field::required(8, &L::version),
      field::nullable(9, &L::syncedAt));
  // clang-format on
  return table;
}

const RecordLayout<ItemTemplate>& itemTemplateLayout() {
  // clang-format off
  static const auto table = recordTable<T>(
      "ItemTemplate",
      field::required(0, &T::id),
      field::required(1, &T::module),
      field::required(2, &T::name),
      field::required(3, &T::payload),
      field::orDefaultWhenNull(4, &T::sortOrder, int64_t{0}),
      field::required(5, &T::createdAt),
      field::required(6, &T::updatedAt),
      field::nullable(7, &T::deletedAt),
      field::orDefaultWhenNull(8, &T::version, int64_t{1}),
      field::nullable(9, &T::syncedAt));
  // clang-format on
  return table;
}

}  // namespace quorvel
