/*
 * Keeps links as shared read-only records in one box: reads scan the whole box, and a write puts a
 * new object under the link's id. create() relies on exists(), and exists() on linksFor(), so the
 * one-link-per-pair rule is judged on live links alone. init() must come before any create or
 * remove, while clearLocalData() opens the box itself.
 */
#include "app/repositories/links/item_links_repository.h"

#include <algorithm>
#include <stdexcept>

#include "app/common/uuid.h"
#include "app/models/box_descriptor_of.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

const BoxDescriptor ItemLinksRepository::kBox = boxOf<ItemLink>("item_links");

ItemLinksRepository::ItemLinksRepository(vurn::VurnImpl& store) : store_(store) {}

void ItemLinksRepository::init() {
  if (box_ == nullptr) box_ = &store_.openBox<ItemLink>(kBox.name);
}

vurn::BoxImpl& ItemLinksRepository::box() const {
  if (box_ == nullptr) throw std::logic_error("ItemLinksRepository used before init().");
  return *box_;
}

void ItemLinksRepository::clearLocalData() {
  init();
  box_->clear();
}

std::vector<ItemLinkPtr> ItemLinksRepository::linksFor(AppModule module,
                                                       const std::string& id) const {
  std::vector<ItemLinkPtr> links;
  if (box_ == nullptr) return links;
  const std::string_view key = backendKey(module);
  box_->forEach([&](const vurn::Key&, const vurn::Value& value) {
    auto link = value.as<ItemLink>();
    if (link && !link->deletedAt && link->touches(key, id)) links.push_back(std::move(link));
  });
  // Ties keep the box's order, so equal instants list the same way every time.
  std::stable_sort(links.begin(), links.end(), [](const ItemLinkPtr& a, const ItemLinkPtr& b) {
    return a->createdAt.isBefore(b->createdAt);
  });
  return links;
}

bool ItemLinksRepository::exists(const std::string& fromId, AppModule fromModule,
                                 const std::string& toId, AppModule toModule) const {
  const std::string_view fromKey = backendKey(fromModule);
  const std::string_view toKey = backendKey(toModule);
  // Scanning one item's links is enough: a link stored as B–A also touches A, and its other end is
  // then B.
  for (const auto& link : linksFor(fromModule, fromId)) {
    auto other = link->otherEnd(fromKey, fromId);
    if (other && other->id == toId && other->module == toKey) return true;
  }
  return false;
}

ItemLinkPtr ItemLinksRepository::create(const std::string& fromId, AppModule fromModule,
                                        const std::string& toId, AppModule toModule) {
  // Both parts count: equal ids in two different modules are two items and may be linked.
  if (fromModule == toModule && fromId == toId) return nullptr;
  if (exists(fromId, fromModule, toId, toModule)) return nullptr;
  const DateTime now = DateTime::now();
  auto link = std::make_shared<ItemLink>();
  link->id = newUuidV4();
  link->fromModule = std::string(backendKey(fromModule));
  link->fromId = fromId;
  link->toModule = std::string(backendKey(toModule));
  link->toId = toId;
  link->createdAt = now;
  link->updatedAt = now;
  link->version = 1;
  // Before init() the pair check above finds nothing, so the call fails here, with nothing stored.
  box().put(link->id, vurn::Value::object(link));
  return link;
}

bool ItemLinksRepository::remove(const std::string& linkId) {
  auto stored = box().getAs<ItemLink>(linkId);
  if (!stored || stored->deletedAt) return false;
  // Readers may still hold the stored object, so the tombstone is made on a copy.
  auto removed = std::make_shared<ItemLink>(*stored);
  const DateTime now = DateTime::now();
  removed->deletedAt = now;
  removed->touch(now);
  box().put(removed->id, vurn::Value::object(removed));
  return true;
}

int ItemLinksRepository::removeAllFor(AppModule module, const std::string& id) {
  int removed = 0;
  // linksFor() answers a separate vector, so the puts made by remove() do not disturb this loop.
  for (const auto& link : linksFor(module, id)) {
    if (remove(link->id)) ++removed;
  }
  return removed;
}

}  // namespace quorvel
