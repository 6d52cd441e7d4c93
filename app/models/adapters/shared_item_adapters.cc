/*
 * Field tables for projects, item links and item templates. Each function builds its table on the
 * first call and returns the same one afterwards, so the reference stays valid for later reads and
 * writes. The table's constructor throws if the indexes do not run 0, 1, 2 and so on, so a
 * misplaced entry shows up on that first call.
 */
#include "app/models/adapters/shared_item_adapters.h"

#include "app/models/adapters/record_table.h"

namespace quorvel {

namespace {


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

// A link without a version, or with a null one, fails to read, unlike a template, which falls back
// to 1.
const RecordLayout<ItemLink>& itemLinkLayout() {
  // clang-format off
  static const auto table = recordTable<ItemLink>(
      "ItemLink",
      field::required(0, &ItemLink::id),
      field::required(1, &ItemLink::fromModule),
      field::required(2, &ItemLink::fromId),
      field::required(3, &ItemLink::toModule),
      field::required(4, &ItemLink::toId),
      field::required(5, &ItemLink::createdAt),
      field::required(6, &ItemLink::updatedAt),
      field::nullable(7, &ItemLink::deletedAt),
      field::required(8, &ItemLink::version),
      field::nullable(9, &ItemLink::syncedAt));
  // clang-format on
  return table;
}

// Order and version accept both an absent field and a stored null: they then read as 0 and 1, and
// the next write stores those numbers.
const RecordLayout<ItemTemplate>& itemTemplateLayout() {
  // clang-format off
  static const auto table = recordTable<ItemTemplate>(
      "ItemTemplate",
      field::required(0, &ItemTemplate::id),
      field::required(1, &ItemTemplate::module),
      field::required(2, &ItemTemplate::name),
      field::required(3, &ItemTemplate::payload),
      field::orDefaultWhenNull(4, &ItemTemplate::sortOrder, int64_t{0}),
      field::required(5, &ItemTemplate::createdAt),
      field::required(6, &ItemTemplate::updatedAt),
      field::nullable(7, &ItemTemplate::deletedAt),
      field::orDefaultWhenNull(8, &ItemTemplate::version, int64_t{1}),
      field::nullable(9, &ItemTemplate::syncedAt));
  // clang-format on
  return table;
}

}  // namespace quorvel
