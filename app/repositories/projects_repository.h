#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/box_descriptor.h"
#include "app/models/project_item.h"
#include "app/vurn/vurn_fwd.h"

namespace quorvel {

// The projects of this device in the box "projects"; never synchronised. Names are trimmed,
// non-empty and unique ignoring case; violations throw StateError and store nothing. Box
// failures propagate unchanged.
//
// Records come out read-only (they are the box's own); a change stores an edited copy, which
// the caller gets back. Every repository follows this rule.
class ProjectsRepository {
 public:
  static const BoxDescriptor kBox;

  // The store must have the record adapters registered before init().
  explicit ProjectsRepository(vurn::VurnImpl& store = vurn::globalVurn());

  // Opens the box (or takes the open one).
  void init();
  bool isInitialized() const { return box_ != nullptr; }

  // Every project, by lower-cased name in UTF-16 order. Throws std::logic_error before init().
  std::vector<std::shared_ptr<const ProjectItem>> getProjects() const;
  std::shared_ptr<const ProjectItem> createProject(std::string_view name);
  // Stores a renamed copy (a change of letter case only is allowed) and returns it; `project`
  // stays as it was.
  std::shared_ptr<const ProjectItem> updateProject(
      const std::shared_ptr<const ProjectItem>& project, std::string_view name);
  void deleteProject(const std::string& id);
  // Opens the box if needed and empties it.
  void clearLocalData();

 private:
  vurn::BoxImpl& box() const;
  // The trimmed name; throws when it is empty or another project has it (ignoring case).
  std::string checkedName(std::string_view name, const std::string* ownId) const;

  vurn::VurnImpl& store_;
  vurn::BoxImpl* box_ = nullptr;
};

}  // namespace quorvel
