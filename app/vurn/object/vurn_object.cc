/*
 * Records which box and key an object is stored under and which lists hold it, so that dispose()
 * can mark those lists before it drops the links they check.
 */
#include "app/vurn/object/vurn_object.h"

#include "app/vurn/object/vurn_list.h"
#include "app/vurn/util/vurn_error.h"

namespace quorvel::vurn {

VurnObject::~VurnObject() = default;

void VurnObject::bind(BoxBase* box, const Key& key) {
  box_ = box;
  key_ = key;
}

void VurnObject::dispose() {
  for (auto& [raw, ref] : lists_) {
    // The reference is weak, so a list that no longer exists is skipped.
    if (auto list = ref.list.lock()) list->markForRefresh();
  }
  lists_.clear();
  box_ = nullptr;
  key_.reset();
}

void VurnObject::link(const std::shared_ptr<VurnListImpl>& list) {
  if (box_ == nullptr) throw VurnError("This object is currently not in a box.");
  ListRef& ref = lists_[list.get()];
  ref.list = list;
  // An object at two places in one list has count 2 and stays linked until both are unlinked.
  ++ref.count;
}

void VurnObject::unlink(const VurnListImpl* list) {
  auto it = lists_.find(list);
  if (it == lists_.end()) return;
  if (--it->second.count <= 0) lists_.erase(it);
}

int VurnObject::linkCount(const VurnListImpl* list) const {
  auto it = lists_.find(list);
  return it == lists_.end() ? 0 : it->second.count;
}

}  // namespace quorvel::vurn
