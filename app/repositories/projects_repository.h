#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/project_item.h"
#include "app/vurn/vurn_impl.h"

namespace quorvel {

// The projects of this device in the box "projects"; never synchronised. Names are trimmed,
// non-empty and unique ignoring case; violations throw StateError and store nothing. Box
// failures propagate unchanged.
class ProjectsRepository {
 public:
  static constexpr const char* kBoxName = "projects";

  // The store must have the record adapters registered before init().
  explicit ProjectsRepository(vurn::VurnImpl& store = vurn::globalVurn());

  // Opens the box (or takes the open one).
  void init();
  bool isInitialized() const { return box_ != nullptr; }

  // Every project, by lower-cased name in UTF-16 order. Throws std::logic_error before init().
  std::vector<std::shared_ptr<ProjectItem>> getProjects() const;
  std::shared_ptr<ProjectItem> createProject(std::string_view name);
  // Renames the given record in place (a change of letter case only is allowed) and stores it.
  std::shared_ptr<ProjectItem> updateProject(const std::shared_ptr<ProjectItem>& project,
                                             std::string_view name);
  void deleteProject(const std::string& id);
  // Opens the box if needed and empties it.
  void clearLocalData();

 private:
  vurn::Box& box() const;
  // The trimmed name; throws when it is empty or another project has it (ignoring case).
  std::string checkedName(std::string_view name, const std::string* ownId) const;

  vurn::VurnImpl& store_;
  vurn::Box* box_ = nullptr;
};

}  // namespace quorvel
