#pragma once

#include <gtkmm.h>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/l10n/catalog_holder.h"
#include "app/ui/shell/module_menus.h"
#include "app/ui/shell/module_shell_page.h"

namespace quorvel {
class AuthProvider;
class ProjectsProvider;
}  // namespace quorvel

namespace quorvel::ui {

// The signed-in session's access token and its type, as the sheets ask for it; none when signed
// out.
using SessionToken = std::function<std::optional<std::pair<std::string, std::string>>()>;
SessionToken sessionTokenOf(const AuthProvider& auth);

// The options menu's sort choice for a holder's order of the same name, and back (none for a
// choice the holder does not offer).
template <typename Order>
ListSortOption sortOptionOf(Order order) {
  switch (order) {
    case Order::manual:
      return ListSortOption::manual;
    case Order::alphaAsc:
      return ListSortOption::alphaAsc;
    case Order::alphaDesc:
      return ListSortOption::alphaDesc;
    case Order::addedAsc:
      return ListSortOption::addedAsc;
    case Order::addedDesc:
      return ListSortOption::addedDesc;
  }
  return ListSortOption::manual;
}
template <typename Order, std::size_t N>
std::optional<Order> sortOrderOf(ListSortOption option, const std::array<Order, N>& orders) {
  for (Order candidate : orders) {
    if (sortOptionOf(candidate) == option) return candidate;
  }
  return std::nullopt;
}

// What the tasks, notes and documents pages are toward the main view beside their own page: the
// slot of the left menu, the top bar's change signal following the module's holder and the
// projects, the scope title, the list's background and the options button.
class ModulePageShell : public ModuleShellPage {
 public:
  ~ModulePageShell() override;

  Gtk::Widget& leftMenu() override { return leftMenu_; }
  // The module's menu; until it is given the slot stays empty.
  void setLeftMenu(Gtk::Widget& menu);
  bool hasOptions() const override { return true; }
  // "List options".
  std::string optionsTooltip(const AppLocalizations& l10n) const override;

 protected:
  // `menuClass`: the slot's style class beside "module-left-menu"; none: the page has a left
  // menu of its own and no slot.
  ModulePageShell(ProjectsProvider* projects, const char* menuClass);

  // After the page is built (its page refreshes first): a change of the holder or the projects
  // changes the top bar.
  void followChanges(sigc::connection holderChanged);
  // The title of a project (its name, else the project view's) or of the tag view; else
  // `listTitle`'s.
  std::string scopeTitle(const AppLocalizations& l10n, const std::optional<std::string>& projectId,
                         bool tagged, const std::function<std::string()>& listTitle) const;

  ProjectsProvider* const projects_;
  Gtk::Box leftMenu_{Gtk::ORIENTATION_VERTICAL};

 private:
  sigc::connection holderChanged_;
  sigc::connection projectsChanged_;
};

// A module page over the holder of a list module (its lists, tags and project scope).
template <typename Holder>
class ListModulePage : public ModulePageShell {
 public:
  // The selected list's.
  std::optional<PageBackground> background() const override {
    return PageBackground::ofList(holder_.selectedList().get());
  }

 protected:
  ListModulePage(Holder& holder, ProjectsProvider* projects, const char* menuClass)
      : ModulePageShell(projects, menuClass), holder_(holder) {}

  void followChanges() {
    ModulePageShell::followChanges(holder_.addListener([this] { signalChanged().emit(); }));
  }
  std::string scopeTitle(const AppLocalizations& l10n,
                         const std::function<std::string()>& listTitle) const {
    return ModulePageShell::scopeTitle(l10n, holder_.selectedProjectId(), holder_.tagViewActive(),
                                       listTitle);
  }

  Holder& holder_;
};

}  // namespace quorvel::ui
