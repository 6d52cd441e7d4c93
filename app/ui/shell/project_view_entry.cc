/*
 * Builds the button that shows the selected project and opens the picker. Changes of the projects
 * and of the language both lead to refresh, which reads the selection anew and sets text,
 * accessible name and highlight together. A click only opens the picker; the new name arrives
 * through the projects listener.
 */
#include "app/ui/shell/project_view_entry.h"

#include "app/defines/tab_themes.h"
#include "app/providers/projects_provider.h"
#include "app/ui/components/common/accessibility.h"
#include "app/ui/components/common/label_style.h"
#include "app/ui/components/common/localized.h"
#include "app/ui/components/common/ui_theme.h"

namespace quorvel::ui {

namespace {
// Falls back to the folder when the icon set lacks the first name.
const char* projectIcon() { return hasIcon("workspaces") ? "workspaces" : "folder"; }
}  // namespace

ProjectViewEntry::ProjectViewEntry(AppModule module, ProjectPickerServices services)
    : module_(module), services_(std::move(services)), icon_(projectIcon(), 20) {
  set_name("left-menu-project-view");
  set_relief(Gtk::RELIEF_NONE);
  get_style_context()->add_class("left-menu-entry");
  ellipsizeEnd(label_);
  row_.pack_start(icon_, false, false);
  row_.pack_start(label_, true, true);
  add(row_);
  show_all_children();
  signal_clicked().connect([this] { open(); });
  projectsChanged_ = services_.projects.addListener([this] { refresh(); });
  relabel(*this, services_.catalog, [this](const AppLocalizations&) { refresh(); });
}

ProjectViewEntry::~ProjectViewEntry() {
  // The picker holds a watch on this token, so one still open can tell that the entry is gone.
  alive_.invalidate();
  projectsChanged_.disconnect();
}

void ProjectViewEntry::refresh() {
  auto project = services_.projects.selectedProject();
  label_.set_text(project ? project->name : services_.catalog.l10n().projectView());
  setAccessible(*this, ATK_ROLE_PUSH_BUTTON, label_.get_text());
  if (project) {
    get_style_context()->add_class("selected");
  } else {
    get_style_context()->remove_class("selected");
  }
}

void ProjectViewEntry::open() {
  // Resolved at each opening, so the picker gets the colours of the style and brightness in use at
  // that moment.
  const TabTheme& theme =
      TabThemes::resolve(UiTheme::instance().colorStyle(), appModuleIndex(module_),
                         UiTheme::instance().theme().brightness);
  showProjectViewPicker(*this, services_, &theme, alive_.watch());
}

}  // namespace quorvel::ui
