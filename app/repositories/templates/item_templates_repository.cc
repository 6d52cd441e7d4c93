/*
 * Keeps item templates in one box, where a change stores a new record under the same id instead of
 * altering the stored one. init() comes first: until then reads answer empty or null, edits find
 * nothing and create() throws through box(). Edits start from byId(), which hides tombstones, so a
 * deleted template can't be renamed, copied or moved again. They end in write(), which touches the
 * copy with the current time and clears its syncedAt.
 */
#include "app/repositories/templates/item_templates_repository.h"

#include <algorithm>
#include <stdexcept>

#include "app/common/uuid.h"
#include "app/repositories/module_boxes.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

ItemTemplatesRepository::ItemTemplatesRepository(vurn::VurnImpl& store) : store_(store) {}

void ItemTemplatesRepository::init() {
  if (box_ == nullptr) box_ = &store_.openBox<ItemTemplate>(module_boxes::kItemTemplates.name);
}

vurn::BoxImpl& ItemTemplatesRepository::box() const {
  if (box_ == nullptr) throw std::logic_error("ItemTemplatesRepository used before init().");
  return *box_;
}

// Opens the box itself, so it also works before init(); clearing drops the tombstones too.
void ItemTemplatesRepository::clearLocalData() {
  init();
  box_->clear();
}

std::vector<ItemTemplatePtr> ItemTemplatesRepository::templatesFor(
    const std::string& moduleKey) const {
  std::vector<ItemTemplatePtr> templates;
  if (box_ == nullptr) return templates;
  box_->forEach([&](const vurn::Key&, const vurn::Value& value) {
    auto stored = value.as<ItemTemplate>();
    if (stored && !stored->deletedAt && stored->module == moduleKey)
      templates.push_back(std::move(stored));
  });
  // Templates equal in both position and age keep the order in which the box yielded them.
  std::stable_sort(templates.begin(), templates.end(),
                   [](const ItemTemplatePtr& a, const ItemTemplatePtr& b) {
                     if (a->sortOrder != b->sortOrder) return a->sortOrder < b->sortOrder;
                     return a->createdAt.isBefore(b->createdAt);
                   });
  return templates;
}

ItemTemplatePtr ItemTemplatesRepository::byId(const std::string& id) const {
  if (box_ == nullptr) return nullptr;
  auto stored = box_->getAs<ItemTemplate>(id);
  if (!stored || stored->deletedAt) return nullptr;
  return stored;
}

ItemTemplatePtr ItemTemplatesRepository::create(const std::string& moduleKey,
                                                const std::string& name,
                                                const std::string& payload) {
  const auto existing = templatesFor(moduleKey);
  const DateTime now = DateTime::now();
  auto made = std::make_shared<ItemTemplate>();
  made->id = newUuidV4();
  made->module = moduleKey;
  made->name = name;
  made->payload = payload;
  // One past the last live template: positions 0, 1 and 4 give 5. Tombstones don't count, because
  // templatesFor() leaves them out.
  made->sortOrder = existing.empty() ? 0 : existing.back()->sortOrder + 1;
  made->createdAt = now;
  made->updatedAt = now;
  made->version = 1;
  box().put(made->id, vurn::Value::object(made));
  return made;
}

ItemTemplatePtr ItemTemplatesRepository::duplicate(const std::string& id, const std::string& name) {
  auto found = byId(id);
  if (!found) return nullptr;
  // Going through create() gives the copy its own id, version 1 and the last place in the source's
  // module.
  return create(found->module, name, found->payload);
}

void ItemTemplatesRepository::write(ItemTemplate changed) {
  changed.touch(DateTime::now());
  changed.syncedAt.reset();
  auto stored = std::make_shared<ItemTemplate>(std::move(changed));
  box().put(stored->id, vurn::Value::object(stored));
}

bool ItemTemplatesRepository::rename(const std::string& id, const std::string& name) {
  auto found = byId(id);
  if (!found || found->name == name) return false;
  // Stored records are shared and read-only, so the change is made on a copy.
  ItemTemplate changed = *found;
  changed.name = name;
  write(std::move(changed));
  return true;
}

bool ItemTemplatesRepository::remove(const std::string& id) {
  auto found = byId(id);
  if (!found) return false;
  ItemTemplate changed = *found;
  changed.deletedAt = DateTime::now();
  write(std::move(changed));
  return true;
}

void ItemTemplatesRepository::reorder(const std::string& moduleKey,
                                      const std::vector<std::string>& ids) {
  int64_t position = 0;
  for (const std::string& id : ids) {
    auto found = byId(id);
    if (!found || found->module != moduleKey) continue;
    // Only templates whose position differs are written. With ids b, x, a and x unknown, b gets 0
    // and a gets 1.
    if (found->sortOrder != position) {
      ItemTemplate changed = *found;
      changed.sortOrder = position;
      write(std::move(changed));
    }
    ++position;
  }
}

}  // namespace quorvel
