#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/common/time/date_time.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

// The item at the other end of a link.
struct ItemLinkEnd {
  std::string id;
  std::string module;
  friend bool operator==(const ItemLinkEnd&, const ItemLinkEnd&) = default;
};

// A link between two items of any modules (box "item_links"); it has no direction. Module keys
// are the backend keys ("task", "note", ...), compared exactly.
struct ItemLink : vurn::VurnObject {
  std::string id;
  std::string fromModule;
  std::string fromId;
  std::string toModule;
  std::string toId;
  DateTime createdAt;
  DateTime updatedAt;
  std::optional<DateTime> deletedAt;
  int64_t version = 1;
  // Links stay on this device: stays none.
  std::optional<DateTime> syncedAt;

  bool touches(std::string_view module, std::string_view itemId) const;
  // The other end when one end is the given item (the first end is tested first), else none.
  std::optional<ItemLinkEnd> otherEnd(std::string_view module, std::string_view itemId) const;
};

}  // namespace quorvel
