#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/common/state/record_changes.h"
#include "app/repositories/projects_repository.h"

namespace quorvel {

// The projects of this device, sorted, and the project selected for the project views of all
// modules (in memory only). Module holders listen and refresh on every change; their list, tag
// and due-date filters call clearSelectedProject(). Mutations call the repository, reload and
// notify once (with the projects added, changed or removed); refused names (StateError) and box
// failures propagate without a notification.
class ProjectsProvider : public RecordChangeNotifier {
 public:
  // Without a repository: one over the process-wide store.
  explicit ProjectsProvider(std::unique_ptr<ProjectsRepository> repository = nullptr);

  // Opens the box, loads the projects and notifies.
  void init();

  // A copy of the loaded list, in order; the records are the stored ones, read-only.
  std::vector<std::shared_ptr<const ProjectItem>> projects() const { return projects_; }
  const std::optional<std::string>& selectedProjectId() const { return selectedProjectId_; }
  std::shared_ptr<const ProjectItem> selectedProject() const {
    return projectById(selectedProjectId_);
  }
  // None for no id or an id that is not loaded.
  std::shared_ptr<const ProjectItem> projectById(const std::optional<std::string>& id) const;

  // Ignores an id that is selected already or not loaded; none clears the selection.
  void selectProject(const std::optional<std::string>& id);
  // Notifies only when something was selected.
  void clearSelectedProject();

  std::shared_ptr<const ProjectItem> createProject(std::string_view name);
  // Stores a renamed copy and returns it (see ProjectsRepository::updateProject).
  std::shared_ptr<const ProjectItem> updateProject(
      const std::shared_ptr<const ProjectItem>& project, std::string_view name);
  // The project chooser clears the project's references in the modules before calling this.
  void deleteProject(const std::string& id);
  // The sign-out wipe: empties the box and forgets projects and selection.
  void clearLocalData();

  ProjectsRepository& repository() { return *repository_; }

 private:
  // Does not notify: the calling operation notifies once with what the reload changed.
  RecordChanges reload();

  std::unique_ptr<ProjectsRepository> repository_;
  std::vector<std::shared_ptr<const ProjectItem>> projects_;
  std::optional<std::string> selectedProjectId_;
};

}  // namespace quorvel
