#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/models/box_descriptor.h"
#include "app/models/item_template.h"
#include "app/vurn/vurn_fwd.h"

namespace quorvel {

using ItemTemplatePtr = std::shared_ptr<const ItemTemplate>;

// The saved templates of new tasks and notes (box "item_templates"); never synchronised. Deleted
// templates stay as tombstones until the box is cleared.
class ItemTemplatesRepository {
 public:
  explicit ItemTemplatesRepository(vurn::VurnImpl& store = vurn::globalVurn());

  void init();
  bool isInitialized() const { return box_ != nullptr; }
  void clearLocalData();

  // The live templates of "task" or "note", by position, then by age; empty before init().
  std::vector<ItemTemplatePtr> templatesFor(const std::string& moduleKey) const;
  // None when absent or deleted.
  ItemTemplatePtr byId(const std::string& id) const;
  // Goes last among its module's templates.
  ItemTemplatePtr create(const std::string& moduleKey, const std::string& name,
                         const std::string& payload);
  ItemTemplatePtr duplicate(const std::string& id, const std::string& name);
  // False when there is no such template or the name is unchanged.
  bool rename(const std::string& id, const std::string& name);
  bool remove(const std::string& id);
  // The given order becomes the positions 0, 1, …; unknown, deleted and other modules' ids are
  // skipped without taking a position.
  void reorder(const std::string& moduleKey, const std::vector<std::string>& ids);

 private:
  vurn::BoxImpl& box() const;
  void write(ItemTemplate changed);

  vurn::VurnImpl& store_;
  vurn::BoxImpl* box_ = nullptr;
};

}  // namespace quorvel
