#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/vurn/util/key.h"

namespace quorvel::vurn {

class BoxBase;
class TypeRegistry;
class VurnObject;

// Finds open boxes by name; the store root is one.
class BoxDirectory {
 public:
  virtual ~BoxDirectory() = default;
  // The open box of the lower-cased name, of any kind and type, or null.
  virtual BoxBase* getBoxWithoutCheckInternal(const std::string& name) const = 0;
};

// The process-wide store root, which stored object lists use to find their box.
const BoxDirectory& globalBoxDirectory();

// A list of objects of one normal box, stored as the box name and the objects' keys and turned
// back into the objects at its first use. An object that leaves its box leaves the list.
class VurnList {
 public:
  using Objects = std::vector<std::shared_ptr<VurnObject>>;

  virtual ~VurnList() = default;

  virtual const std::string& boxName() const = 0;
  // The open normal box of the list's box name.
  virtual BoxBase& box() = 0;
  // The resolved objects.
  virtual const Objects& delegate() = 0;
  virtual void add(const std::shared_ptr<VurnObject>& object) = 0;
  virtual void addAll(const Objects& objects) = 0;
  virtual void set(size_t index, const std::shared_ptr<VurnObject>& object) = 0;
  // Shortens the list.
  virtual void setLength(size_t length) = 0;

  size_t length() { return delegate().size(); }
  const std::shared_ptr<VurnObject>& at(size_t index) { return delegate().at(index); }
};

class VurnListImpl : public VurnList, public std::enable_shared_from_this<VurnListImpl> {
 public:
  // A list read from a file; resolved through the registry when it is a box directory (the
  // store root), else through the global store root.
  static std::shared_ptr<VurnListImpl> fromStored(std::string boxName, std::vector<Key> keys,
                                                  const TypeRegistry& registry);
  // A new list over objects of an open normal box.
  static std::shared_ptr<VurnListImpl> create(BoxBase& box, const Objects& objects = {});

  VurnListImpl(std::string boxName, std::vector<Key> keys, const BoxDirectory& directory);

  const std::string& boxName() const override { return boxName_; }
  BoxBase& box() override;
  const Objects& delegate() override;
  void add(const std::shared_ptr<VurnObject>& object) override;
  void addAll(const Objects& objects) override;
  void set(size_t index, const std::shared_ptr<VurnObject>& object) override;
  void setLength(size_t length) override;

  // Called when one of the objects leaves its box.
  void markForRefresh() { refresh_ = true; }

 private:
  void checkInBox(const VurnObject& object);

  std::string boxName_;
  std::vector<Key> keys_;
  const BoxDirectory& directory_;
  std::optional<Objects> resolved_;
  BoxBase* box_ = nullptr;
  bool refresh_ = false;
};

}  // namespace quorvel::vurn
