#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/models/app_module.h"
#include "app/models/box_descriptor.h"
#include "app/models/item_link.h"
#include "app/vurn/vurn_fwd.h"

namespace quorvel {

using ItemLinkPtr = std::shared_ptr<const ItemLink>;

// The links between items of this device (box "item_links"); never synchronised. A link has no
// direction: A–B and B–A are one pair, and at most one live link joins a pair. Removed links stay
// as tombstones until the box is cleared, and do not block linking the pair again.
class ItemLinksRepository {
 public:
  static const BoxDescriptor kBox;

  explicit ItemLinksRepository(vurn::VurnImpl& store = vurn::globalVurn());

  // Opens the box (or takes the open one); later calls do nothing.
  void init();
  bool isInitialized() const { return box_ != nullptr; }
  // Opens the box if needed and empties it, tombstones included.
  void clearLocalData();

  // The live links touching the item, oldest first; empty before init().
  std::vector<ItemLinkPtr> linksFor(AppModule module, const std::string& id) const;
  // A live link joins the two items, in either direction.
  bool exists(const std::string& fromId, AppModule fromModule, const std::string& toId,
              AppModule toModule) const;
  // None for a link of an item to itself or a pair already linked.
  ItemLinkPtr create(const std::string& fromId, AppModule fromModule, const std::string& toId,
                     AppModule toModule);
  // Tombstones a live link; false when there is none by that id.
  bool remove(const std::string& linkId);
  // Tombstones every live link of the item; how many.
  int removeAllFor(AppModule module, const std::string& id);

 private:
  vurn::BoxImpl& box() const;

  vurn::VurnImpl& store_;
  vurn::BoxImpl* box_ = nullptr;
};

}  // namespace quorvel
