/*
 * Reads the session token on demand and gives a module page its left-menu slot, its title and its
 * change signal. followChanges keeps the connection it is handed and adds a listener on the
 * projects that emits signalChanged; the destructor drops both. The title comes from the project,
 * the tag view or the caller's list, in that order.
 */
#include "app/ui/views/common/module_page_shell.h"

#include "app/providers/auth_provider.h"
#include "app/providers/projects_provider.h"

namespace quorvel::ui {

SessionToken sessionTokenOf(const AuthProvider& auth) {
  // `auth` is captured by reference and read at each call, so a renewed token is picked up; it
  // must outlive the returned function.
  return [&auth]() -> std::optional<std::pair<std::string, std::string>> {
    if (!auth.accessToken() || auth.accessToken()->empty()) return std::nullopt;
    return std::pair{*auth.accessToken(), auth.tokenTypeOrBearer()};
  };
}

ModulePageShell::ModulePageShell(ProjectsProvider* projects, const char* menuClass)
    : projects_(projects) {
  if (menuClass == nullptr) return;
  leftMenu_.get_style_context()->add_class("module-left-menu");
  leftMenu_.get_style_context()->add_class(menuClass);
  leftMenu_.show();
}

ModulePageShell::~ModulePageShell() {
  // The projects listener captures `this` and must not outlast the page.
  holderChanged_.disconnect();
  projectsChanged_.disconnect();
}

void ModulePageShell::setLeftMenu(Gtk::Widget& menu) {
  for (Gtk::Widget* child : leftMenu_.get_children()) leftMenu_.remove(*child);
  leftMenu_.pack_start(menu, true, true);
  menu.show();
}

std::string ModulePageShell::optionsTooltip(const AppLocalizations& l10n) const {
  return l10n.topBarListOptions();
}

void ModulePageShell::followChanges(sigc::connection holderChanged) {
  holderChanged_ = holderChanged;
  if (projects_ != nullptr) {
    projectsChanged_ = projects_->addListener([this] { signalChanged().emit(); });
  }
}

std::string ModulePageShell::scopeTitle(const AppLocalizations& l10n,
                                        const std::optional<std::string>& projectId, bool tagged,
                                        const std::function<std::string()>& listTitle) const {
  if (projectId) {
    // An unknown id, or a page without a provider, gets the general project title.
    auto project = projects_ ? projects_->projectById(projectId) : nullptr;
    return project ? project->name : l10n.projectView();
  }
  if (tagged) return l10n.taskTagView();
  return listTitle();
}

}  // namespace quorvel::ui
