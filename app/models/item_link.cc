/*
 * Matches an item against either end of a link; module and id must agree at the same end.
 */
#include "app/models/item_link.h"

namespace quorvel {

bool ItemLink::touches(std::string_view module, std::string_view itemId) const {
  return (fromModule == module && fromId == itemId) || (toModule == module && toId == itemId);
}

std::optional<ItemLinkEnd> ItemLink::otherEnd(std::string_view module,
                                              std::string_view itemId) const {
  // A link from an item to itself gives that same item back.
  if (fromModule == module && fromId == itemId) return ItemLinkEnd{toId, toModule};
  if (toModule == module && toId == itemId) return ItemLinkEnd{fromId, fromModule};
  return std::nullopt;
}

}  // namespace quorvel
