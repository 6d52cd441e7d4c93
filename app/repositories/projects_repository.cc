/*
 * Keeps projects in a box of the store, keyed by their id, and gives them out sorted by name.
 * Creating and renaming both pass through one name check that scans the whole box, so names stay
 * distinct regardless of case and a refused name writes nothing. init() must run before the other
 * calls, except clearLocalData(), which opens the box itself.
 */
#include "app/repositories/projects_repository.h"

#include <algorithm>
#include <stdexcept>

#include "app/common/state/state_error.h"
#include "app/common/text/unicode_text.h"
#include "app/common/text/utf16.h"
#include "app/common/uuid.h"
#include "app/models/box_descriptor_of.h"

namespace quorvel {

const BoxDescriptor ProjectsRepository::kBox = boxOf<ProjectItem>("projects");

ProjectsRepository::ProjectsRepository(vurn::VurnImpl& store) : store_(store) {}

// Only the address is kept, so the box the store hands out must stay valid as long as this
// repository uses it.
void ProjectsRepository::init() { box_ = &store_.openBox<ProjectItem>(kBox.name); }

vurn::BoxImpl& ProjectsRepository::box() const {
  if (box_ == nullptr) throw std::logic_error("ProjectsRepository used before init().");
  return *box_;
}

std::vector<std::shared_ptr<const ProjectItem>> ProjectsRepository::getProjects() const {
  struct Keyed {
    std::string key;
    std::shared_ptr<const ProjectItem> project;
  };
  std::vector<Keyed> keyed;
  box().forEach([&](const vurn::Key&, const vurn::Value& value) {
    if (auto project = value.as<ProjectItem>()) {
      // Braced initialisers run left to right, so the name is read before the pointer is moved
      // away.
      keyed.push_back({toLowerCase(project->name), std::move(project)});
    }
  });
  // The lower-cased keys are made once per project beforehand, not again in each comparison.
  std::sort(keyed.begin(), keyed.end(),
            [](const Keyed& a, const Keyed& b) { return compareUtf16(a.key, b.key) < 0; });
  std::vector<std::shared_ptr<const ProjectItem>> projects;
  projects.reserve(keyed.size());
  for (auto& entry : keyed) projects.push_back(std::move(entry.project));
  return projects;
}

// Returns the trimmed name with its case kept, or throws StateError. With "work" stored, " Work "
// trims to "Work", lower-cases to "work" and is refused. A rename passes its own id so that the
// project doesn't clash with itself: "work" may become "Work".
std::string ProjectsRepository::checkedName(std::string_view name, const std::string* ownId) const {
  std::string trimmed(trimUnicode(name));
  if (trimmed.empty()) throw StateError("Project name cannot be empty.");
  const std::string lower = toLowerCase(trimmed);
  for (const auto& project : getProjects()) {
    if (ownId != nullptr && project->id == *ownId) continue;
    if (toLowerCase(project->name) == lower) {
      throw StateError("A project with this name already exists.");
    }
  }
  return trimmed;
}

std::shared_ptr<const ProjectItem> ProjectsRepository::createProject(std::string_view name) {
  std::string trimmed = checkedName(name, nullptr);
  // One reading of the clock serves both fields, so a new project has equal creation and update
  // times.
  const DateTime now = DateTime::now();
  auto project = std::make_shared<ProjectItem>();
  project->id = newUuidV4();
  project->name = std::move(trimmed);
  project->createdAt = now;
  project->updatedAt = now;
  box().put(project->id, vurn::Value::object(project));
  return project;
}

std::shared_ptr<const ProjectItem> ProjectsRepository::updateProject(
    const std::shared_ptr<const ProjectItem>& project, std::string_view name) {
  if (!project) throw std::invalid_argument("updateProject needs a project.");
  // The given project is left as it was; callers must go on with the returned copy. A refused name
  // throws here, before the put.
  auto renamed = project->copyWith(checkedName(name, &project->id), DateTime::now());
  box().put(renamed->id, vurn::Value::object(renamed));
  return renamed;
}

void ProjectsRepository::deleteProject(const std::string& id) { box().deleteKey(id); }

void ProjectsRepository::clearLocalData() {
  // box() would throw before init(), so the box is opened here to let stored data be cleared at
  // any time.
  if (box_ == nullptr) init();
  box_->clear();
}

}  // namespace quorvel
