#pragma once

#include <memory>
#include <string>

namespace quorvel {

namespace vurn {
class BoxBase;
class VurnImpl;
}  // namespace vurn

// A box of the local store and the record type its owner opens it with. The owner (a repository,
// or the service that keeps the box) defines it once with boxOf (box_descriptor_of.h); start-up
// opens the boxes from these.
struct BoxDescriptor {
  const char* name;
  // Opens the box with its record type (or takes the open one).
  void (*open)(vurn::VurnImpl& store, const char* name);
  // Reads it, not yet open, on any thread (VurnImpl::readBox).
  std::unique_ptr<vurn::BoxBase> (*read)(vurn::VurnImpl& store, const char* name);

  void openIn(vurn::VurnImpl& store) const { open(store, name); }
};

}  // namespace quorvel
