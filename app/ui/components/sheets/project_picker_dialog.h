#pragma once

#include <gtkmm.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/defines/tab_themes.h"
#include "app/l10n/catalog_holder.h"
#include "app/ui/components/common/alive_token.h"
#include "app/ui/components/common/app_dialog.h"

namespace quorvel {
class ProjectsProvider;
}

namespace quorvel::ui {

// The confirmed choice: a project id, or none for the "none" entry.
struct ProjectSelectionResult {
  std::optional<std::string> projectId;
  bool operator==(const ProjectSelectionResult&) const = default;
};

// Removes a project id from every item of one module and calls `done` once the module has
// reloaded. The shell passes one per module holder that keeps project references.
using ProjectReferenceClearer =
    std::function<void(const std::string& projectId, std::function<void()> done)>;

struct ProjectPickerParams {
  std::optional<std::string> selectedProjectId;
  std::string title;      // "Project view" or "Select project"
  std::string noneLabel;  // "All projects" or "No project"
  const TabTheme* tabTheme = nullptr;
};

struct ProjectPickerServices {
  ProjectsProvider& projects;
  const CatalogHolder& catalog;
  std::vector<ProjectReferenceClearer> clearers;
};

// Chooses a project and creates, renames and deletes projects. Answers the selection on OK, no
// result on Cancel, the close button or a tap beside it.
std::shared_ptr<DialogHandle<ProjectSelectionResult>> showProjectPickerDialog(
    Gtk::Widget& context, ProjectPickerParams params, ProjectPickerServices services,
    DialogCallback<ProjectSelectionResult> onResult);

// The picker for a form's own project field, titled "Select project" with "No project" as none.
// `chosen` gets the confirmed choice; `dropped` the id of a project deleted from the picker, after
// the modules' `clearers`, so that the form can forget it too (a later save would write it back).
void showProjectFieldPicker(Gtk::Widget& form, ProjectsProvider& projects,
                            const CatalogHolder& catalog,
                            std::vector<ProjectReferenceClearer> clearers,
                            std::optional<std::string> selected, const TabTheme* tabTheme,
                            std::function<void(const std::string& projectId)> dropped,
                            std::function<void(std::optional<std::string>)> chosen);

// The picker of a menu's project view, titled "Project view" with "All projects" as none; a choice
// made while `alive` holds becomes the selected project.
void showProjectViewPicker(Gtk::Widget& context, ProjectPickerServices services,
                           const TabTheme* tabTheme, AliveToken::Watch alive);

// Runs every clearer at once and calls `done` when all have finished.
void clearProjectReferencesEverywhere(const std::vector<ProjectReferenceClearer>& clearers,
                                      const std::string& projectId, std::function<void()> done);

// `clearers` and one more for the form the picker was opened from: `dropOwn` forgets the form's
// own reference, which a later save would otherwise write back.
std::vector<ProjectReferenceClearer> alsoClearingOwn(
    std::vector<ProjectReferenceClearer> clearers,
    std::function<void(const std::string& projectId)> dropOwn);

// The picker's content (public for tests).
class ProjectPickerView : public Gtk::Box {
 public:
  ProjectPickerView(DialogHandle<ProjectSelectionResult>& handle, ProjectPickerParams params,
                    ProjectPickerServices services);
  ~ProjectPickerView() override { projectsChanged_.disconnect(); }

  // The list scrolls beyond this height.
  void setMaxListHeight(int height) { scroll_.set_max_content_height(std::max(height, 120)); }

  const std::optional<std::string>& selectedProjectId() const { return selected_; }
  void select(std::optional<std::string> id);
  void createProject();
  void editProject(const std::string& id);
  void deleteProject(const std::string& id);
  // The row names in order, the "none" entry first (tests).
  std::vector<std::string> rowNames() const;

 private:
  void rebuild();
  void showError(const std::string& message);
  void askName(const std::string& title, const std::string& initial,
               std::function<void(std::string)> onName);

  std::weak_ptr<DialogHandle<ProjectSelectionResult>> handle_;
  ProjectPickerParams params_;
  ProjectPickerServices services_;
  std::optional<std::string> selected_;
  AliveToken alive_;
  Gtk::ScrolledWindow scroll_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL};
  Gtk::RadioButton::Group group_;
  sigc::connection projectsChanged_;
};

}  // namespace quorvel::ui
