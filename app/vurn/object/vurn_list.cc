/*
 * Turns stored keys into live objects on first use and keeps the result in step with the box. Each
 * mutator calls delegate() first, so resolved_ is filled before it is changed. Each place an
 * object takes in the list adds one link to that object; an object that leaves its box loses its
 * links and marks the list, and the next delegate() filters it out.
 */
#include "app/vurn/object/vurn_list.h"

#include "app/vurn/box/box_base.h"
#include "app/vurn/object/vurn_object.h"
#include "app/vurn/registry/type_registry.h"
#include "app/vurn/util/vurn_error.h"

namespace quorvel::vurn {

std::shared_ptr<VurnListImpl> VurnListImpl::fromStored(std::string boxName, std::vector<Key> keys,
                                                       const TypeRegistry& registry) {
  const auto* directory = dynamic_cast<const BoxDirectory*>(&registry);
  return std::make_shared<VurnListImpl>(std::move(boxName), std::move(keys),
                                        directory != nullptr ? *directory : globalBoxDirectory());
}

std::shared_ptr<VurnListImpl> VurnListImpl::create(BoxBase& box, const Objects& objects) {
  auto list = std::make_shared<VurnListImpl>(box.name(), std::vector<Key>{}, globalBoxDirectory());
  list->box_ = &box;
  // An empty but present list tells delegate() that there is nothing to resolve from keys_. The
  // objects are added after construction because linking needs shared_from_this(), which works
  // only once a shared_ptr owns the list.
  list->resolved_ = Objects{};
  list->addAll(objects);
  return list;
}

VurnListImpl::VurnListImpl(std::string boxName, std::vector<Key> keys,
                           const BoxDirectory& directory)
    : boxName_(std::move(boxName)), keys_(std::move(keys)), directory_(directory) {}

BoxBase& VurnListImpl::box() {
  if (box_ != nullptr) return *box_;
  BoxBase* box = directory_.getBoxWithoutCheckInternal(boxName_);
  if (box == nullptr) {
    throw VurnError("To use this list, you have to open the box \"" + boxName_ + "\" first.");
  }
  if (box->isLazy()) {
    throw VurnError("The box \"" + boxName_ +
                    "\" is a lazy box. You can only use VurnLists with normal boxes.");
  }
  // Kept only after both checks pass, so a failed call can be repeated once the box has been
  // opened.
  box_ = box;
  return *box_;
}

const VurnList::Objects& VurnListImpl::delegate() {
  if (refresh_ && resolved_) {
    Objects kept;
    for (const auto& object : *resolved_) {
      // A disposed object has no links left, so all its places in the list go in this one pass.
      if (object->isLinkedTo(this)) kept.push_back(object);
    }
    resolved_ = std::move(kept);
    refresh_ = false;
    return *resolved_;
  }
  if (resolved_) return *resolved_;
  BoxBase& box = this->box();
  if (!box.isOpen()) throw VurnError("Box has already been closed.");
  Objects objects;
  for (const Key& key : keys_) {
    const Frame* frame = box.keystore().get(key);
    // Keys without a stored object are passed over, so the list can be shorter than keys_: with
    // keys 3, 5 and 9 and no frame for 5, two objects remain.
    if (frame == nullptr || !frame->value || frame->value->kind() != Value::Kind::kObject) continue;
    const auto& object = frame->value->asObject().vurnObject;
    if (!object) continue;
    object->link(shared_from_this());
    objects.push_back(object);
  }
  resolved_ = std::move(objects);
  return *resolved_;
}

void VurnListImpl::checkInBox(const VurnObject& object) {
  if (object.box() != &box()) {
    throw VurnError("VurnObjects needs to be in the box \"" + boxName_ + "\".");
  }
}

void VurnListImpl::add(const std::shared_ptr<VurnObject>& object) {
  delegate();
  checkInBox(*object);
  object->link(shared_from_this());
  resolved_->push_back(object);
}

void VurnListImpl::addAll(const Objects& objects) {
  delegate();
  // All objects are checked before the first is linked, so one from another box leaves the list
  // and the link counts as they were.
  for (const auto& object : objects) checkInBox(*object);
  for (const auto& object : objects) object->link(shared_from_this());
  resolved_->insert(resolved_->end(), objects.begin(), objects.end());
}

void VurnListImpl::set(size_t index, const std::shared_ptr<VurnObject>& object) {
  delegate();
  if (index >= resolved_->size()) throw std::out_of_range("VurnList index out of range.");
  checkInBox(*object);
  object->link(shared_from_this());
  std::shared_ptr<VurnObject> old = std::move((*resolved_)[index]);
  (*resolved_)[index] = object;
  old->unlink(this);
}

void VurnListImpl::setLength(size_t length) {
  delegate();
  if (length >= resolved_->size()) return;
  // Takes back one link for each place cut off; an object that also stands before length stays
  // linked.
  for (size_t i = length; i < resolved_->size(); ++i) (*resolved_)[i]->unlink(this);
  resolved_->resize(length);
}

}  // namespace quorvel::vurn
