/*
 * Keeps an in-memory copy of the stored projects and the id of the selected one. A mutation goes
 * to the repository first, then the whole list is read again and listeners get the difference in
 * one notification. Selecting or clearing touches memory only and notifies without a difference.
 */
#include "app/providers/projects_provider.h"

namespace quorvel {

ProjectsProvider::ProjectsProvider(std::unique_ptr<ProjectsRepository> repository)
    : repository_(repository ? std::move(repository) : std::make_unique<ProjectsRepository>()) {}

void ProjectsProvider::init() {
  repository_->init();
  notifyListeners(reload());
}

std::shared_ptr<const ProjectItem> ProjectsProvider::projectById(
    const std::optional<std::string>& id) const {
  if (!id) return nullptr;
  for (const auto& project : projects_) {
    if (project->id == *id) return project;
  }
  return nullptr;
}

void ProjectsProvider::selectProject(const std::optional<std::string>& id) {
  if (id == selectedProjectId_) return;
  // An id must be loaded to be selected, so selectedProject() finds a record for it.
  if (id && !projectById(id)) return;
  selectedProjectId_ = id;
  notifyListeners();
}

void ProjectsProvider::clearSelectedProject() {
  if (!selectedProjectId_) return;
  selectedProjectId_.reset();
  notifyListeners();
}

std::shared_ptr<const ProjectItem> ProjectsProvider::createProject(std::string_view name) {
  auto project = repository_->createProject(name);
  notifyListeners(reload());
  return project;
}

std::shared_ptr<const ProjectItem> ProjectsProvider::updateProject(
    const std::shared_ptr<const ProjectItem>& project, std::string_view name) {
  auto updated = repository_->updateProject(project, name);
  notifyListeners(reload());
  return updated;
}

void ProjectsProvider::deleteProject(const std::string& id) {
  repository_->deleteProject(id);
  // Reset before the reload and without a notification of its own, so listeners learn of the
  // deletion and the lost selection together.
  if (selectedProjectId_ == id) selectedProjectId_.reset();
  notifyListeners(reload());
}

void ProjectsProvider::clearLocalData() {
  repository_->clearLocalData();
  // Taken while the old list still exists: compared with an empty list, it reports the loaded
  // projects as removed.
  RecordChanges changes = diffRecords(projects_, {});
  projects_.clear();
  selectedProjectId_.reset();
  notifyListeners(changes);
}

RecordChanges ProjectsProvider::reload() {
  auto loaded = repository_->getProjects();
  RecordChanges changes = diffRecords(projects_, loaded);
  projects_ = std::move(loaded);
  // Must follow the assignment above, because projectById searches projects_.
  if (selectedProjectId_ && !projectById(selectedProjectId_)) selectedProjectId_.reset();
  return changes;
}

}  // namespace quorvel
