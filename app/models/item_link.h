#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/common/time/date_time.h"
#include "app/models/sync_stamp.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

// The item at the other end of a link.
struct ItemLinkEnd {
  std::string id;
  std::string module;
  friend bool operator==(const ItemLinkEnd&, const ItemLinkEnd&) = default;
};

// A link between two items of any modules (box "item_links"); it has no direction. Module keys
// are the backend keys ("task", "note", ...), compared exactly. Links stay on this device:
// syncedAt stays none.
struct ItemLink : vurn::VurnObject, SyncStamp {
  std::string id;
  std::string fromModule;
  std::string fromId;
  std::string toModule;
  std::string toId;

  bool touches(std::string_view module, std::string_view itemId) const;
  // The other end when one end is the given item (the first end is tested first), else none.
  std::optional<ItemLinkEnd> otherEnd(std::string_view module, std::string_view itemId) const;
};

}  // namespace quorvel
