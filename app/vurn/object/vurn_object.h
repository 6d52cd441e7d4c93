#pragma once

#include <map>
#include <memory>
#include <optional>

#include "app/vurn/util/key.h"

namespace quorvel::vurn {

class BoxBase;
class VurnListImpl;

// Base of every record stored at the top level of a box. The key index binds a stored object to
// its box and key; one instance cannot live in two boxes or under two keys. A copy of an object
// is unbound: copying a record gives a new instance that can be stored anywhere.
class VurnObject {
 public:
  VurnObject() = default;
  VurnObject(const VurnObject&) {}
  VurnObject& operator=(const VurnObject&) { return *this; }
  virtual ~VurnObject();

  // The box and key the object is stored under; none while unbound.
  BoxBase* box() const { return box_; }
  const std::optional<Key>& key() const { return key_; }
  bool isInBox() const { return box_ != nullptr; }

  // Used by the key index and by object lists, not by the application.
  void bind(BoxBase* box, const Key& key);
  // Releases the object from its box: every list holding it drops it at its next use.
  void dispose();
  // Throws VurnError "This object is currently not in a box." when unbound.
  void link(const std::shared_ptr<VurnListImpl>& list);
  void unlink(const VurnListImpl* list);
  int linkCount(const VurnListImpl* list) const;
  bool isLinkedTo(const VurnListImpl* list) const { return linkCount(list) > 0; }

 private:
  struct ListRef {
    std::weak_ptr<VurnListImpl> list;
    int count = 0;
  };

  BoxBase* box_ = nullptr;
  std::optional<Key> key_;
  std::map<const VurnListImpl*, ListRef> lists_;
};

}  // namespace quorvel::vurn
