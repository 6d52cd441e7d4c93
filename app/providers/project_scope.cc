/*
 * Ties one module holder to the projects holder through a raw pointer and a signal connection that
 * are set and dropped together; selection calls pass straight through and find nothing while
 * unbound.
 */
#include "app/providers/project_scope.h"

#include <utility>

#include "app/providers/projects_provider.h"

namespace quorvel {

bool ProjectScope::bind(ProjectsProvider* projects, std::function<void()> onChange) {
  if (projects == projects_) return false;
  // Assigning a new connection does not end the old one, so the former holder is cut off first.
  connection_.disconnect();
  projects_ = projects;
  if (projects_ != nullptr) connection_ = projects_->addListener(std::move(onChange));
  return true;
}

void ProjectScope::unbind() {
  connection_.disconnect();
  projects_ = nullptr;
}

std::optional<std::string> ProjectScope::selectedProjectId() const {
  return projects_ != nullptr ? projects_->selectedProjectId() : std::nullopt;
}

bool ProjectScope::leave() {
  if (projects_ == nullptr || !projects_->selectedProjectId()) return false;
  projects_->clearSelectedProject();
  return true;
}

}  // namespace quorvel
