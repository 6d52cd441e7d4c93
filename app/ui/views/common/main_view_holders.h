#pragma once

#include <gtkmm.h>

#include <functional>
#include <vector>

#include "app/common/async/task.h"
#include "app/models/app_module.h"
#include "app/ui/components/sheets/project_picker_dialog.h"

namespace quorvel {
class AccountProvider;
class AppLockProvider;
class AppSettingsProvider;
class AuthProvider;
class AiPendingChangeProvider;
class DocumentsProvider;
class EventsProvider;
class InvitationsProvider;
class LinksProvider;
class TemplatesProvider;
class TasksProvider;
class NotesProvider;
class NavigationProvider;
class NotificationsProvider;
class ProjectsProvider;
class ScratchpadProvider;
class SyncProvider;
}  // namespace quorvel

namespace quorvel::ui {

class WindowChrome;
struct ModuleLeftMenuHooks;

struct MainViewHolders {
  AppSettingsProvider& settings;
  NavigationProvider& navigation;
  AuthProvider& auth;
  SyncProvider* sync = nullptr;  // none before the sync engine exists
  AccountProvider* account = nullptr;
  // The screens the top bar opens; their buttons are hidden while there is none.
  // The Today panel, on its week tab when asked; `closed` (may be empty) runs once it has closed.
  std::function<void(bool week, std::function<void()> closed)> showToday = {};
  std::function<void()> openAccount = {};  // the account page
  // The search panel with the module's hits first; menus and pulls open nothing without it.
  std::function<void(AppModule)> showSearch = {};
  // The project view of the left menus; deleting a project clears it from every module's items.
  ProjectsProvider* projects = nullptr;
  std::vector<ProjectReferenceClearer> projectClearers = {};
  EventsProvider* events = nullptr;
  TasksProvider* tasks = nullptr;
  // The item links of the detail sheets and the task blocks.
  LinksProvider* links = nullptr;
  // The saved templates of new tasks and notes.
  TemplatesProvider* templates = nullptr;
  NotesProvider* notes = nullptr;
  DocumentsProvider* documents = nullptr;
  // The pages of the scratchpad; quick capture adds its texts to the current one.
  ScratchpadProvider* scratchpad = nullptr;
  // The keep-or-undo card above every page while the main view is shown.
  AiPendingChangeProvider* aiPendingChange = nullptr;
  // How the window is framed; none: the desktop draws the title bar.
  WindowChrome* chrome = nullptr;
  // Keeps the reminder buttons' texts in the current language.
  NotificationsProvider* notifications = nullptr;
  // While its lock is on, the home-screen summary shows only the locked text.
  AppLockProvider* appLock = nullptr;
  // The settings dialog; the settings command is not offered without it.
  std::function<void()> showSettings = {};
  // The share invitations: refreshed when the view appears and after every sync pass.
  InvitationsProvider* invitations = nullptr;
  // The offer to turn on two-factor sign-in, queued once per view while the account says it is
  // due; returns once answered. Unset (until its screen exists): never offered.
  std::function<Task<void>(Gtk::Widget& context)> showTwoFactorPrompt = {};
};

// What every list module's left menu asks of the shell: Today, the search with `module` first, the
// assistant tools and the project clearers.
void fillModuleMenuHooks(ModuleLeftMenuHooks& hooks, const MainViewHolders& holders,
                         AppModule module);

}  // namespace quorvel::ui
