#pragma once

#include <string>

#include "app/common/time/date_time.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

// A project of the box "projects": a named group across the modules, kept on this device only.
// Deleting a project removes its record; renaming changes name and updatedAt in place.
struct ProjectItem : vurn::VurnObject {
  std::string id;
  // Trimmed, non-empty, unique among projects ignoring case.
  std::string name;
  DateTime createdAt;
  DateTime updatedAt;
};

}  // namespace quorvel
