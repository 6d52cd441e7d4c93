#pragma once

#include <memory>
#include <string>

#include "app/common/time/date_time.h"
#include "app/vurn/object/vurn_object.h"

namespace quorvel {

// A project of the box "projects": a named group across the modules, kept on this device only.
// Deleting a project removes its record; renaming stores a renamed copy.
struct ProjectItem : vurn::VurnObject {
  std::string id;
  // Trimmed, non-empty, unique among projects ignoring case.
  std::string name;
  DateTime createdAt;
  DateTime updatedAt;

  // The project under a new name, updatedAt `now`; the name is taken as given.
  std::shared_ptr<ProjectItem> copyWith(std::string newName, const DateTime& now) const {
    auto copy = std::make_shared<ProjectItem>(*this);
    copy->name = std::move(newName);
    copy->updatedAt = now;
    return copy;
  }
};

}  // namespace quorvel
